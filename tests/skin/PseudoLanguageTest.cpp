// The pseudo-language: texts 40 % longer that still wrap at their spaces and
// keep their markup, and catalogs that round-trip their ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

#include "PseudoLanguage.h"
#include "support/TempDir.h"

namespace {

// Characters outside markup tags.
size_t VisibleLength(const std::wstring& s)
{
    size_t n = 0;
    bool inTag = false;
    for (wchar_t c : s) {
        if (c == L'<') inTag = true;
        if (!inTag) ++n;
        if (c == L'>') inTag = false;
    }
    return n;
}

}  // namespace

TEST(PseudoLanguage, TextsGrowByFortyPercentAndKeepSpacesAndMarkup)
{
    struct {
        const wchar_t* text;
        size_t expectedLength;  // visible characters: ceil(1.4 * n)
    } cases[] = {
        {L"Yes", 5},                                                 // 3 -> 4.2
        {L"Install Now", 16},                                        // 11 -> 15.4
        {L"Downloading...", 20},                                     // 14 -> 19.6
        {L"<f 1><c #7C7C7C>Caution: Avoid data loss.</c></f>", 35},  // 25 -> 35
    };
    for (const auto& c : cases) {
        const std::wstring pseudo = PseudoTranslate(c.text);
        EXPECT_EQ(VisibleLength(pseudo), c.expectedLength) << pseudo.size();
        EXPECT_EQ(std::count(pseudo.begin(), pseudo.end(), L' '),
                  std::count(c.text, c.text + std::wcslen(c.text), L' '));
        EXPECT_EQ(std::count(pseudo.begin(), pseudo.end(), L'<'),
                  std::count(c.text, c.text + std::wcslen(c.text), L'<'));
    }
    // Tags stay whole and trailing punctuation stays at the end of its word.
    EXPECT_EQ(PseudoTranslate(L"<f 1>Go</f>"), L"<f 1>Gog</f>");
    EXPECT_EQ(PseudoTranslate(L"Wait..."), L"Waitwai...");
}

TEST(PseudoLanguage, CatalogHoldsTheIdsWrittenToIt)
{
    CTempDir dir("tarnwick-pseudo");
    const std::string path = dir.File("en.mo");
    ASSERT_TRUE(WritePseudoCatalog(path, {L"Yes", L"Install Now", L"Übernehmen"}));
    std::vector<std::wstring> ids = CatalogIds(path);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"Install Now", L"Yes", L"Übernehmen"}));
    EXPECT_TRUE(CatalogIds(dir.File("missing.mo")).empty());
}
