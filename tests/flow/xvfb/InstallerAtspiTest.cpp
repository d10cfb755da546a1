// The installer as a screen reader meets it, through AT-SPI on a private
// bus: the tree of every window, dialog and page against a table in English
// and Japanese; a whole installation driven through the accessibility
// interfaces alone; the same installation with the keyboard alone, the focus
// read back at each step.
#include <gtest/gtest.h>

#include <regex>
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

const TNames kEnglish{"en_US.UTF-8",       "Online installation", "Online Download", "Custom Installation",
                      "Installation Path", "Install Now",         "Warning",         "Yes",
                      "Start Now"};
const TNames kJapanese{"ja_JP.UTF-8",
                       "オンラインインストール",
                       "オンラインダウンロード",
                       "カスタムインストール",
                       "インストール先",
                       "今すぐインストール",
                       "警告",
                       "はい",
                       "今すぐ起動"};

// The tables: "depth role "name" [states]" per node, states limited to
// kTableStates. Live figures of the download page (time, speed, percent)
// read as <time>, <speed> and <percent>; the slides' texts change on their
// own and are left out.
const char kMainEn[] = R"(0 frame "Online installation" [enabled]
1 push button "Minimize" [enabled]
1 push button "Close" [enabled]
1 push button "Install Now" [enabled focused is-default]
1 check box "I have read and accept" [checked enabled]
1 label "I have read and accept" [enabled]
1 link "EULA" [enabled]
1 label "and" [enabled]
1 link "Privacy Policy" [enabled]
1 check box "Agree to participate in Customer Experience Improvement Program" [checked enabled]
1 label "Agree to participate in Customer Experience Improvement Program" [enabled]
1 push button "Custom Installation" [enabled]
1 label "Installation Path" [enabled]
1 entry "Installation Path" [editable enabled]
1 push button "Browse for folder" [enabled]
1 label "Language" [enabled]
1 combo box "Language" [collapsed enabled]
2 list box "Language" [enabled]
3 list item "English" [enabled]
3 list item "Deutsch" [enabled]
3 list item "Español" [enabled]
3 list item "Français" [enabled]
3 list item "日本語" [enabled]
3 list item "简体中文" [enabled]
)";
const char kMainJa[] = R"(0 frame "オンラインインストール" [enabled]
1 push button "最小化" [enabled]
1 push button "閉じる" [enabled]
1 push button "今すぐインストール" [enabled focused is-default]
1 check box "以下を読み、同意します：" [checked enabled]
1 label "以下を読み、同意します：" [enabled]
1 link "使用許諾契約" [enabled]
1 label "と" [enabled]
1 link "プライバシーポリシー" [enabled]
1 check box "カスタマー エクスペリエンス向上プログラムに参加する" [checked enabled]
1 label "カスタマー エクスペリエンス向上プログラムに参加する" [enabled]
1 push button "カスタムインストール" [enabled]
1 label "インストール先" [enabled]
1 entry "インストール先" [editable enabled]
1 push button "フォルダーを参照" [enabled]
1 label "言語" [enabled]
1 combo box "言語" [collapsed enabled]
2 list box "言語" [enabled]
3 list item "日本語" [enabled]
3 list item "English" [enabled]
3 list item "Deutsch" [enabled]
3 list item "Español" [enabled]
3 list item "Français" [enabled]
3 list item "简体中文" [enabled]
)";
// The caution opens on its cautious answer, the default button.
const char kWarnEn[] = R"(0 dialog "Warning" [enabled modal]
1 label "Warning" [enabled]
1 push button "Close" [enabled]
1 label "Are you sure you want to continue?" [enabled]
1 label "Caution: Avoid installing on the drive with lost files to prevent PERMANENT DATA LOSS." [enabled]
1 push button "Yes" [enabled]
1 push button "No" [enabled focused is-default]
)";
const char kWarnJa[] = R"(0 dialog "警告" [enabled modal]
1 label "警告" [enabled]
1 push button "閉じる" [enabled]
1 label "続行してもよろしいですか？" [enabled]
1 label "注意：データの永久的な損失を防ぐため、失われたファイルがあるドライブにはインストールしないでください。" [enabled]
1 push button "はい" [enabled]
1 push button "いいえ" [enabled focused is-default]
)";
const char kWarnDescEn[] =
    "Are you sure you want to continue? Caution: Avoid installing on the drive with lost files to prevent "
    "PERMANENT DATA LOSS.";
const char kWarnDescJa[] =
    "続行してもよろしいですか？ "
    "注意：データの永久的な損失を防ぐため、失われたファイルがあるドライブにはインストールしないでください。";
const char kDownloadEn[] = R"(0 frame "Online Download" [enabled]
1 panel "Product highlights" [enabled]
1 panel "Downloading..." [enabled]
2 label "Downloading..." [enabled]
2 progress bar "Download progress" [enabled]
2 label "<time>" [enabled]
2 label "<speed>" [enabled]
2 label "<percent>" [enabled]
1 push button "Minimize" [enabled]
1 push button "Close" [enabled]
)";
const char kDownloadJa[] = R"(0 frame "オンラインダウンロード" [enabled]
1 panel "製品の特長" [enabled]
1 panel "ダウンロード中..." [enabled]
2 label "ダウンロード中..." [enabled]
2 progress bar "ダウンロードの進行状況" [enabled]
2 label "<time>" [enabled]
2 label "<speed>" [enabled]
2 label "<percent>" [enabled]
1 push button "最小化" [enabled]
1 push button "閉じる" [enabled]
)";
// The end pages: the page with its title and text, its buttons (the main
// one focused), and the notification that said the page when it came.
const char kFinishedEn[] = R"(0 frame "Online Download" [enabled]
1 panel "Installation Complete" [enabled]
2 label "Installation Complete" [enabled]
2 label "Recover your valuable data now." [enabled]
1 push button "Start Now" [enabled focused is-default]
1 push button "Close" [enabled]
1 notification "Installation Complete Recover your valuable data now." []
)";
const char kFinishedJa[] = R"(0 frame "オンラインダウンロード" [enabled]
1 panel "インストールが完了しました" [enabled]
2 label "インストールが完了しました" [enabled]
2 label "今すぐ大切なデータを復元しましょう。" [enabled]
1 push button "今すぐ起動" [enabled focused is-default]
1 push button "閉じる" [enabled]
1 notification "インストールが完了しました 今すぐ大切なデータを復元しましょう。" []
)";
// With the CDN down no settings were read: no offline link, Retry alone.
const char kOfflineEn[] = R"(0 frame "Online Download" [enabled]
1 panel "Download failed" [enabled]
2 label "Download failed" [enabled]
2 label "Please check the network connection." [enabled]
1 push button "Retry" [enabled focused is-default]
1 push button "Close" [enabled]
1 notification "Download failed Please check the network connection." []
)";
const char kOfflineJa[] = R"(0 frame "オンラインダウンロード" [enabled]
1 panel "ダウンロードに失敗しました" [enabled]
2 label "ダウンロードに失敗しました" [enabled]
2 label "ネットワーク接続を確認してください。" [enabled]
1 push button "再試行" [enabled focused is-default]
1 push button "閉じる" [enabled]
1 notification "ダウンロードに失敗しました ネットワーク接続を確認してください。" []
)";
const char kFailedEn[] = R"(0 frame "Online Download" [enabled]
1 panel "Installation failed" [enabled]
2 label "Installation failed" [enabled]
2 label "Failed to install Vantrel Reclaimix to your computer." [enabled]
1 push button "Reinstall" [enabled focused is-default]
1 push button "Offline download" [enabled]
1 push button "Close" [enabled]
1 notification "Installation failed Failed to install Vantrel Reclaimix to your computer." []
)";
const char kFailedJa[] = R"(0 frame "オンラインダウンロード" [enabled]
1 panel "インストールに失敗しました" [enabled]
2 label "インストールに失敗しました" [enabled]
2 label "Vantrel Reclaimix をコンピューターにインストールできませんでした。" [enabled]
1 push button "再インストール" [enabled focused is-default]
1 push button "オフラインダウンロード" [enabled]
1 push button "閉じる" [enabled]
1 notification "インストールに失敗しました Vantrel Reclaimix をコンピューターにインストールできませんでした。" []
)";

// The dump with live figures replaced and the slides' texts left out.
std::string Normalised(const std::string& dump)
{
    static const std::regex time(R"re("\d\d:\d\d:\d\d")re");
    static const std::regex speed(R"re("[\d.]+[KMG]?B/s")re");
    static const std::regex percent(R"re("\d+%")re");
    std::string out;
    bool inSlides = false;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("1 ", 0) == 0)
            inSlides = line.find("panel \"Product highlights\"") != std::string::npos ||
                       line.find("panel \"製品の特長\"") != std::string::npos;
        else if (inSlides && line.rfind("0 ", 0) != 0)
            continue;
        line = std::regex_replace(line, time, "\"<time>\"");
        line = std::regex_replace(line, speed, "\"<speed>\"");
        line = std::regex_replace(line, percent, "\"<percent>\"");
        out += line + "\n";
    }
    return out;
}

class InstallerAtspiTables : public InstallerAtspi, public testing::WithParamInterface<bool> {
protected:
    const TNames& Names() const { return GetParam() ? kJapanese : kEnglish; }
    const char* Pick(const char* en, const char* ja) const { return GetParam() ? ja : en; }

    // The window's table once it equals the expected one (a page may still be
    // on its way), else the last one read.
    std::string TableOf(const CAtspiObject& window, const std::string& expected)
    {
        return SettledTable(window, [&](const std::string& t) { return Normalised(t) == expected; });
    }
    void ExpectTable(const CAtspiObject& window, const char* expected, const char* what)
    {
        const std::string table = Normalised(TableOf(window, expected));
        EXPECT_EQ(table, expected) << what
                                   << (table.empty() ? " (window gone: " + window.LastError() + ")\n" +
                                                           m_pClient->Dump(App(), kTableStates)
                                                     : std::string());
    }
    // The main window with its custom panel open and the install folder
    // typed in through the edit box's text; "Install Now"; the caution.
    CAtspiObject OpenCaution(CAtspiObject& main)
    {
        const TNames& n = Names();
        main = WaitTopLevel("frame", n.mainTitle);
        EXPECT_TRUE(main.IsValid()) << m_pClient->Dump(App());
        if (!main.IsValid()) return {};
        Press(main, "push button", n.custom);
        const CAtspiObject path = m_pClient->WaitFind(main, "entry", n.path);
        EXPECT_TRUE(path.IsValid()) << m_pClient->Dump(main);
        if (!path.IsValid() || !path.SetText(m_strInstallDir)) return {};
        Press(main, "push button", n.installNow);
        return WaitTopLevel("dialog", n.warning);
    }
    // Yes in the caution: the download window.
    CAtspiObject AnswerYes(const CAtspiObject& warn)
    {
        Press(warn, "push button", Names().yes);
        return WaitTopLevel("frame", Names().downloadTitle);
    }
};

TEST_P(InstallerAtspiTables, MainWindowCautionDownloadPageAndFinishedPage)
{
    StartCdn();
    ASSERT_NO_FATAL_FAILURE(StartInstallerIn(Names().lang));
    CAtspiObject main;
    const CAtspiObject warn = OpenCaution(main);
    ASSERT_TRUE(warn.IsValid()) << m_pClient->Dump(App());
    ExpectTable(warn, Pick(kWarnEn, kWarnJa), "caution dialog");
    EXPECT_EQ(warn.Description(), Pick(kWarnDescEn, kWarnDescJa));
    // The dialog's owner takes no input meanwhile.
    EXPECT_FALSE(main.HasState("enabled")) << m_pClient->Dump(main, kTableStates);

    const CAtspiObject download = AnswerYes(warn);
    ASSERT_TRUE(download.IsValid()) << m_pClient->Dump(App());
    ExpectTable(download, Pick(kDownloadEn, kDownloadJa), "download page");
    ASSERT_TRUE(m_pClient->WaitFind(download, "push button", Names().startNow, 60000).IsValid())
        << m_pClient->Dump(download);
    ExpectTable(download, Pick(kFinishedEn, kFinishedJa), "finished page");
}

// The main window's own table, with the panel open, before anything else.
TEST_P(InstallerAtspiTables, MainWindowWithItsPanelOpen)
{
    StartCdn();
    ASSERT_NO_FATAL_FAILURE(StartInstallerIn(Names().lang));
    const CAtspiObject main = WaitTopLevel("frame", Names().mainTitle);
    ASSERT_TRUE(main.IsValid()) << m_pClient->Dump(App());
    ASSERT_NO_FATAL_FAILURE(Press(main, "push button", Names().custom));
    ExpectTable(main, Pick(kMainEn, kMainJa), "main window");
}

TEST_P(InstallerAtspiTables, OfflinePage)
{
    StartCdn();
    ASSERT_TRUE(m_cdn.Stop());
    ASSERT_NO_FATAL_FAILURE(StartInstallerIn(Names().lang));
    CAtspiObject main;
    const CAtspiObject warn = OpenCaution(main);
    ASSERT_TRUE(warn.IsValid()) << m_pClient->Dump(App());
    const CAtspiObject download = AnswerYes(warn);
    ASSERT_TRUE(download.IsValid()) << m_pClient->Dump(App());
    ExpectTable(download, Pick(kOfflineEn, kOfflineJa), "offline page");
}

TEST_P(InstallerAtspiTables, FailurePage)
{
    // The package with one byte changed after it was signed.
    std::string bytes = ReadFileBytes(kSignedSetup);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 0x20;
    ASSERT_EQ(::mkdir(m_dir.File("tampered").c_str(), 0700), 0);
    const std::string tampered = m_dir.File("tampered") + "/" + kSetupName;
    WriteFileBytes(tampered, bytes);
    StartCdn({tampered}, "0");
    ASSERT_NO_FATAL_FAILURE(StartInstallerIn(Names().lang));
    CAtspiObject main;
    const CAtspiObject warn = OpenCaution(main);
    ASSERT_TRUE(warn.IsValid()) << m_pClient->Dump(App());
    const CAtspiObject download = AnswerYes(warn);
    ASSERT_TRUE(download.IsValid()) << m_pClient->Dump(App());
    ExpectTable(download, Pick(kFailedEn, kFailedJa), "failure page");
}

// "Install Now" found by role and name and pressed through its action, the
// caution answered by its button's name, the progress read rising, the
// finished page announced, "Start Now" pressed: no coordinate, no click.
TEST_F(InstallerAtspi, WholeInstallationThroughTheAccessibleTreeAlone)
{
    CAtspiEventRecorder events;
    ASSERT_TRUE(events.IsListening()) << events.Error();
    StartCdn({kSignedSetup, kSignedNet}, "128k");
    ASSERT_NO_FATAL_FAILURE(StartInstallerIn(kEnglish.lang));
    const CAtspiObject main = WaitTopLevel("frame", kEnglish.mainTitle);
    ASSERT_TRUE(main.IsValid()) << m_pClient->Dump(App());
    EXPECT_EQ(FocusedName(main), kEnglish.installNow) << m_pClient->Dump(main, kTableStates);
    ASSERT_NO_FATAL_FAILURE(Press(main, "push button", kEnglish.custom));
    const CAtspiObject path = m_pClient->WaitFind(main, "entry", kEnglish.path);
    ASSERT_TRUE(path.SetText(m_strInstallDir)) << path.LastError();
    std::string typed;
    ASSERT_TRUE(path.Text(typed));
    EXPECT_EQ(typed, m_strInstallDir);
    ASSERT_NO_FATAL_FAILURE(Press(main, "push button", kEnglish.installNow));

    const CAtspiObject warn = WaitTopLevel("dialog", kEnglish.warning);
    ASSERT_TRUE(warn.IsValid()) << m_pClient->Dump(App());
    ASSERT_NO_FATAL_FAILURE(Press(warn, "push button", kEnglish.yes));
    const CAtspiObject download = WaitTopLevel("frame", kEnglish.downloadTitle);
    ASSERT_TRUE(download.IsValid()) << m_pClient->Dump(App());

    // The bar's value read while it rises, until the page changes.
    const CAtspiObject progress = m_pClient->WaitFind(download, "progress bar", "Download progress");
    ASSERT_TRUE(progress.IsValid()) << m_pClient->Dump(download);
    std::vector<double> values;
    _tagAtspiValue value;
    ASSERT_TRUE(progress.Value(value)) << progress.LastError();
    EXPECT_EQ(value.dMinimum, 0);
    EXPECT_EQ(value.dMaximum, 100);
    m_pClient->WaitFor(
        [&] {
            if (progress.Value(value) && (values.empty() || value.dCurrent > values.back()))
                values.push_back(value.dCurrent);
            return values.size() >= 3 || progress.IsDefunct();
        },
        60000);
    EXPECT_GE(values.size(), 2u) << "the progress did not rise";
    EXPECT_GT(events.Count("object:property-change:accessible-value", "Download progress"), 0)
        << events.Dump();

    const CAtspiObject page = m_pClient->WaitFind(download, "panel", "Installation Complete", 60000);
    ASSERT_TRUE(page.IsValid()) << m_pClient->Dump(download) << ReadFileBytes(m_dir.File("state.log"));
    // The page said itself when it came, and its main button has the focus.
    EXPECT_TRUE(m_pClient->WaitFor([&] {
        return events.Count("object:state-changed:showing",
                            "Installation Complete Recover your valuable data now.", 1) > 0;
    })) << events.Dump();
    const CAtspiObject start = m_pClient->WaitFind(download, "push button", kEnglish.startNow);
    EXPECT_TRUE(m_pClient->WaitFor([&] { return start.HasState("focused"); })) << m_pClient->Dump(download);
    ASSERT_TRUE(start.DoAction("press")) << start.LastError();

    EXPECT_EQ(WaitExit(), 0);
    const std::string product = m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe";
    ASSERT_TRUE(WaitUntil([&] { return !ReadFileBytes(m_dir.File("product.log")).empty(); }, 10000, 50));
    EXPECT_EQ(ReadFileBytes(m_dir.File("product.log")),
              "started " + product + " in " + m_strInstallDir + "/Vantrel Reclaimix\n");
    ExpectSameAsCdn(kSetupName);
}

// The same installation with keys alone (in Japanese), the focus read back
// through the accessible tree after each key.
TEST_F(InstallerAtspi, WholeInstallationWithTheKeyboardAlone)
{
    const TNames& n = kJapanese;
    StartCdn({kSignedSetup, kSignedNet}, "256k");
    ASSERT_NO_FATAL_FAILURE(StartInstallerIn(n.lang));
    const CAtspiObject main = WaitTopLevel("frame", n.mainTitle);
    ASSERT_TRUE(main.IsValid()) << m_pClient->Dump(App());
    ASSERT_NO_FATAL_FAILURE(FocusWindow("MainFrame"));
    // The window opens with "Install Now" focused.
    EXPECT_TRUE(m_pClient->WaitFor([&] { return FocusedName(main) == n.installNow; }))
        << m_pClient->Dump(main);

    ASSERT_NO_FATAL_FAILURE(TabTo(main, n.custom, "Tab"));
    ASSERT_TRUE(m_pX->Keys({"Return"}));
    ASSERT_TRUE(m_pClient->WaitFind(main, "entry", n.path).IsValid()) << m_pClient->Dump(main);
    ASSERT_NO_FATAL_FAILURE(TabTo(main, n.path, "Tab"));
    ASSERT_TRUE(m_pX->Keys({"ctrl+a"}));
    ASSERT_TRUE(m_pX->Type(m_strInstallDir));
    const CAtspiObject path = m_pClient->Find(main, "entry", n.path);
    std::string typed;
    EXPECT_TRUE(m_pClient->WaitFor([&] { return path.Text(typed) && typed == m_strInstallDir; })) << typed;
    ASSERT_NO_FATAL_FAILURE(TabTo(main, n.installNow, "shift+Tab"));
    ASSERT_TRUE(m_pX->Keys({"Return"}));

    // The caution opens on its cautious answer; Tab to "Yes", Space.
    const CAtspiObject warn = WaitTopLevel("dialog", n.warning);
    ASSERT_TRUE(warn.IsValid()) << m_pClient->Dump(App());
    ASSERT_NO_FATAL_FAILURE(FocusWindow("CWarnDialog"));
    EXPECT_TRUE(m_pClient->WaitFor([&] { return FocusedName(warn) == "いいえ"; })) << m_pClient->Dump(warn);
    ASSERT_NO_FATAL_FAILURE(TabTo(warn, n.yes, "Tab"));
    ASSERT_TRUE(m_pX->Keys({"space"}));

    // The finished page puts the focus on "Start Now"; Enter starts it.
    const CAtspiObject download = WaitTopLevel("frame", n.downloadTitle);
    ASSERT_TRUE(download.IsValid()) << m_pClient->Dump(App());
    ASSERT_NO_FATAL_FAILURE(FocusWindow("DownloadFrame"));
    ASSERT_TRUE(m_pClient->WaitFor([&] { return FocusedName(download) == n.startNow; }, 60000))
        << m_pClient->Dump(download) << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_TRUE(m_pX->Keys({"Return"}));
    EXPECT_EQ(WaitExit(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFileBytes(m_dir.File("product.log")).empty(); }, 10000, 50));
    EXPECT_NE(ReadFileBytes(m_dir.File("product.log")).find("started " + m_strInstallDir), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Languages, InstallerAtspiTables, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Japanese" : "English";
                         });

}  // namespace
}  // namespace xvfbtest
