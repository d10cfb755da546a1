// The rules every registry store applies to key paths and names before it
// touches anything: the same on each system, so a path refused here is
// refused there too.
#pragma once

#include <string>

namespace platform {
namespace detail {

// True for "" (the hive's root) and for names separated by single '\' that
// hold no control characters, within Windows' own limits (a key name of at
// most 255 characters, at most 512 levels), and that convert to UTF-8.
bool IsValidRegistryPath(const std::wstring& path);
// A value name or string value: no NUL and convertible to UTF-8.
bool IsValidRegistryName(const std::wstring& name);

}  // namespace detail
}  // namespace platform
