// UTF-8 encoding and decoding of wide strings for operating-system calls.
#include "platform/TextCodec.h"

#include <cstdint>

namespace platform {
namespace detail {

namespace {

// Picks the length from the code point's range and puts the high bits in the lead byte, e.g.
// U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6) then 0xA9 (0x80 | 0x29); callers pass only values up to
// U+10FFFF that are not surrogates.
void AppendUtf8(uint32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One code point, two UTF-16 units where wchar_t is 16 bits wide (Windows).
void AppendWide(uint32_t cp, std::wstring& out)
{
    // U+1F600 becomes 0xD83D (0xD800 + (0xF600 >> 10)) and 0xDE00 (0xDC00 + (0xF600 & 0x3FF));
    // with 32-bit wchar_t the code point is stored whole.
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
        out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        out += static_cast<wchar_t>(cp);
    }
}

}  // namespace

bool WideToNative(const std::wstring& text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // wchar_t is unsigned 16 bits on Windows, signed 32 bits elsewhere.
        uint32_t cp = sizeof(wchar_t) == 2 ? static_cast<uint32_t>(static_cast<uint16_t>(text[i]))
                                           : static_cast<uint32_t>(text[i]);
        // A high surrogate is joined only when a low one follows; otherwise it stays a lone
        // surrogate and is refused below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            uint32_t low = sizeof(wchar_t) == 2 ? static_cast<uint32_t>(static_cast<uint16_t>(text[i + 1]))
                                                : static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Beyond U+10FFFF is reachable only with 32-bit wchar_t, where a negative value also lands
        // here after the cast; the output is cleared so no partial text is returned.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out.clear();
            return false;
        }
        AppendUtf8(cp, out);
    }
    return true;
}

bool NativeToWide(const std::string& text, std::wstring& out)
{
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            out.clear();
            return false;
        }
        // Too few bytes left for the sequence, e.g. lead 0xE2 with only one byte after it.
        if (text.size() - i <= extra) {
            out.clear();
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t cont = static_cast<uint8_t>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                out.clear();
                return false;
            }
            cp = (cp << 6) | (cont & 0x3F);
        }
        // The minimum refuses overlong forms: 0xC0 0x80 decodes to 0, below 0x80.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.clear();
            return false;
        }
        AppendWide(cp, out);
        i += extra + 1;
    }
    return true;
}

// Failure and empty input both give an empty string here.
std::string ToNative(const std::wstring& text)
{
    std::string out;
    WideToNative(text, out);
    return out;
}

std::wstring FromNative(const std::string& text)
{
    std::wstring out;
    NativeToWide(text, out);
    return out;
}

}  // namespace detail
}  // namespace platform
