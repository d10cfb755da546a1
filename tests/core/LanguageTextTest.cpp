// Tests of the localised texts: Language.ini rules, the shipped list and
// catalogs, and translation through the selected catalog.
#include <gtest/gtest.h>

#include <locale>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/LanguageText.h"
#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Copies the map into a vector of pairs in key order, so a whole list compares at once and order
// counts, for example "Deutsch" before "English".
Pairs AsPairs(const std::map<std::wstring, std::wstring>& m) { return Pairs(m.begin(), m.end()); }

// Every message id the windows ask for, once each.
const char* const kMessageIds[] = {
    "Install Now",
    "I have read and accept",
    "EULA",
    "and",
    "Privacy Policy",
    "Custom Installation",
    "Language",
    "Installation Path",
    "Agree to participate in Customer Experience Improvement Program",
    "Select the path:",
    "Downloading...",
    "Installing...",
    "Please wait a moment...",
    "Powerful Data Recovery",
    "Easy To Use",
    "Preview Files",
    "Quick Scan",
    "Powerful data recovery software to rescue all lost files from hard drives or removable devices.",
    "Only 3 steps to retrieve your lost or deleted files. Select, scan and recover.",
    "Preview files before recovery to ensure you are selecting the desired files.",
    "Quickly scan and detect any type of file on the selected drive for you to recover.",
    "Download failed",
    "Please check the network connection.",
    "Offline download",
    "Retry",
    "Installation Complete",
    "Recover your valuable data now.",
    "Start Now",
    "Installation failed",
    "Failed to install Vantrel Reclaimix to your computer.",
    "Reinstall",
    "Are you sure you want to reinstall?",
    "You've already installed Vantrel Reclaimix.",
    "Open Program",
    "Quit",
    "Quit Installation",
    "Are you sure you want to quit installation?",
    "Cancel",
    "Close",
    "Quit setup and start Vantrel Reclaimix immediately.",
    "Later",
    "Warning",
    "Are you sure you want to continue?",
    "<f 1><c #7C7C7C>Caution: Avoid installing on the drive with lost files to prevent PERMANENT DATA "
    "LOSS.</c></f>",
    "Yes",
    "No"};

// Writes Language.ini into a temporary folder and loads it into a new text table. LoadLanguageList
// gets the folder with a trailing slash.
class LanguageList : public testing::Test {
protected:
    // Loads `bytes` as Language.ini into a fresh text table.
    CLanguageText& Load(const std::string& bytes)
    {
        EXPECT_TRUE(WriteFileBytes(m_dir.File("Language.ini"), bytes));
        // Replacing the table destroys the previous one, so a reference from an earlier Load is no
        // longer valid.
        m_text = std::make_unique<CLanguageText>();
        m_text->LoadLanguageList(Utf8ToWide(m_dir.Path() + "/"));
        return *m_text;
    }

    CTempDir m_dir;
    std::unique_ptr<CLanguageText> m_text;
};

TEST_F(LanguageList, LayoutRules)
{
    // The cases show these rules: the first line is a header and is skipped, even when it starts
    // with a UTF-8 mark. Lines end only at CRLF, so a lone line feed stays inside the text. An
    // empty line ends the list, and so does a NUL. An unterminated last line is dropped. A display
    // name comes before the first '=', the code comes next, and anything after that is the
    // language name.
    struct Case {
        const char* what;
        std::string bytes;
        Pairs list;   // display name -> code
        Pairs names;  // code -> language name, probed for each listed code and "b"
    } cases[] = {
        {"two lines",
         "[Language]\r\nEnglish=en=english\r\nDeutsch=de=german\r\n",
         {{L"Deutsch", L"de"}, {L"English", L"en"}},
         {{L"de", L"german"}, {L"en", L"english"}}},
        {"no line end at all", "English=en=english", {}, {}},
        {"header only", "English=en=english\r\n", {}, {}},
        {"last line without CRLF", "h\r\nA=a=x\r\nB=b=y", {{L"A", L"a"}}, {{L"a", L"x"}, {L"b", L""}}},
        {"empty line ends the list", "h\r\nA=a\r\n\r\nB=b\r\n", {{L"A", L"a"}}, {{L"a", L""}, {L"b", L""}}},
        {"skipped lines", "h\r\n=a=b\r\nno equals\r\nC=c\r\n", {{L"C", L"c"}}, {{L"c", L""}, {L"b", L""}}},
        {"first display name wins", "h\r\nA=a=x\r\nA=b=y\r\n", {{L"A", L"a"}}, {{L"a", L"x"}, {L"b", L"y"}}},
        {"second '=' first", "h\r\nA==x\r\n", {{L"A", L"=x"}}, {{L"=x", L""}, {L"b", L""}}},
        {"'=' inside the name", "h\r\nA=a=x=y\r\n", {{L"A", L"a"}}, {{L"a", L"x=y"}, {L"b", L""}}},
        {"lone line feed", "h\r\nA=a\nB=b\r\n", {{L"A", L"a\nB"}}, {{L"a\nB", L"b"}, {L"b", L""}}},
        {"BOM falls into the header",
         "\xef\xbb\xbf[Language]\r\nA=a\r\n",
         {{L"A", L"a"}},
         {{L"a", L""}, {L"b", L""}}},
        {"spaces are kept", "h\r\n A = a = x \r\n", {{L" A ", L" a "}}, {{L" a ", L" x "}, {L"b", L""}}},
        {"invalid UTF-8 part", "h\r\n\xff=b=x\r\n", {{L"", L"b"}}, {{L"b", L"x"}}},
        {"NUL ends the text",
         std::string("h\r\nA=a\r\n\0B=b\r\n", 15),
         {{L"A", L"a"}},
         {{L"a", L""}, {L"b", L""}}},
        {"empty file", "", {}, {}},
        {"non-ASCII",
         "h\r\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e=ja=japanese\r\n",
         {{L"\u65e5\u672c\u8a9e", L"ja"}},
         {{L"ja", L"japanese"}, {L"b", L""}}},
    };
    for (const Case& c : cases) {
        // Captured because some cases, such as invalid UTF-8, may write messages.
        testing::internal::CaptureStderr();
        CLanguageText& t = Load(c.bytes);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(AsPairs(t.GetLanguageList()), c.list) << c.what;
        for (const auto& name : c.names) {
            // GetLanguageName takes a UTF-8 code and returns the language name, or an empty string
            // for an unlisted code. Two display names with one code keep both code-to-name pairs,
            // even though only the first display name is listed.
            EXPECT_EQ(t.GetLanguageName(WideToUtf8(name.first)), name.second) << c.what;
        }
    }
}

// Only the first 1023 bytes are read: a line whose "\r\n" ends at byte 1023
// counts, one whose line feed is byte 1024 does not.
TEST_F(LanguageList, LongFileReadsFirst1023Bytes)
{
    for (size_t total : {1023u, 1024u, 5000u}) {
        // The header "h\r\nA=a\r\n" is 8 bytes. The line "B=" plus 1011 'b's plus CRLF is 1015
        // bytes, making 1023 in total.
        const std::string head = "h\r\nA=a\r\n";
        std::string line = "B=" + std::string(1023 - head.size() - 2 - 2, 'b') + "\r\n";
        std::string bytes = head + line;
        ASSERT_EQ(bytes.size(), 1023u);
        if (total > 1023) {
            // Shift the line end one byte past the buffer, then pad.
            bytes = head + "B=" + std::string(1023 - head.size() - 2 - 1, 'b') + "\r\n";
            bytes += std::string(total - bytes.size(), 'z');
        }
        CLanguageText& t = Load(bytes);
        // Only the line that ends inside the first 1023 bytes is listed, along with "A".
        EXPECT_EQ(t.GetLanguageList().size(), total == 1023 ? 2u : 1u) << total;
        EXPECT_EQ(t.GetLanguageList().count(L"A"), 1u) << total;
    }
}

TEST_F(LanguageList, MissingFileLeavesListEmpty)
{
    CLanguageText t;
    // A missing file is not an error; the list stays empty and every name lookup gives "".
    t.LoadLanguageList(Utf8ToWide(m_dir.Path() + "/nowhere/"));
    EXPECT_TRUE(t.GetLanguageList().empty());
    EXPECT_EQ(t.GetLanguageName("en"), L"");
}

TEST_F(LanguageList, ShippedList)
{
    const std::string shipped = ReadFileBytes(std::string(TARNWICK_TEST_SKIN_SOURCE_DIR) + "Language.ini");
    ASSERT_FALSE(shipped.empty());
    // The last line must be terminated, because an unterminated last line would be dropped from
    // the list.
    EXPECT_EQ(shipped.rfind("\r\n"), shipped.size() - 2);  // the last line is terminated
    CLanguageText& t = Load(shipped);
    EXPECT_EQ(t.GetLanguageList().size(), 6u);
    const std::pair<const char*, const wchar_t*> names[] = {{"en", L"english"},  {"de", L"german"},
                                                            {"fr", L"french"},   {"es", L"spanish"},
                                                            {"ja", L"japanese"}, {"zh", L"chinese"}};
    for (const auto& n : names) {
        EXPECT_EQ(t.GetLanguageName(n.first), n.second) << n.first;
    }
    // at throws when "English" is absent, which fails the test.
    EXPECT_EQ(t.GetLanguageList().at(L"English"), L"en");
}

class Translation : public testing::Test {
protected:
    // Each test ends with the classic global locale, so no locale change reaches the next test.
    void TearDown() override { std::locale::global(std::locale::classic()); }
    const std::wstring m_lang = Utf8ToWide(std::string(TARNWICK_TEST_SKIN_DIR) + "lang/");
};

TEST_F(Translation, SelectedCatalogTranslates)
{
    CLanguageText t;
    // With no catalog selected, Translate returns the id unchanged.
    EXPECT_EQ(t.Translate(L"Install Now"), L"Install Now");  // English before any choice

    t.SelectLanguage("de", m_lang);
    EXPECT_EQ(t.Translate(L"Install Now"), L"Jetzt installieren");
    // TranslateUtf8 gives the same lookup for UTF-8 text.
    EXPECT_EQ(t.TranslateUtf8("Quit"), "Beenden");
    // An id missing from the catalog comes back unchanged.
    EXPECT_EQ(t.Translate(L"Not in any catalog"), L"Not in any catalog");

    t.SelectLanguage("", m_lang);  // an empty code keeps the current catalog
    EXPECT_EQ(t.Translate(L"Yes"), L"Ja");

    t.SelectLanguage("zh", m_lang);
    EXPECT_EQ(t.Translate(L"Yes"), L"\u662f");

    t.SelectLanguage("pt", m_lang);  // listed nowhere, no catalog: English
    EXPECT_EQ(t.Translate(L"Yes"), L"Yes");

    // A catalog missing from the given folder drops the earlier German choice and falls back to
    // English.
    t.SelectLanguage("de", Utf8ToWide("/nonexistent-folder/"));
    EXPECT_EQ(t.Translate(L"Yes"), L"Yes");
}

// Every shipped catalog carries every message id. A few words are the same
// in a language as in English.
TEST_F(Translation, ShippedCatalogsAreComplete)
{
    // Pairs whose translation may equal the English id.
    const std::set<std::pair<std::string, std::string>> sameAsEnglish = {{"de", "EULA"}, {"es", "No"}};
    const std::string markupHead = "<f 1><c #7C7C7C>";
    const std::string markupTail = "</c></f>";
    CLanguageText t;
    for (const char* code : {"de", "fr", "es", "ja", "zh"}) {
        t.SelectLanguage(code, m_lang);
        for (const char* id : kMessageIds) {
            const std::string text = t.TranslateUtf8(id);
            // An empty translation would count as missing.
            EXPECT_FALSE(text.empty()) << code << ": " << id;
            if (sameAsEnglish.count({code, id}) == 0) {
                EXPECT_NE(text, id) << code << " lacks: " << id;
            }
        }
        // kMessageIds[43] is the caution text. Each translation must keep the same opening and
        // closing markup around its own words.
        const std::string caution = t.TranslateUtf8(kMessageIds[43]);
        EXPECT_EQ(caution.rfind(markupHead, 0), 0u) << code;
        EXPECT_EQ(caution.substr(caution.size() - markupTail.size()), markupTail) << code;
    }
}

}  // namespace
