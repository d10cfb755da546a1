// Config.ini, Language.ini and the catalogs are read only when no one but
// this user or root could have written them (file and folder); otherwise the
// defaults stay and one line on standard error says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <locale>

#include "core/InstallPublic.h"
#include "core/LanguageText.h"
#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

// Each case sets the folder's and the file's permission bits before loading; an empty stderrPart
// means the file must be read with no message, otherwise the single warning line must contain that
// text.
struct ModeCase {
    const char* what;
    mode_t folderMode;
    mode_t fileMode;
    const char* stderrPart;  // "" when the file is used silently
};

// Only 0755 with 0644 leaves group and others without write permission; 0775 adds group write,
// 0777 adds it for everyone, and 0666 puts it on the file instead of the folder.
const ModeCase kModeCases[] = {
    {"closed folder, own file", 0755, 0644, ""},
    {"folder writable by the group", 0775, 0644, "is writable by group or others (mode 0775)"},
    {"folder writable by all", 0777, 0644, "is writable by group or others (mode 0777)"},
    {"file writable by all", 0755, 0666, "writable by group or others (mode 0666)"},
};

// With an empty part, any output at all fails; otherwise the text must begin with the prefix
// naming the full path (rfind at 0 is a starts-with test), contain the part, and have its first
// line feed as its last character, so it is exactly one line.
void ExpectStderr(const std::string& text, const std::string& file, const char* part)
{
    if (part[0] == '\0') {
        EXPECT_EQ(text, "");
        return;
    }
    EXPECT_EQ(text.rfind("tarnwick: not using " + file + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(part), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
}

TEST(SkinFileTrustTest, ConfigIniOnlyFromAClosedFolder)
{
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string skin = dir.File("skin_anima");
        const std::string config = skin + "/Config.ini";
        // The folder starts at 0700 so the file can be written; the case's modes are applied
        // afterwards, the file's first and then the folder's.
        ASSERT_EQ(mkdir(skin.c_str(), 0700), 0);
        ASSERT_TRUE(WriteFileBytes(config,
                                   "[Config]\r\ninstall_software_defaultexe_name=/planted\r\n"
                                   "license_link_http=https://example.invalid/\r\n"));
        ASSERT_EQ(chmod(config.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(skin.c_str(), c.folderMode), 0);

        CInstallPublic context;
        testing::internal::CaptureStderr();
        // LoadConfig still returns true when the file is refused: the defaults stay, so the values
        // read back are empty strings.
        EXPECT_TRUE(context.LoadConfig(Utf8ToWide(dir.Path() + "/")));
        const std::string err = testing::internal::GetCapturedStderr();
        const bool bUsed = c.stderrPart[0] == '\0';
        EXPECT_EQ(context.GetDefaultExeName(), bUsed ? L"/planted" : L"");
        EXPECT_EQ(context.GetLicenseLink(), bUsed ? L"https://example.invalid/" : L"");
        ExpectStderr(err, config, c.stderrPart);
        // Puts the folder back to owner-only before dir goes out of scope.
        chmod(skin.c_str(), 0700);
    }
}

TEST(SkinFileTrustTest, LanguageListOnlyFromAClosedFolder)
{
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string list = dir.File("Language.ini");
        ASSERT_TRUE(WriteFileBytes(list, "[Language]\r\nDeutsch=de=german\r\n\r\n"));
        ASSERT_EQ(chmod(list.c_str(), c.fileMode), 0);
        // Language.ini sits directly in the temp folder, so this time the temp folder itself gets
        // the case's mode.
        ASSERT_EQ(chmod(dir.Path().c_str(), c.folderMode), 0);

        CLanguageText text;
        testing::internal::CaptureStderr();
        text.LoadLanguageList(Utf8ToWide(dir.Path() + "/"));
        const std::string err = testing::internal::GetCapturedStderr();
        const bool bUsed = c.stderrPart[0] == '\0';
        EXPECT_EQ(text.GetLanguageList().count(L"Deutsch"), bUsed ? 1u : 0u);
        ExpectStderr(err, list, c.stderrPart);
        chmod(dir.Path().c_str(), 0700);
    }
}

// The build's German catalog, copied into folders of different modes.
TEST(SkinFileTrustTest, CatalogOnlyFromAClosedFolder)
{
    // An empty read would make every case look like a refusal, so a missing catalog stops the test
    // here.
    const std::string catalog =
        ReadFileBytes(std::string(TARNWICK_TEST_SKIN_DIR) + "lang/de/LC_MESSAGES/de.mo");
    ASSERT_FALSE(catalog.empty());
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string messages = dir.File("de/LC_MESSAGES");
        // Only LC_MESSAGES, the folder that holds de.mo, takes the case's mode; "de" stays at
        // 0755.
        ASSERT_EQ(mkdir(dir.File("de").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(messages.c_str(), 0700), 0);
        const std::string file = messages + "/de.mo";
        ASSERT_TRUE(WriteFileBytes(file, catalog));
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(messages.c_str(), c.folderMode), 0);

        CLanguageText text;
        testing::internal::CaptureStderr();
        text.SelectLanguage("de", Utf8ToWide(dir.Path() + "/"));
        const std::string err = testing::internal::GetCapturedStderr();
        const bool bUsed = c.stderrPart[0] == '\0';
        // "Ja" appears only when the catalog was loaded; an untranslated key comes back as "Yes".
        EXPECT_EQ(text.Translate(L"Yes"), bUsed ? L"Ja" : L"Yes");
        ExpectStderr(err, file, c.stderrPart);
        // Resets the global C++ locale to classic after each case, so one case's language
        // selection does not carry into the next.
        std::locale::global(std::locale::classic());
    }
}

}  // namespace
