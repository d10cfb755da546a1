// The main window with the desktop of a POSIX system: links opened through
// xdg-open, the installed program started as an executable file, and a folder
// in /proc that the system refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MainWindowFixture.h"
#include "support/WaitUntil.h"
#include "ui/FolderWarning.h"

namespace {

// A stand-in for the desktop's link opener that records its arguments.
class MainWindowLinkTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(m_env.m_dir.File("bin").c_str(), 0700), 0);
        const std::string opener = m_env.m_dir.File("bin/xdg-open");
        ASSERT_TRUE(
            WriteFileBytes(opener, "#!/bin/sh\necho \"$1\" >> \"" + m_env.m_dir.File("opened.txt") + "\"\n"));
        ASSERT_EQ(::chmod(opener.c_str(), 0700), 0);
        m_env.SetEnv("PATH", (m_env.m_dir.File("bin") + ":/usr/bin:/bin").c_str());
    }
    std::string Opened()
    {
        std::string text;
        WaitUntil(
            [&] {
                text = ReadFileBytes(m_env.m_dir.File("opened.txt"));
                return !text.empty() && text.back() == '\n';
            },
            5000);
        ::unlink(m_env.m_dir.File("opened.txt").c_str());
        return text;
    }
};

TEST_F(MainWindowLinkTest, LicenceAndPrivacyLinksOpenThroughTheDesktop)
{
    Open();
    ASSERT_TRUE(Click(L"LicenseClick"));
    EXPECT_EQ(Opened(), "https://www.example.com/reclaimix/license-agreement.html\n");
    ASSERT_TRUE(Click(L"PrivacyClick"));
    EXPECT_EQ(Opened(), "https://www.example.com/reclaimix/privacy-policy.html\n");
    // The privacy link follows the language.
    for (int i = 0; i < Combo()->GetCount(); ++i)
        if (Combo()->GetItemAt(i)->GetUserData() == L"fr") Combo()->SelectItem(i);
    ASSERT_TRUE(Click(L"PrivacyClick"));
    EXPECT_EQ(Opened(), "https://www.example.com/fr/reclaimix/privacy-policy.html\n");
}

TEST_F(MainWindowTest, FolderTheSystemRefusesIsWarnedAboutEvenAfterTheCaution)
{
    // Root passes the check of /proc (its rights cover the mode) and learns
    // only from mkdir; anyone else is warned before the caution.
    Open();
    OpenCustomPanel();
    SetFolder(L"/proc/tarnwick-none");
    CDialogAnswers answers;
    ASSERT_TRUE(Click(L"InstallNow"));
    ServeUntil([&] { return !answers.m_vecReasons.empty(); });
    EXPECT_TRUE(Alive());
    EXPECT_EQ(answers.m_nCautions, ::geteuid() == 0 ? 1 : 0);
    ASSERT_EQ(answers.m_vecReasons.size(), 1u);
    EXPECT_EQ(answers.m_vecReasons[0], FolderProblemText(E_FOLDER_PROBLEM::NotAllowed));
    EXPECT_EQ(Context().GetInstallDir(), Preset());
    EXPECT_EQ(m_pWnd->GetCloseResult(), 0);
}

TEST_F(MainWindowTest, OpenProgramStartsTheInstalledProductInItsFolder)
{
    const std::string installed = m_env.m_dir.File("installed");
    ASSERT_EQ(::mkdir(installed.c_str(), 0700), 0);
    const std::string program = installed + "/Reclaimix.exe";
    ASSERT_TRUE(WriteFileBytes(program, "#!/bin/sh\npwd > \"" + m_env.m_dir.File("started.txt") + "\"\n"));
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    m_env.RecordInstallation(Widen(installed));
    Open();
    RunSoon([] { ClickInDialog(L"Cancelbtn"); });
    ASSERT_TRUE(Click(L"InstallNow"));
    ASSERT_TRUE(ServeUntil([this] { return !Alive(); }));
    EXPECT_EQ(Context().GetWindowResult(), 0);
    EXPECT_TRUE(
        WaitUntil([&] { return ReadFileBytes(m_env.m_dir.File("started.txt")) == installed + "\n"; }, 5000))
        << ReadFileBytes(m_env.m_dir.File("started.txt"));
}

}  // namespace
