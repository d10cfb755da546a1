// The Linux cases of the shared file-system tests: links on the way, the
// root, NAME_MAX.
#include "platform/FileSystemCases.h"

#include <limits.h>
#include <unistd.h>

#include "platform/TextCodec.h"
#include "support/TestFiles.h"

namespace platform_test {

// Plants a file and two links in dir, then lists each path with the error and result that making a
// writable folder must give. If planting fails it returns no cases rather than wrong ones.
std::vector<_tagFolderCase> WritableFolderCases(const std::string& dir)
{
    const auto in = [&](const std::string& name) { return dir + "/" + name; };
    if (!WriteFileBytes(in("file"), "x") || symlink(in("file").c_str(), in("filelink").c_str()) != 0 ||
        symlink(dir.c_str(), in("folderlink").c_str()) != 0) {
        return {};
    }
    const auto W = [](const std::string& path) { return platform::detail::FromNative(path); };
    // A default error_code means no error, which every passing case expects.
    const std::error_code ok;
    const std::error_code notFolder = std::make_error_code(std::errc::not_a_directory);
    // Each entry is a path, its expected error, whether a folder results, and a label. NAME_MAX +
    // 1 characters is one over the longest allowed name.
    return {
        {W(dir), ok, true, "an existing folder"},
        {W(dir) + L"///", ok, true, "trailing separators"},
        {W(in("a/b/c d")), ok, true, "missing parents"},
        {W(in("folderlink/new")), ok, true, "through a link to a folder"},
        {L"/", ok, true, "the root"},
        {W(in("file")), notFolder, false, "a file"},
        {W(in("file/sub")), notFolder, false, "a file on the path"},
        {W(in("filelink/sub")), notFolder, false, "a link to a file on the path"},
        {W(in(std::string(NAME_MAX + 1, 'n'))), std::make_error_code(std::errc::filename_too_long), false,
         "a name over NAME_MAX"},
        {L"relative/folder", std::make_error_code(std::errc::invalid_argument), false, "a relative path"},
        {L"", std::make_error_code(std::errc::invalid_argument), false, "empty"},
    };
}

}  // namespace platform_test
