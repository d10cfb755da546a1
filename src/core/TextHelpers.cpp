// Text, path and unit helpers: file names, folders, trimming, UTF-8
// conversion, display units and the download-link list parser.
#include "core/TextHelpers.h"

#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>

#include "platform/TextCodec.h"

namespace {

// Longest file name a caller may receive. A longer name is refused (empty)
// rather than cut short, so no caller ever writes a wrong but plausible name.
constexpr size_t kMaxNameLength = 255;

// Shared body of the three file-name functions: the last component after
// `sep`, where the final character is never taken as the separator, cut at
// the first '?' or '&'. Empty when the name is longer than kMaxNameLength.
template <typename Str>
Str LastSegment(const Str& text, typename Str::value_type sep)
{
    if (text.empty()) {
        return Str();
    }
    size_t start = 0;
    if (text.size() >= 2) {
        size_t pos = text.rfind(sep, text.size() - 2);
        if (pos != Str::npos) {
            start = pos + 1;
        }
    }
    size_t end = start;
    while (end < text.size() && text[end] != '?' && text[end] != '&') {
        ++end;
    }
    if (end - start > kMaxNameLength) {
        return Str();
    }
    return text.substr(start, end - start);
}

// Truncates towards zero into a 32-bit int; NaN gives 0 and values outside
// the int range saturate instead of overflowing.
int TruncateToInt(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

}  // namespace

std::wstring FileNameFromPath(const std::wstring& path) { return LastSegment(path, kPathSeparator); }

std::wstring FileNameFromUrl(const std::wstring& url) { return LastSegment(url, L'/'); }

std::string FileNameFromUrl(const std::string& url) { return LastSegment(url, '/'); }

std::wstring ParentFolder(const std::wstring& path)
{
    size_t pos = path.rfind(kPathSeparator);
    if (pos == std::wstring::npos || pos == 0) {
        return std::wstring();
    }
    return path.substr(0, pos);
}

bool LastComponentIs(const std::wstring& path, const std::wstring& name)
{
    size_t pos = path.rfind(kPathSeparator);
    if (pos == std::wstring::npos || pos + 1 == path.size()) {
        return false;
    }
    return path.compare(pos + 1, std::wstring::npos, name) == 0;
}

void StripTrailing(std::wstring& text, const std::wstring& piece)
{
    // Only a piece that starts at the final character counts, so in effect
    // this removes repeated one-character pieces from the end.
    while (!text.empty() && !piece.empty()) {
        size_t pos = text.rfind(piece);
        if (pos == std::wstring::npos || pos != text.size() - 1) {
            break;
        }
        text.erase(pos);
    }
}

std::wstring LowerCase(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

void Trim(std::wstring& text, const std::wstring& set)
{
    size_t last = text.find_last_not_of(set);
    if (last == std::wstring::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(set));
}

void SplitSeconds(double seconds, int& hours, int& minutes, int& secs)
{
    hours = TruncateToInt(seconds / 3600.0);
    double rest = seconds - static_cast<double>(hours) * 3600.0;
    minutes = TruncateToInt(rest / 60.0);
    secs = TruncateToInt(seconds - static_cast<double>(hours) * 3600.0 - static_cast<double>(minutes) * 60.0);
}

void ScaleByteUnit(double& value, std::string& unit)
{
    if (value > 1073741824.0) {
        unit = "G";
        value /= 1073741824.0;
    } else if (value > 1048576.0) {
        unit = "MB";
        value /= 1048576.0;
    } else if (value > 1024.0) {
        unit = "KB";
        value /= 1024.0;
    } else {
        unit = "B";
    }
}

std::string WideToUtf8(const std::wstring& text)
{
    std::string result;
    if (!platform::detail::WideToNative(text, result)) {
        std::fprintf(stderr, "WideToUtf8: the text holds a value that is no Unicode character\n");
    }
    return result;
}

bool TryUtf8ToWide(const std::string& text, std::wstring& out, std::string* reason)
{
    if (platform::detail::NativeToWide(text, out)) {
        return true;
    }
    if (reason != nullptr) {
        *reason = "invalid UTF-8";
    }
    return false;
}

std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring result;
    if (!TryUtf8ToWide(text, result)) {
        std::fprintf(stderr, "Utf8ToWide: invalid UTF-8\n");
    }
    return result;
}

bool ParseUrlList(const std::string& text, char separator, std::string& value,
                  std::map<std::string, uint32_t>& items)
{
    // Items are taken in place, by position; copying the rest of the text
    // after every item would make a long list quadratic.
    size_t start = 0;
    size_t pos = text.find(separator, start);
    while (pos != std::string::npos && pos > start) {
        items.emplace(text.substr(start, pos - start), 0);
        start = pos + 1;
        pos = text.find(separator, start);
    }
    const std::string s = text.substr(start);

    if (!s.empty()) {
        std::string last = s;
        // A pair after the last item: "<item> name=value" or "<item>\r\nname=value".
        // `rest` begins after the space, or after the '\r' (keeping the '\n').
        std::string rest;
        bool hasRest = false;
        size_t space = s.find(' ');
        if (space != std::string::npos && space > 0) {
            last = s.substr(0, space);
            rest = s.substr(space + 1);
            hasRest = true;
        } else {
            size_t crlf = s.find("\r\n");
            if (crlf != std::string::npos && crlf > 0) {
                last = s.substr(0, crlf);
                rest = s.substr(crlf + 1);
                hasRest = true;
            }
        }
        if (hasRest && !rest.empty()) {
            size_t eq = rest.find('=');
            if (eq != std::string::npos && eq > 0 && eq + 1 < rest.size()) {
                value = rest.substr(eq + 1);
            }
        }
        items.emplace(last, 0);
    }
    return !items.empty();
}
