// Compiled gettext catalogs: both byte orders, contexts and plural forms,
// and images that lie about their own layout.
#include "core/MessageCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

using TEntries = std::vector<std::pair<std::string, std::string>>;

void PutWord(std::string& image, size_t at, uint32_t value, bool bBigEndian)
{
    for (int i = 0; i < 4; ++i) {
        const int shift = bBigEndian ? 8 * (3 - i) : 8 * i;
        image[at + static_cast<size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// A catalog image as msgfmt lays it out: header, the table of ids, the table
// of translations, then the strings, each followed by a zero.
std::string MakeCatalog(const TEntries& entries, bool bBigEndian = false, uint32_t revision = 0)
{
    const uint32_t count = static_cast<uint32_t>(entries.size());
    const uint32_t originals = 28, translations = originals + 8 * count;
    std::string image(translations + 8 * count, '\0');
    PutWord(image, 0, 0x950412de, bBigEndian);
    PutWord(image, 4, revision, bBigEndian);
    PutWord(image, 8, count, bBigEndian);
    PutWord(image, 12, originals, bBigEndian);
    PutWord(image, 16, translations, bBigEndian);
    for (uint32_t i = 0; i < count; ++i) {
        for (int side = 0; side < 2; ++side) {
            const std::string& text = side == 0 ? entries[i].first : entries[i].second;
            PutWord(image, (side == 0 ? originals : translations) + 8 * i, static_cast<uint32_t>(text.size()),
                    bBigEndian);
            PutWord(image, (side == 0 ? originals : translations) + 8 * i + 4,
                    static_cast<uint32_t>(image.size()), bBigEndian);
            image += text;
            image += '\0';
        }
    }
    return image;
}

std::string Found(const CMessageCatalog& catalog, const std::string& id)
{
    const std::string* text = catalog.Find(id);
    return text != nullptr ? *text : "<none>";
}

const TEntries kGerman = {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                          {"Install Now", "Jetzt installieren"},
                          {"Quit", "Beenden"},
                          {"Untranslated", ""},
                          {std::string("menu\x04Open"), "\xC3\x96" "ffnen"},
                          {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)}};

TEST(MessageCatalog, ReadsEitherByteOrder)
{
    for (const bool bBigEndian : {false, true}) {
        SCOPED_TRACE(bBigEndian ? "big-endian" : "little-endian");
        CMessageCatalog catalog;
        ASSERT_TRUE(catalog.Parse(MakeCatalog(kGerman, bBigEndian, 1u << 16)));
        EXPECT_EQ(Found(catalog, "Install Now"), "Jetzt installieren");
        EXPECT_EQ(Found(catalog, "Quit"), "Beenden");
        // A context is not part of the id asked for; a plural entry answers
        // with its first form.
        EXPECT_EQ(Found(catalog, "Open"), "\xC3\x96" "ffnen");
        EXPECT_EQ(Found(catalog, "file"), "Datei");
        // Neither the header nor an empty translation is a translation.
        EXPECT_EQ(Found(catalog, ""), "<none>");
        EXPECT_EQ(Found(catalog, "Untranslated"), "<none>");
        EXPECT_EQ(Found(catalog, "Not there"), "<none>");
        EXPECT_EQ(catalog.Size(), 4u);
    }
}

// Each image breaks one promise of the layout; none may be read past its
// end, and none leaves a half-filled catalog behind.
TEST(MessageCatalog, RefusesBrokenImages)
{
    const std::string good = MakeCatalog(kGerman);
    struct TCase {
        const char* what;
        std::string image;
    };
    std::vector<TCase> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"header cut short", good.substr(0, 19)});
    std::string badMagic = good;
    badMagic[0] = 'x';
    cases.push_back({"no magic", badMagic});
    cases.push_back({"unknown major revision", MakeCatalog(kGerman, false, 2u << 16)});
    std::string manyEntries = good;
    PutWord(manyEntries, 8, 0x10000000, false);
    cases.push_back({"more entries than the tables hold", manyEntries});
    std::string tableOutside = good;
    PutWord(tableOutside, 16, 0xFFFFFFF0, false);
    cases.push_back({"translation table outside the image", tableOutside});
    std::string stringOutside = good;
    PutWord(stringOutside, 28 + 8 * 2 + 4, static_cast<uint32_t>(good.size() - 2), false);
    cases.push_back({"string running past the end", stringOutside});
    std::string hugeLength = good;
    PutWord(hugeLength, 28 + 8 * 1, 0xFFFFFFFF, false);
    cases.push_back({"length wrapping around", hugeLength});
    std::string unterminated = good;
    unterminated[unterminated.size() - 1] = 'x';
    cases.push_back({"last string without its zero", unterminated});
    cases.push_back({"strings cut off", good.substr(0, good.size() - 10)});

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMessageCatalog catalog;
        ASSERT_TRUE(catalog.Parse(good));
        EXPECT_FALSE(catalog.Parse(c.image));
        EXPECT_EQ(catalog.Size(), 0u);
        EXPECT_EQ(catalog.Find("Quit"), nullptr);
    }
}

TEST(MessageCatalog, LoadsAFileAndRefusesWhatIsNone)
{
    CTempDir dir;
    const std::string file = dir.File("de.mo");
    ASSERT_TRUE(WriteFileBytes(file, MakeCatalog(kGerman)));
    CMessageCatalog catalog;
    ASSERT_TRUE(catalog.Load(file));
    EXPECT_EQ(Found(catalog, "Quit"), "Beenden");

    EXPECT_FALSE(catalog.Load(dir.File("missing.mo")));
    EXPECT_EQ(catalog.Size(), 0u);
    EXPECT_FALSE(catalog.Load(dir.Path()));  // a folder
    // A file larger than any catalog is not read at all.
    ASSERT_TRUE(WriteFileBytes(file, MakeCatalog(kGerman) + std::string(2u << 20, '\0')));
    EXPECT_FALSE(catalog.Load(file));
}

}  // namespace
