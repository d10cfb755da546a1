// Attribute value parsing: colours, rectangles, attribute lists and image descriptions.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/UIParse.h"

TEST(UIParse, Colors)
{
    // Eight hex digits keep their own alpha, six digits get alpha 0xFF ("#7C7C7C" gives
    // 0xFF7C7C7C), and a "0x" prefix works like "#". Five digits, a non-hex digit, a colour name,
    // an empty string and a lone "#" are all refused.
    struct {
        const wchar_t* text;
        bool ok;
        DWORDCOLOR color;
    } cases[] = {
        {L"#FF102030", true, 0xFF102030},
        {L"#80102030", true, 0x80102030},
        {L"#7C7C7C", true, 0xFF7C7C7C},
        {L"0x11223344", true, 0x11223344},
        {L"#12345", false, 0},
        {L"#GG102030", false, 0},
        {L"red", false, 0},
        {L"", false, 0},
        {L"#", false, 0},
    };
    for (const auto& c : cases) {
        // The sentinel is reset for each case, but the value is only compared when parsing
        // succeeds. So the test does not require a failed parse to leave the output untouched.
        DWORDCOLOR color = 0xDEADBEEF;
        EXPECT_EQ(ParseColor(c.text, color), c.ok) << Narrow(c.text);
        if (c.ok) {
            EXPECT_EQ(color, c.color) << Narrow(c.text);
        }
    }
}

TEST(UIParse, RectsSizesAndInts)
{
    RECT rc;
    // Spaces on either side of a comma are allowed, and so are negative values.
    EXPECT_TRUE(ParseRect(L"1, 2,3 ,-4", rc));
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.top, 2);
    EXPECT_EQ(rc.right, 3);
    EXPECT_EQ(rc.bottom, -4);
    // Refused: too few or too many fields, letters, an empty string, an empty field between
    // commas, and a number too large for an int.
    for (const wchar_t* bad : {L"1,2,3", L"1,2,3,4,5", L"a,b,c,d", L"", L"1,,3,4", L"99999999999,0,0,0"})
        EXPECT_FALSE(ParseRect(bad, rc)) << Narrow(bad);
    SIZE sz;
    EXPECT_TRUE(ParseSize(L"650,520", sz));
    EXPECT_EQ(sz.cx, 650);
    EXPECT_EQ(sz.cy, 520);
    // A size needs both of its fields, and an int must have no trailing unit. Only the word "true"
    // (or its counterpart) is a bool, so "yes" is refused.
    EXPECT_FALSE(ParseSize(L"650", sz));
    int v = 0;
    EXPECT_TRUE(ParseInt(L"-12", v));
    EXPECT_EQ(v, -12);
    EXPECT_FALSE(ParseInt(L"12px", v));
    bool b = false;
    EXPECT_TRUE(ParseBool(L"true", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(ParseBool(L"yes", b));
}

TEST(UIParse, AttributeLists)
{
    std::vector<std::pair<std::wstring, std::wstring>> items;
    // Values may use double or single quotes, and any amount of whitespace may separate the pairs.
    // The quotes are stripped, while spaces inside a value are kept ("a b").
    ASSERT_TRUE(ParseAttributeList(L" textcolor=\"#FF000000\"  font='1' text=\"a b\"", items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].first, L"textcolor");
    EXPECT_EQ(items[1].second, L"1");
    EXPECT_EQ(items[2].second, L"a b");

    items.clear();
    // An unquoted value makes the whole call fail, but the pair before it has already been
    // appended.
    EXPECT_FALSE(ParseAttributeList(L"a=\"1\" b=unquoted", items));
    EXPECT_EQ(items.size(), 1u);  // what parsed before the fault stays
    items.clear();
    // An unclosed quote fails before its pair is added, so nothing is appended.
    EXPECT_FALSE(ParseAttributeList(L"a=\"never closed", items));
    EXPECT_TRUE(items.empty());
}

TEST(UIParse, NameLists)
{
    // Commas and whitespace both separate names, and empty names ("a,,b") are dropped. A text with
    // no names at all is refused.
    const struct {
        const wchar_t* text;
        bool accepted;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"TipstextTitle,Tipstext", true, {L"TipstextTitle", L"Tipstext"}},
        {L" a , b\tc ", true, {L"a", L"b", L"c"}},
        {L"a,,b", true, {L"a", L"b"}},
        {L"single", true, {L"single"}},
        {L"", false, {}},
        {L" , ,", false, {}},
    };
    for (const auto& c : cases) {
        // The vector starts with a stray entry, and every case expects exactly c.names. So the
        // parser must replace the contents, and on refusal it must leave the vector empty.
        std::vector<std::wstring> names = {L"left over"};
        EXPECT_EQ(ParseNameList(c.text, names), c.accepted) << Narrow(c.text);
        EXPECT_EQ(names, c.names) << Narrow(c.text);
    }
}

TEST(UIParse, ImageDescriptions)
{
    // One TImageAttr is reused across the calls, so each parse must set bDest afresh rather than
    // keep it from an earlier description.
    TImageAttr img;
    ASSERT_TRUE(ParseImageAttr(L"file='Main.png'", img));
    EXPECT_EQ(img.sFile, L"Main.png");
    EXPECT_FALSE(img.bDest);

    ASSERT_TRUE(
        ParseImageAttr(L"file='a.png' dest='1,2,3,4' source='0,0,5,5' fade='128' corner='2,2,2,2'", img));
    EXPECT_TRUE(img.bDest);
    EXPECT_EQ(img.rcDest.right, 3);
    EXPECT_TRUE(img.bSource);
    EXPECT_EQ(img.iFade, 128);

    // A bare file name without file='...' is accepted, with the surrounding whitespace trimmed.
    ASSERT_TRUE(ParseImageAttr(L" bare.png ", img));
    EXPECT_EQ(img.sFile, L"bare.png");

    EXPECT_FALSE(ParseImageAttr(L"", img));
    // Attributes without a file are refused, and so is a file value whose quote never closes.
    EXPECT_FALSE(ParseImageAttr(L"dest='1,2,3,4'", img));  // no file
    EXPECT_FALSE(ParseImageAttr(L"file='x.png", img));     // unterminated
}
