// The separator between folder names in this system's paths: '\' on Windows,
// '/' elsewhere (where the Windows design writes '\').
#pragma once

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

// A file name with no folder in it: not empty, not "." or "..", and none of
// the characters that make a path.
inline bool IsBareFileName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(kPathCharacters) == std::wstring::npos;
}

}  // namespace platform
