// The separator between folder names in this system's paths: '\' on Windows,
// '/' elsewhere (where the Windows design writes '\').
#pragma once

namespace platform {

#ifdef _WIN32
constexpr wchar_t kPathSeparator = L'\\';
#else
constexpr wchar_t kPathSeparator = L'/';
#endif

}  // namespace platform
