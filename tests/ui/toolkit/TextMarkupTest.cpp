// Markup resolution: fonts by number, colours, nesting, unknown and unmatched tags.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/TextMarkup.h"

namespace {

// Font lookup for the parser: id n gives size 10+n and name "Font"+n, so "<f 1>" shows as size 11
// and "<f 3>" as 13 in the expected strings, revealing which font number each run took.
TFontInfo FontById(int id)
{
    TFontInfo f;
    f.iSize = 10 + id;
    f.sName = L"Font" + std::to_wstring(id);
    return f;
}

// Flattens runs into one comparable string: each run's text followed by [size,colour as eight hex
// digits], plus ",b" when bold and ",u" when underlined; an empty run list gives an empty string.
std::string Describe(const std::vector<TTextRun>& runs)
{
    std::string out;
    for (const TTextRun& r : runs) {
        // 64 bytes hold the longest form: an int of up to 11 characters, eight hex digits, both
        // flags and the brackets and comma.
        char buf[64];
        std::snprintf(buf, sizeof buf, "[%d,%08X%s%s]", r.font.iSize, r.dwColor, r.font.bBold ? ",b" : "",
                      r.font.bUnderline ? ",u" : "");
        out += Narrow(r.sText) + buf;
    }
    return out;
}

}  // namespace

TEST(TextMarkup, TagsMapToFontsAndColours)
{
    // Size 12 and black are what text outside every tag keeps, e.g. the "e" after "</f>" in the
    // third case comes back to [12,FF000000].
    TFontInfo base;
    base.iSize = 12;
    const DWORDCOLOR black = 0xFF000000;
    struct {
        const wchar_t* text;
        const char* expected;
    } cases[] = {
        {L"plain", "plain[12,FF000000]"},
        {L"<f 1><c #7C7C7C>Caution: avoid.</c></f>", "Caution: avoid.[11,FF7C7C7C]"},
        {L"a<f 3>b<c #FF0000>c</c>d</f>e",
         "a[12,FF000000]b[13,FF000000]c[13,FFFF0000]d[13,FF000000]e[12,FF000000]"},
        {L"<b>bold</b> <u>under</u>", "bold[12,FF000000,b] [12,FF000000]under[12,FF000000,u]"},
        // Unknown tags and malformed ones stay visible as text.
        {L"x <blink>y</blink>", "x <blink>y</blink>[12,FF000000]"},
        {L"<f x>bad font", "<f x>bad font[12,FF000000]"},
        {L"<c red>bad colour", "<c red>bad colour[12,FF000000]"},
        {L"a < b", "a < b[12,FF000000]"},
        // A close without its open changes nothing; an unclosed tag lasts to the end.
        {L"</f>text", "text[12,FF000000]"},
        {L"<c #00FF00>open", "open[12,FF00FF00]"},
        {L"line<n>break", "line\nbreak[12,FF000000]"},
        {L"", ""},
    };
    // Every case is parsed from the same base font, black and FontById; the failure message shows
    // the markup that failed.
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ParseTextMarkup(c.text, base, black, FontById)), c.expected) << Narrow(c.text);
}

TEST(TextMarkup, PlainTextForReaders)
{
    struct TCase {
        const wchar_t* markup;
        const wchar_t* plain;
    };
    const TCase cases[] = {
        {L"Install Now", L"Install Now"},
        {L"<b>Bold</b> and <i>italic</i>", L"Bold and italic"},
        {L"<f 1><c #7C7C7C>Caution: data</c></f>", L"Caution: data"},
        {L"Line one<n>line two", L"Line one line two"},
        {L"  spaced \n  out  ", L"spaced out"},
        {L"<x>unknown</x> stays", L"<x>unknown</x> stays"},
        {L"</b>stray close", L"stray close"},
        {L"open <u>to the end", L"open to the end"},
        {L"", L""},
    };
    // Known tags are dropped, <n> and newlines become spaces, and spaces collapse and are trimmed,
    // while unknown tags stay as text.
    for (const TCase& c : cases) EXPECT_EQ(MarkupToPlainText(c.markup), c.plain) << Narrow(c.markup);
}
