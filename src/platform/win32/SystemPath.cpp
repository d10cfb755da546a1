// Paths and errors of the Windows layer: validation and the long-path form,
// roots, parents, folder chains and FormatMessageW texts.
#include "platform/win32/SystemPath.h"

#include <vector>

#include "platform/TextCodec.h"

namespace platform {
namespace win32 {

// Closes the handle held so far, if it is a real one, before taking the new one; the default null
// argument just closes it and leaves the object empty.
void CHandle::Reset(HANDLE handle)
{
    if (IsValid()) {
        ::CloseHandle(m_hHandle);
    }
    m_hHandle = handle;
}

HANDLE CHandle::Release()
{
    // Nulling the member means the destructor's Reset will not close the handle, so the caller now
    // has to close it.
    HANDLE handle = m_hHandle;
    m_hHandle = nullptr;
    return handle;
}

namespace {

// The classic calls take at most MAX_PATH characters, folders 12 fewer (room
// for an 8.3 name inside them).
constexpr size_t kClassicPathLimit = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    // A text shorter than the prefix compares as a shorter substring, so it never matches.
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Length of "\\server\share\" at the start of text (from = where "server"
// starts), or 0 when the share is missing.
size_t UncRootLength(const std::wstring& path, size_t from)
{
    // Example "\\server\share\dir" with from 2: serverEnd is 8 and shareEnd is 14, so the result
    // is 15, the length of "\\server\share\". Without the last separator, "\\server\share" gives
    // its whole length of 14.
    const size_t serverEnd = path.find_first_of(L"\\/", from);
    if (serverEnd == std::wstring::npos || serverEnd == from) {
        return 0;
    }
    const size_t shareEnd = path.find_first_of(L"\\/", serverEnd + 1);
    // Two separators in a row mean an empty share name.
    if (shareEnd == serverEnd + 1) {
        return 0;
    }
    return shareEnd == std::wstring::npos ? path.size() : shareEnd + 1;
}

}  // namespace

std::wstring FullPathOf(const std::wstring& path)
{
    // Room for the path plus MAX_PATH covers most results in one call. GetFullPathNameW returns
    // the length without the NUL when the result fits, and the size it needs when it does not.
    std::vector<wchar_t> buffer(path.size() + MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) {
            return std::wstring();
        }
        if (n < buffer.size()) {
            return std::wstring(buffer.data(), n);
        }
        // The size needed can grow again between calls, so the loop repeats until a result fits.
        buffer.resize(n + 1);
    }
}

bool ToSystemPath(const std::wstring& path, std::wstring& systemPath)
{
    std::string utf8;
    // The UTF-8 form is only a test that the path can be converted; the text itself is dropped.
    if (path.empty() || path.find(L'\0') != std::wstring::npos || !detail::WideToNative(path, utf8)) {
        return false;
    }
    // kClassicPathLimit is 248 (MAX_PATH minus 12). A path shorter than that, or one already in
    // "\\?\" form, is passed on unchanged, with any "/", "." or ".." still in it.
    if (path.size() < kClassicPathLimit || StartsWith(path, L"\\\\?\\")) {
        systemPath = path;
        return true;
    }
    // GetFullPathNameW works on any length; the "\\?\" form then skips the
    // normalisation it has done already ('/' to '\', "..", ".").
    const std::wstring full = FullPathOf(path);
    if (full.empty()) {
        return false;
    }
    // The "\\.\" check comes before the "\\" check because every device path also starts with two
    // backslashes.
    if (StartsWith(full, L"\\\\.\\")) {
        systemPath = full;  // a device stays as it is
    } else if (StartsWith(full, L"\\\\")) {
        // A UNC path loses its two leading backslashes: "\\server\share\x" becomes
        // "\\?\UNC\server\share\x".
        systemPath = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
        systemPath = L"\\\\?\\" + full;
    }
    return true;
}

size_t RootLength(const std::wstring& path)
{
    // The order of these checks matters: "\\?\UNC\" also starts with "\\?\", and both start with
    // two separators. "\\?\UNC\" is 8 characters long, so the server name starts there.
    if (StartsWith(path, L"\\\\?\\UNC\\")) {
        return UncRootLength(path, 8);
    }
    if (StartsWith(path, L"\\\\?\\")) {
        // Only a "\\?\C:\" form has a root, 7 characters long; any other "\\?\" path counts as
        // rootless.
        return path.size() >= 7 && IsDriveLetter(path[4]) && path[5] == L':' && IsSeparator(path[6]) ? 7 : 0;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        return UncRootLength(path, 2);
    }
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) {
        return 3;
    }
    return 0;
}

std::wstring WithoutTrailingSeparators(const std::wstring& path)
{
    const size_t root = RootLength(path);
    std::wstring result = path;
    // A root keeps its own separator. Example: "C:\dir\\" becomes "C:\dir", while "C:\" and a lone
    // "\" stay as they are.
    while (result.size() > root && result.size() > 1 && IsSeparator(result.back())) {
        result.pop_back();
    }
    return result;
}

std::wstring ParentOf(const std::wstring& path)
{
    const std::wstring trimmed = WithoutTrailingSeparators(path);
    const size_t root = RootLength(trimmed);
    // A root is its own parent: "C:\" gives "C:\".
    if (trimmed.size() <= root) {
        return trimmed;
    }
    const size_t slash = trimmed.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return std::wstring();
    }
    // Example: for "C:\a" the last separator is at 2, which is inside the root of 3, so the parent
    // is "C:\". For "C:\a\b" it is "C:\a".
    if (slash < root) {
        return trimmed.substr(0, root);
    }
    return WithoutTrailingSeparators(trimmed.substr(0, slash + 1));
}

HANDLE OpenForQuery(const std::wstring& systemPath, bool followLinks)
{
    // Backup semantics let folders be opened; no data access is asked, so a
    // file that its writer holds without sharing is still seen.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // The handle is INVALID_HANDLE_VALUE on failure, and the caller owns it; a CHandle accepts
    // either result.
    return ::CreateFileW(systemPath.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                         nullptr);
}

DWORD MakeFolderChain(const std::wstring& folder, SECURITY_ATTRIBUTES* security)
{
    const std::wstring path = WithoutTrailingSeparators(folder);
    const size_t root = RootLength(path);
    // Relative and drive-relative paths are refused. The root itself is never checked or created,
    // so a missing drive or share shows up as the error of its first folder.
    if (root == 0) {
        return ERROR_BAD_PATHNAME;
    }
    // Each prefix in turn; one that another process makes meanwhile is fine
    // as long as it ends up a folder.
    size_t pos = root;
    // Example "C:\a\b": root 3, so the prefixes tried are "C:\a" (end 4) and then "C:\a\b" (end
    // 6). pos becomes 7, which ends the loop.
    while (pos <= path.size()) {
        size_t end = path.find_first_of(L"\\/", pos);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        // Doubled separators leave an empty part, which is skipped.
        if (end > pos) {
            std::wstring prefix;
            if (!ToSystemPath(path.substr(0, end), prefix)) {
                return ERROR_INVALID_NAME;
            }
            DWORD attributes = ::GetFileAttributesW(prefix.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                // ERROR_ALREADY_EXISTS means something appeared there after the first look.
                // Reading the attributes again then tells whether it is a folder.
                if (!::CreateDirectoryW(prefix.c_str(), security) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
                    return ::GetLastError();
                }
                attributes = ::GetFileAttributesW(prefix.c_str());
            }
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                return ::GetLastError();
            }
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return ERROR_DIRECTORY;
            }
        }
        pos = end + 1;
    }
    return 0;
}

std::string ErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Language 0 lets the system choose. The buffer that FORMAT_MESSAGE_ALLOCATE_BUFFER allocated
    // must be freed with LocalFree.
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) {
        ::LocalFree(text);
    }
    // Trailing line breaks, spaces and periods go, so that the number can follow: a message ending
    // in ".\r\n" for error 5 becomes the text and " (error 5)".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                                message.back() == L'.')) {
        message.pop_back();
    }
    const std::string number = "error " + std::to_string(error);
    std::string utf8;
    // A code without a message, or a message with no UTF-8 form, gives just "error N".
    if (message.empty() || !detail::WideToNative(message, utf8)) {
        return number;
    }
    return utf8 + " (" + number + ")";
}

std::error_code ErrorCodeOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        // A sharing violation counts as permission_denied, the same as a plain access denial.
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_PRIVILEGE_NOT_HELD:
        return std::make_error_code(std::errc::operation_not_permitted);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_DIRECTORY:
        return std::make_error_code(std::errc::not_a_directory);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return std::make_error_code(std::errc::invalid_argument);
    default:
        // Unmatched codes keep their Windows value in the system category.
        return std::error_code(static_cast<int>(error), std::system_category());
    }
}

}  // namespace win32
}  // namespace platform
