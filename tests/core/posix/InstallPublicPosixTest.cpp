// What the install context takes from a Linux system: the Downloads folder
// under $HOME, the temp folder from $TMPDIR, the language of the locale, and
// the emulated registry's hive files with an expandable string in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/InstallPublic.h"
#include "core/LanguageText.h"
#include "core/TextHelpers.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

TEST(InstallPublic, DownloadsAndTempFolders)
{
    CTempDir home;
    {
        CScopedEnv env("HOME", (home.Path() + "/").c_str());
        CInstallPublic c;
        const std::wstring downloads = c.GetDownloadsFolder();
        EXPECT_EQ(downloads, Utf8ToWide(home.Path() + "/Downloads/"));
        EXPECT_TRUE(std::filesystem::is_directory(home.Path() + "/Downloads"));
        EXPECT_EQ(c.GetDownloadsFolder(), downloads);  // an existing folder is fine
    }
    CTempDir temp;
    CScopedEnv env("TMPDIR", temp.Path().c_str());
    CInstallPublic c;
    const std::wstring first = c.GetTempFolder();
    EXPECT_EQ(first, Utf8ToWide(temp.Path() + "/"));
    CScopedEnv moved("TMPDIR", home.Path().c_str());
    EXPECT_EQ(c.GetTempFolder(), first);  // computed once per context
}

TEST(LanguageText, UserLanguageCodeFollowsTheLocale)
{
    {
        CScopedEnv french("LC_ALL", "fr_FR.UTF-8");
        EXPECT_EQ(CLanguageText().GetUserLanguageCode(), "fr");
    }
    CScopedEnv plain("LC_ALL", "C");
    EXPECT_EQ(CLanguageText().GetUserLanguageCode(), "");
}

class InstallPublicHives : public testing::Test {
protected:
    void SetUp() override { platform::CRegistryStore::SetFolder(Utf8ToWide(m_hives.Path())); }
    void TearDown() override { platform::CRegistryStore::SetFolder(L""); }
    CTempDir m_hives;
};

// The lookup takes the value whatever its type: an InstallLocation written
// as an expandable string (REG_EXPAND_SZ) counts like a plain one.
TEST_F(InstallPublicHives, ExpandableInstalledLocation)
{
    platform::_tagSystemInfo info;
    CInstallPublic().QueryNativeSystemInfo(&info);
    if (info.wProcessorArchitecture != platform::PROCESSOR_ARCHITECTURE_AMD64) {
        GTEST_SKIP() << "the 64-bit view is read on a 64-bit x86 machine";
    }
    ASSERT_TRUE(WriteFileBytes(m_hives.File("system.reg"),
                               "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                               "Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1]\n"
                               "\"InstallLocation\"=hex(2):2f,00,6f,00,70,00,74,00,2f,00,\\\n"
                               "  52,00,00,00\n"));
    CInstallPublic c;
    EXPECT_EQ(c.ReadInstalledLocation(), L"/opt/R");
    EXPECT_TRUE(c.FindInstalledLocation());
    EXPECT_EQ(c.GetInstallDir(), L"/opt/R");
}

}  // namespace
