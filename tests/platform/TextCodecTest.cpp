// Tests of the UTF-8 conversion that the platform layer uses at OS calls.
#include <gtest/gtest.h>

#include <vector>

#include "platform/TextCodec.h"

using namespace platform::detail;

namespace {

TEST(TextCodecTest, Utf8ToWide)
{
    struct Case {
        std::string utf8;
        bool ok;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", true, L""},
        {"/home/a b", true, L"/home/a b"},
        {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true, L"\u00e9\u4e2d\U0001F600"},
        {std::string("a\0b", 3), true, std::wstring(L"a\0b", 3)},
        {"\xc3", false, L""},              // cut short
        {"\xe4\xb8", false, L""},          // cut short
        {"\xc0\xaf", false, L""},          // overlong '/'
        {"\xe0\x80\xaf", false, L""},      // overlong '/'
        {"\xed\xa0\x80", false, L""},      // surrogate
        {"\xf4\x90\x80\x80", false, L""},  // beyond U+10FFFF
        {"\xff", false, L""},
        {"ok\x80", false, L""},    // stray continuation byte
        {"\xc3\x28", false, L""},  // bad continuation byte
    };
    for (const Case& c : cases) {
        std::wstring out = L"junk";
        EXPECT_EQ(NativeToWide(c.utf8, out), c.ok) << testing::PrintToString(c.utf8);
        EXPECT_EQ(out, c.wide) << testing::PrintToString(c.utf8);
    }
}

TEST(TextCodecTest, WideToUtf8)
{
    struct Case {
        std::wstring wide;
        bool ok;
        std::string utf8;
    };
    std::vector<Case> cases = {
        {L"", true, ""},
        {L"\u00e9\u4e2d\U0001F600", true, "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, true, "\xf0\x9f\x98\x80"},  // UTF-16 pair joined
        {std::wstring{L'a', wchar_t(0xD83D)}, false, ""},                            // lone high surrogate
        {std::wstring{wchar_t(0xDE00), L'a'}, false, ""},                            // lone low surrogate
    };
    // Beyond U+10FFFF: only a 32-bit wide character can hold it.
    if (sizeof(wchar_t) == 4) cases.push_back({std::wstring(1, static_cast<wchar_t>(0x110000)), false, ""});
    for (const Case& c : cases) {
        std::string out = "junk";
        EXPECT_EQ(WideToNative(c.wide, out), c.ok) << testing::PrintToString(c.utf8);
        EXPECT_EQ(out, c.utf8);
    }
}

}  // namespace
