// UTF-8 <-> wide conversion for the POSIX backend, which sits below core and
// cannot use core's helpers. Internal to src/platform/ (and the developer
// tools that link only the platform layer).
#pragma once

#include <string>

namespace platform {
namespace detail {

// Each wchar_t is one code point (a surrogate pair is joined). False on a
// lone surrogate or a value beyond U+10FFFF; the output is then empty.
bool WideToNative(const std::wstring& text, std::string& out);
// Strict UTF-8 (no overlongs, no surrogates). False and empty on bad input.
bool NativeToWide(const std::string& text, std::wstring& out);

// Shorthands for paths: empty on failure.
std::string ToNative(const std::wstring& text);
std::wstring FromNative(const std::string& text);

}  // namespace detail
}  // namespace platform
