// The installer's one UTF-8 <-> wide codec. The platform layer converts paths
// at OS calls with it; core's WideToUtf8/Utf8ToWide wrap it (adding the error
// message), and the developer tools that link only the platform layer use it.
#pragma once

#include <string>

namespace platform {
namespace detail {

// Wide text is UTF-32 where wchar_t has 32 bits and UTF-16 on Windows (a
// surrogate pair is joined either way; decoding gives pairs on Windows). False on a
// lone surrogate or a value beyond U+10FFFF; the output is then empty.
bool WideToNative(const std::wstring& text, std::string& out);
// Strict UTF-8 (no overlongs, no surrogates). False and empty on bad input.
bool NativeToWide(const std::string& text, std::wstring& out);

// Shorthands for paths: empty on failure.
std::string ToNative(const std::wstring& text);
std::wstring FromNative(const std::string& text);

}  // namespace detail
}  // namespace platform
