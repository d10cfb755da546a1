// Parsing of colours, rectangles, numbers, image descriptions and attribute lists.
#include "ui/toolkit/UIParse.h"

#include <algorithm>
#include <cwctype>

namespace {

// iswspace also skips tabs and line breaks, not only spaces.
void SkipBlanks(const std::wstring& s, size_t& i)
{
    while (i < s.size() && std::iswspace(s[i])) ++i;
}

// Reads an optional sign and at least one digit, skipping blanks before and after. It fails on a
// sign alone or on no digits. For example, " -12 ,3" gives -12 and leaves i on the ','.
bool ReadInt(const std::wstring& s, size_t& i, int& value)
{
    SkipBlanks(s, i);
    bool neg = false;
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) {
        neg = s[i] == L'-';
        ++i;
    }
    size_t start = i;
    long long v = 0;
    while (i < s.size() && s[i] >= L'0' && s[i] <= L'9') {
        v = v * 10 + (s[i] - L'0');
        // The magnitude is capped at 1000000000 at every digit, so neither the long long nor the
        // int cast can overflow.
        if (v > 1000000000LL) return false;
        ++i;
    }
    if (i == start) return false;
    value = static_cast<int>(neg ? -v : v);
    SkipBlanks(s, i);
    return true;
}

// Reads count integers separated by single commas, and the whole string must be used. "1, 2,3,4"
// passes, while "1,2,3,4," fails. Values read before a failure are already written to out.
bool ReadIntList(const std::wstring& s, int* out, size_t count)
{
    size_t i = 0;
    for (size_t n = 0; n < count; ++n) {
        if (!ReadInt(s, i, out[n])) return false;
        if (n + 1 < count) {
            if (i >= s.size() || s[i] != L',') return false;
            ++i;
        }
    }
    // Leftover text after the last number makes the list fail.
    return i == s.size();
}

}  // namespace

// For a={0,0,10,10} and b={5,5,20,20} the result is {5,5,10,10}. When there is no overlap, out is
// zeroed and false is returned.
bool IntersectRect(RECT& out, const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (RectIsEmpty(r)) {
        out = RECT{};
        return false;
    }
    out = r;
    return true;
}

// Blanks are not allowed. "#FF8000" gives v=0xFF8000, which is made opaque as 0xFFFF8000. Eight
// digits are taken as they stand, alpha first.
bool ParseColor(const std::wstring& text, DWORDCOLOR& color)
{
    std::wstring hex;
    if (text.size() > 1 && text[0] == L'#') {
        hex = text.substr(1);
    } else if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        hex = text.substr(2);
    } else {
        return false;
    }
    // Only 6 or 8 digits are accepted, so v never exceeds 32 bits.
    if (hex.size() != 6 && hex.size() != 8) return false;
    uint32_t v = 0;
    for (wchar_t c : hex) {
        int d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            d = c - L'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    color = hex.size() == 6 ? (0xFF000000u | v) : v;
    return true;
}

bool ParseRect(const std::wstring& text, RECT& rc)
{
    int v[4];
    // rc is written only on success.
    if (!ReadIntList(text, v, 4)) return false;
    rc = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSize(const std::wstring& text, SIZE& sz)
{
    int v[2];
    if (!ReadIntList(text, v, 2)) return false;
    sz = SIZE{v[0], v[1]};
    return true;
}

// Parsed as a one-item list, so blanks around the number are allowed but a trailing comma or other
// text is not.
bool ParseInt(const std::wstring& text, int& value) { return ReadIntList(text, &value, 1); }

// The match is exact and case-sensitive, so "True" fails.
bool ParseBool(const std::wstring& text, bool& value)
{
    if (text == L"true" || text == L"1") {
        value = true;
        return true;
    }
    if (text == L"false" || text == L"0") {
        value = false;
        return true;
    }
    return false;
}

// A name ends at '=' or a blank. The value runs to the next copy of its own opening quote, with no
// escapes, so a value can hold the other quote character. Empty or all-blank text succeeds and
// adds nothing.
bool ParseAttributeList(const std::wstring& text, std::vector<std::pair<std::wstring, std::wstring>>& items)
{
    size_t i = 0;
    for (;;) {
        SkipBlanks(text, i);
        if (i >= text.size()) return true;
        size_t nameStart = i;
        while (i < text.size() && text[i] != L'=' && !std::iswspace(text[i])) ++i;
        std::wstring name = text.substr(nameStart, i - nameStart);
        SkipBlanks(text, i);
        if (name.empty() || i >= text.size() || text[i] != L'=') return false;
        ++i;
        SkipBlanks(text, i);
        if (i >= text.size() || (text[i] != L'"' && text[i] != L'\'')) return false;
        wchar_t quote = text[i++];
        size_t valueStart = i;
        while (i < text.size() && text[i] != quote) ++i;
        if (i >= text.size()) return false;
        items.emplace_back(name, text.substr(valueStart, i - valueStart));
        ++i;
    }
}

bool ParseNameList(const std::wstring& text, std::vector<std::wstring>& names)
{
    names.clear();
    std::wstring name;
    // The loop goes one past the end so that the last name is flushed. For example, "a, ,b" gives
    // {a, b}.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L',' || std::iswspace(text[i])) {
            if (!name.empty()) names.push_back(name);
            name.clear();
        } else {
            name += text[i];
        }
    }
    return !names.empty();
}

bool ParseImageAttr(const std::wstring& text, TImageAttr& image)
{
    image = TImageAttr{};
    // Any '=' selects the attribute-list form; otherwise the whole text, trimmed, is the file
    // name.
    if (text.find(L'=') == std::wstring::npos) {
        // A bare file name.
        size_t b = 0, e = text.size();
        while (b < e && std::iswspace(text[b])) ++b;
        while (e > b && std::iswspace(text[e - 1])) --e;
        image.sFile = text.substr(b, e - b);
        return !image.sFile.empty();
    }
    std::vector<std::pair<std::wstring, std::wstring>> items;
    if (!ParseAttributeList(text, items)) return false;
    for (const auto& kv : items) {
        if (kv.first == L"file") {
            image.sFile = kv.second;
        } else if (kv.first == L"dest") {
            // A malformed rectangle leaves bDest false and rcDest zero, because image was reset
            // above.
            image.bDest = ParseRect(kv.second, image.rcDest);
        } else if (kv.first == L"source") {
            image.bSource = ParseRect(kv.second, image.rcSource);
        } else if (kv.first == L"fade") {
            int fade = 255;
            // A value that is not a number, or is outside 0..255, leaves the fade at 255.
            if (ParseInt(kv.second, fade) && fade >= 0 && fade <= 255) image.iFade = fade;
        }
        // Other keys (corner, mask, ...) are accepted and not used.
    }
    // The attribute-list form also fails when no non-empty file key was given.
    return !image.sFile.empty();
}
