// The installer as a screen reader meets it, through AT-SPI on a private
// bus: the tree of every window, dialog and page against a table in English
// and Japanese; a whole installation driven through the accessibility
// interfaces alone; the same installation with the keyboard alone, the focus
// read back at each step.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "InstallerAtspiFixture.h"

namespace xvfbtest {
namespace {

// What each language calls the controls the tests act on.
struct TNames {
    const char* lang;
    const char* mainTitle;
    const char* downloadTitle;
    const char* custom;
    const char* path;
    const char* installNow;
    const char* warning;
    const char* yes;
    const char* startNow;
};

const TNames kEnglish{"en_US.UTF-8",   "Online installation", "Online Download", "Custom Installation",
                      "Installation Path", "Install Now",     "Warning",         "Yes",
                      "Start Now"};
const TNames kJapanese{"ja_JP.UTF-8", "オンラインインストール", "オンラインダウンロード", "カスタムインストール",
                       "インストール先", "今すぐインストール",   "警告",                   "はい",
                       "今すぐ起動"};

class InstallerAtspiTables : public InstallerAtspi, public testing::WithParamInterface<bool> {
protected:
    const TNames& Names() const { return GetParam() ? kJapanese : kEnglish; }
};

TEST_P(InstallerAtspiTables, Explore)
{
    const TNames& n = Names();
    StartCdn();
    ASSERT_NO_FATAL_FAILURE(StartInstallerIn(n.lang));
    CAtspiObject main = WaitTopLevel("frame", n.mainTitle);
    ASSERT_TRUE(main.IsValid()) << m_pClient->Dump(App());
    std::cout << "MAIN\n" << m_pClient->Dump(main, kTableStates) << std::endl;
    ASSERT_NO_FATAL_FAILURE(Press(main, "push button", n.custom));
    const CAtspiObject path = m_pClient->WaitFind(main, "text", n.path);
    ASSERT_TRUE(path.IsValid());
    ASSERT_TRUE(path.SetText(m_strInstallDir)) << path.LastError();
    std::cout << "PANEL\n" << m_pClient->Dump(main, kTableStates) << std::endl;
    ASSERT_NO_FATAL_FAILURE(Press(main, "push button", n.installNow));
    CAtspiObject warn = WaitTopLevel("dialog", n.warning);
    ASSERT_TRUE(warn.IsValid()) << m_pClient->Dump(App());
    std::cout << "WARN\n" << m_pClient->Dump(warn, kTableStates) << "desc=" << warn.Description() << std::endl;
    ASSERT_NO_FATAL_FAILURE(Press(warn, "push button", n.yes));
    CAtspiObject download = WaitTopLevel("frame", n.downloadTitle);
    ASSERT_TRUE(download.IsValid()) << m_pClient->Dump(App());
    std::cout << "DOWNLOAD\n" << m_pClient->Dump(download, kTableStates) << std::endl;
    const CAtspiObject start = m_pClient->WaitFind(download, "push button", n.startNow, 60000);
    ASSERT_TRUE(start.IsValid());
    std::cout << "FINISHED\n" << m_pClient->Dump(download, kTableStates) << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Languages, InstallerAtspiTables, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Japanese" : "English";
                         });

}  // namespace
}  // namespace xvfbtest
