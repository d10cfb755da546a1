// Tests of the text, path and unit helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

#include "core/TextHelpers.h"
#include "support/TestFiles.h"

namespace {

struct NameCase {
    const wchar_t* input;
    const wchar_t* expected;
};

TEST(TextHelpers, FileNameFromPath)
{
    const NameCase cases[] = {
        {L"/home/u/Downloads/setup.exe", L"setup.exe"},
        {L"/home/u/Downloads/", L"Downloads/"},  // trailing separator is kept with the last folder
        {L"/a//", L"/"},
        {L"/setup.exe", L"setup.exe"},
        {L"setup.exe", L"setup.exe"},  // no separator: the whole text
        {L"/", L"/"},
        {L"", L""},
        {L"/d/file?x=1", L"file"},
        {L"/d/a&b", L"a"},
        {L"/d/?q", L""},
    };
    // Written with '/'; the helpers split at the system's separator.
    for (const NameCase& c : cases) {
        EXPECT_EQ(FileNameFromPath(WithSystemSeparators(c.input)), WithSystemSeparators(c.expected))
            << "input: " << WideToUtf8(c.input);
    }
}

TEST(TextHelpers, FileNameFromUrl)
{
    const NameCase wide[] = {
        {L"https://cdn.example.com/app/qorvex_setup_free.exe", L"qorvex_setup_free.exe"},
        {L"https://cdn.example.com/app/setup.exe?token=abc", L"setup.exe"},
        {L"https://cdn.example.com/app/setup.exe?next=/x.exe", L"x.exe"},  // any '/' separates
        {L"https://cdn.example.com/app/get&id=3", L"get"},
        {L"https://cdn.example.com/app/", L"app/"},
        {L"https://cdn.example.com", L"cdn.example.com"},
    };
    for (const NameCase& c : wide) {
        EXPECT_EQ(FileNameFromUrl(std::wstring(c.input)), c.expected) << WideToUtf8(c.input);
    }
    EXPECT_EQ(FileNameFromUrl(std::string("https://h/p/ndp452-setup.exe?v=1&x")), "ndp452-setup.exe");
    EXPECT_EQ(FileNameFromUrl(std::string("https://h/p/a&b?c")), "a");
    EXPECT_EQ(FileNameFromUrl(std::string("")), "");
}

TEST(TextHelpers, LongNamesAreRefusedNotCut)
{
    // A name of 255 characters is still a name; one more and the caller
    // gets nothing rather than a shortened, different name.
    const std::wstring name255(255, L'n');
    const std::wstring name256(256, L'n');
    const std::wstring longFolder = L"/" + std::wstring(600, L'f') + L"/";
    EXPECT_EQ(FileNameFromPath(WithSystemSeparators(longFolder) + name255), name255);
    EXPECT_EQ(FileNameFromPath(WithSystemSeparators(longFolder) + name256), L"");
    EXPECT_EQ(FileNameFromUrl(L"https://h" + longFolder + name255), name255);
    EXPECT_EQ(FileNameFromUrl(L"https://h" + longFolder + name256), L"");
    EXPECT_EQ(FileNameFromUrl("https://h/" + std::string(256, 'n')), "");
    EXPECT_EQ(FileNameFromUrl("https://h/" + std::string(255, 'n') + "?q"), std::string(255, 'n'));
}

TEST(TextHelpers, ParentFolder)
{
    const NameCase cases[] = {
        {L"/opt/Vantrel Reclaimix/Reclaimix.exe", L"/opt/Vantrel Reclaimix"},
        {L"Reclaimix.exe", L""},
        {L"/Reclaimix.exe", L""},
        {L"/opt/dir/", L"/opt/dir"},
        {L"", L""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(ParentFolder(WithSystemSeparators(c.input)), WithSystemSeparators(c.expected))
            << WideToUtf8(c.input);
    }
}

TEST(TextHelpers, LastComponentIs)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        bool expected;
    } cases[] = {
        {L"/opt/Vantrel Reclaimix", L"Vantrel Reclaimix", true},
        {L"/opt/vantrel reclaimix", L"Vantrel Reclaimix", false},  // case-sensitive
        {L"/opt/Vantrel Reclaimix/", L"Vantrel Reclaimix", false},
        {L"/opt/Vantrel Reclaimix/", L"", false},
        {L"Vantrel Reclaimix", L"Vantrel Reclaimix", false},  // no separator
        {L"/opt/Vantrel Reclaimix2", L"Vantrel Reclaimix", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LastComponentIs(WithSystemSeparators(c.path), c.name), c.expected) << WideToUtf8(c.path);
    }
}

TEST(TextHelpers, StripTrailingAndTrim)
{
    const NameCase strip[] = {
        {L"/opt/app//", L"/opt/app"},
        {L"/opt/app", L"/opt/app"},
        {L"//", L""},
        {L"", L""},
    };
    for (const NameCase& c : strip) {
        std::wstring s = c.input;
        StripTrailing(s, L"/");
        EXPECT_EQ(s, c.expected) << WideToUtf8(c.input);
    }
    std::wstring unchanged = L"abcab";
    StripTrailing(unchanged, L"ab");  // a two-character piece never starts at the final character
    EXPECT_EQ(unchanged, L"abcab");

    const std::wstring blanks = L" \f\n\r\t\v";
    const NameCase trim[] = {
        {L"  /opt/app \t\r\n", L"/opt/app"},
        {L"\v\f x y \f", L"x y"},
        {L" \t\r\n ", L""},
        {L"", L""},
        {L"plain", L"plain"},
    };
    for (const NameCase& c : trim) {
        std::wstring s = c.input;
        Trim(s, blanks);
        EXPECT_EQ(s, c.expected) << WideToUtf8(c.input);
    }
}

TEST(TextHelpers, SplitSeconds)
{
    struct Case {
        double seconds;
        int h, m, s;
    } cases[] = {
        {3725.9, 1, 2, 5}, {0.0, 0, 0, 0},        {59.99, 0, 0, 59},
        {3600.0, 1, 0, 0}, {86399.0, 23, 59, 59}, {360000.0, 100, 0, 0},
    };
    for (const Case& c : cases) {
        int h = -1, m = -1, s = -1;
        SplitSeconds(c.seconds, h, m, s);
        EXPECT_EQ(h, c.h) << c.seconds;
        EXPECT_EQ(m, c.m) << c.seconds;
        EXPECT_EQ(s, c.s) << c.seconds;
    }
    // A speed of zero gives an infinite or undefined estimate; the split
    // must stay defined rather than overflow an int.
    int h = 0, m = 0, s = 0;
    SplitSeconds(std::numeric_limits<double>::infinity(), h, m, s);
    EXPECT_EQ(h, 2147483647);
    SplitSeconds(std::numeric_limits<double>::quiet_NaN(), h, m, s);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
}

TEST(TextHelpers, ScaleByteUnit)
{
    struct Case {
        double in;
        double out;
        const char* unit;
    } cases[] = {
        {1536.0, 1.5, "KB"},
        {1024.0, 1024.0, "B"},
        {1048576.0, 1024.0, "KB"},
        {1048577.0, 1048577.0 / 1048576.0, "MB"},
        {1073741824.0, 1024.0, "MB"},
        {3.0 * 1073741824.0, 3.0, "G"},
        {0.0, 0.0, "B"},
    };
    for (const Case& c : cases) {
        double v = c.in;
        std::string unit = "?";
        ScaleByteUnit(v, unit);
        EXPECT_DOUBLE_EQ(v, c.out) << c.in;
        EXPECT_EQ(unit, c.unit) << c.in;
    }
}

TEST(TextHelpers, Utf8RoundTrip)
{
    const std::wstring texts[] = {L"",
                                  L"plain",
                                  L"Fran\u00e7ais",
                                  L"\u65e5\u672c\u8a9e",
                                  L"\uffff",
                                  std::wstring(L"a\0b", 3),
                                  L"\U0001F600 \U0010FFFF"};
    for (const std::wstring& w : texts) {
        EXPECT_EQ(Utf8ToWide(WideToUtf8(w)), w);
    }
    EXPECT_EQ(WideToUtf8(L"\u00e9"), "\xc3\xa9");
    EXPECT_EQ(Utf8ToWide("\xe4\xb8\xad"), L"\u4e2d");
    // The form paths at OS calls get: one character per wchar_t where it has
    // 32 bits, a surrogate pair where it has 16 (Windows).
    const std::wstring face = sizeof(wchar_t) > 2 ? std::wstring(1, static_cast<wchar_t>(0x1F600))
                                                  : std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ(Utf8ToWide("\xf0\x9f\x98\x80"), face);
}

TEST(TextHelpers, UnconvertibleTextGivesEmptyAndAMessage)
{
    const std::string badUtf8[] = {
        "\xff",              // never valid
        "ab\xc3",            // cut sequence
        "\xc0\xaf",          // overlong '/'
        "\xed\xa0\x80",      // encoded surrogate
        "\xf4\x90\x80\x80",  // beyond U+10FFFF
    };
    for (const std::string& s : badUtf8) {
        testing::internal::CaptureStderr();
        std::wstring w = Utf8ToWide(s);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(w.empty());
        EXPECT_FALSE(err.empty());
    }
    // Beyond U+10FFFF where a wchar_t holds it, else a lone low surrogate.
    const wchar_t beyond = sizeof(wchar_t) > 2 ? static_cast<wchar_t>(0x110000) : static_cast<wchar_t>(0xDC00);
    const std::wstring badWide[] = {std::wstring(1, beyond), std::wstring(L"x") + static_cast<wchar_t>(0xD800)};
    for (const std::wstring& w : badWide) {
        testing::internal::CaptureStderr();
        std::string s = WideToUtf8(w);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(s.empty());
        EXPECT_FALSE(err.empty());
    }
}

TEST(TextHelpers, ParseUrlList)
{
    struct Case {
        const char* text;
        std::vector<std::string> items;
        const char* value;  // expected value; "unchanged" marks the untouched default
    } cases[] = {
        {"https://h/a.exe,https://h/b.exe,https://h/c.exe",
         {"https://h/a.exe", "https://h/b.exe", "https://h/c.exe"},
         "unchanged"},
        {"https://h/a.exe,https://h/b.exe offline=https://h/full.exe",
         {"https://h/a.exe", "https://h/b.exe"},
         "https://h/full.exe"},
        {"https://h/a.exe,https://h/b.exe\r\noffline=https://h/full.exe",
         {"https://h/a.exe", "https://h/b.exe"},
         "https://h/full.exe"},
        {",https://h/a.exe", {",https://h/a.exe"}, "unchanged"},
        {"a,,b", {",b", "a"}, "unchanged"},  // ordered by bytes
        {"a,b,", {"a", "b"}, "unchanged"},
        {"b,a,b", {"a", "b"}, "unchanged"},
        {"a off=x=y\r\nz", {"a"}, "x=y\r\nz"},  // the value runs to the end of the text
        {"a off=", {"a"}, "unchanged"},
        {"a =x", {"a"}, "unchanged"},  // "=" first in the rest: no pair
        {"a ", {"a"}, "unchanged"},
        {" a", {" a"}, "unchanged"},
        {"a\r\n", {"a"}, "unchanged"},
        {"a\r\n=x", {"a"}, "x"},  // the rest keeps its line feed, so "=" is not first
    };
    for (const Case& c : cases) {
        std::string value = "unchanged";
        std::map<std::string, uint32_t> items;
        EXPECT_TRUE(ParseUrlList(c.text, ',', value, items)) << c.text;
        std::vector<std::string> keys;
        for (const auto& kv : items) {
            keys.push_back(kv.first);
            EXPECT_EQ(kv.second, 0u);
        }
        EXPECT_EQ(keys, c.items) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    std::string value = "unchanged";
    std::map<std::string, uint32_t> items;
    EXPECT_FALSE(ParseUrlList("", ',', value, items));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(value, "unchanged");
}

// A settings text is outside input: 1 MiB of items must not take time that
// grows with the square of its length (a copy of the rest per item took
// seconds here, over a minute under the address sanitizer).
TEST(TextHelpers, ParseUrlListOfAMegabyte)
{
    std::string text;
    while (text.size() < (1u << 20)) {
        text += "a,";
    }
    text += "b offline=c";
    std::string value;
    std::map<std::string, uint32_t> items;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(ParseUrlList(text, ',', value, items));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(value, "c");
}

}  // namespace
