// Key path and value name checks shared by the registry stores.
#include "platform/RegistryNames.h"

#include <cstdint>

#include "platform/TextCodec.h"

namespace platform {
namespace detail {

bool IsValidRegistryPath(const std::wstring& path)
{
    if (path.empty()) {
        return true;
    }
    if (path.front() == L'\\' || path.back() == L'\\' || path.find(L"\\\\") != std::wstring::npos) {
        return false;
    }
    // Windows' own limits: a key name of at most 255 characters and a path of
    // at most 512 levels. They also bound the work (and the recursion of
    // CreateKey) spent on a damaged hive file.
    constexpr size_t kMaxKeyNameLength = 255;
    constexpr size_t kMaxDepth = 512;
    size_t depth = 1;
    size_t nameLength = 0;
    for (const wchar_t c : path) {
        if (static_cast<uint32_t>(c) < 0x20 || c == 0x7F) {
            return false;
        }
        if (c == L'\\') {
            ++depth;
            nameLength = 0;
        } else if (++nameLength > kMaxKeyNameLength) {
            return false;
        }
    }
    if (depth > kMaxDepth) {
        return false;
    }
    std::string native;
    return WideToNative(path, native);
}

bool IsValidRegistryName(const std::wstring& name)
{
    std::string native;
    return name.find(L'\0') == std::wstring::npos && WideToNative(name, native);
}

}  // namespace detail
}  // namespace platform
