// Helpers of the Windows layer for paths and system errors: the form of a
// path that is handed to the system (long paths included), roots and
// parents, folder chains, owned handles and error texts.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

#include "platform/SystemHeaders.h"

namespace platform {
namespace win32 {

// Owns a handle from CreateFileW and the like (null and INVALID_HANDLE_VALUE
// both mean none).
class CHandle {
public:
    CHandle() = default;
    explicit CHandle(HANDLE handle) : m_hHandle(handle) {}
    ~CHandle() { Reset(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    HANDLE Get() const { return m_hHandle; }
    bool IsValid() const { return m_hHandle != nullptr && m_hHandle != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = nullptr);
    // Gives up ownership.
    HANDLE Release();

private:
    HANDLE m_hHandle = nullptr;
};

inline bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path as the system is given it: false for an empty path, one holding a
// NUL or a lone surrogate (no UTF-8 form, so treated as missing everywhere).
// A path too long for the classic calls gets the "\\?\" form of its full
// path, so that deep folders work without the system's long-path setting.
bool ToSystemPath(const std::wstring& path, std::wstring& systemPath);

// The full path of a relative or absolute one (GetFullPathNameW: '/' made
// '\', "." and ".." resolved); empty on failure.
std::wstring FullPathOf(const std::wstring& path);

// Length of the root of an absolute path ("C:\" 3, "\\server\share\" and the
// "\\?\" forms with it), 0 for a relative or drive-relative path.
size_t RootLength(const std::wstring& path);
// The path without trailing separators (a root keeps its own).
std::wstring WithoutTrailingSeparators(const std::wstring& path);
// Everything before the last separator, without trailing separators; empty
// when there is none (a bare name) and the root when the path is just below it.
std::wstring ParentOf(const std::wstring& path);

// Opens a file or folder only to read its attributes and security, sharing
// everything (so no other opener is ever refused); a link is followed unless
// followLinks is false.
HANDLE OpenForQuery(const std::wstring& systemPath, bool followLinks);

// Creates an absolute folder with its missing parents; 0 or the system's
// error (ERROR_DIRECTORY when a file stands on the path).
DWORD MakeFolderChain(const std::wstring& folder, SECURITY_ATTRIBUTES* security = nullptr);

// The system's message for an error code, in UTF-8, without the final line
// break; the number when the system has no message.
std::string ErrorText(DWORD error);
// An error code of the generic category where one matches, else the system's.
std::error_code ErrorCodeOf(DWORD error);

}  // namespace win32
}  // namespace platform
