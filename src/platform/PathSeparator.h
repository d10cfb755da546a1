// The separator between folder names in this system's paths: '\' on Windows,
// '/' elsewhere (where the Windows design writes '\').
#pragma once

#include <cstddef>
#include <string>

namespace platform {

#ifdef _WIN32
constexpr wchar_t kPathSeparator = L'\\';
// Windows takes '/' between names as well, and ':' after a drive.
constexpr const wchar_t* kPathCharacters = L"\\/:";
#else
constexpr wchar_t kPathSeparator = L'/';
constexpr const wchar_t* kPathCharacters = L"/";
#endif

// True for a character that ends one folder name in a path ('/' and '\' on
// Windows).
inline bool IsPathSeparator(wchar_t c)
{
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == L'/';
#endif
}

// True for a full path, one that does not depend on a current folder: "/x"
// elsewhere; "C:\x" (either separator after the drive) or "\\server\share"
// on Windows.
inline bool IsAbsolutePath(const std::wstring& path)
{
#ifdef _WIN32
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return true;
    const bool drive =
        path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    return drive && path[1] == L':' && IsPathSeparator(path[2]);
#else
    return !path.empty() && path[0] == L'/';
#endif
}

// How much longer a full path would be with a drive ("C:") in front: 2 where
// full paths have none, 0 on Windows, where they have one. Length limits
// written for drive paths ("C:\" up to 260 characters) add it.
#ifdef _WIN32
constexpr size_t kMissingDriveLength = 0;
#else
constexpr size_t kMissingDriveLength = 2;
#endif

// A file name with no folder in it: not empty, not "." or "..", and none of
// the characters that make a path.
inline bool IsBareFileName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(kPathCharacters) == std::wstring::npos;
}

}  // namespace platform
