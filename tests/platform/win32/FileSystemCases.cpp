// The Windows cases of the shared file-system tests: mixed separators, paths
// deeper than MAX_PATH, drive-relative paths.
#include "platform/FileSystemCases.h"

#include "platform/TextCodec.h"
#include "support/TestFiles.h"

namespace platform_test {

// Builds the table of writable-folder cases inside an existing folder `dir`. Each case gives a
// wide path, the expected error code, a flag that is true exactly where that code is the empty
// one, and a label. An empty table comes back when the plain file cannot be planted.
std::vector<_tagFolderCase> WritableFolderCases(const std::string& dir)
{
    // The file planted here is what the two not-a-directory cases rely on, so the cases are only
    // meaningful once it exists.
    if (!WriteFileBytes(dir + "\\file", "x")) return {};
    const std::wstring base = platform::detail::FromNative(dir);
    const auto in = [&](const std::wstring& name) { return base + L"\\" + name; };
    // A default-constructed error_code holds no error; it is what every succeeding case expects.
    const std::error_code ok;
    const std::error_code notFolder = std::make_error_code(std::errc::not_a_directory);
    const std::error_code invalid = std::make_error_code(std::errc::invalid_argument);
    // Each step adds a separator and 30 characters (31 in all) until the path has at least 300
    // wide characters, past the 260 of MAX_PATH.
    std::wstring deep = in(L"deep");
    while (deep.size() < 300) deep += L"\\" + std::wstring(30, L'e');
    return {
        {base, ok, true, "an existing folder"},
        {base + L"\\\\/", ok, true, "trailing separators"},
        {in(L"a\\b/c d"), ok, true, "missing parents, mixed separators"},
        {in(L"\u00e9t\u00e9"), ok, true, "a name beyond ASCII"},
        {deep, ok, true, "deeper than MAX_PATH"},
        {in(L"file"), notFolder, false, "a file"},
        {in(L"file\\sub"), notFolder, false, "a file on the path"},
        {in(std::wstring(256, L'n')), std::make_error_code(std::errc::filename_too_long), false,
         "a name over 255 characters"},
        {L"relative\\folder", invalid, false, "a relative path"},
        {L"C:relative", invalid, false, "a path relative to a drive"},
        {L"", invalid, false, "empty"},
    };
}

}  // namespace platform_test
