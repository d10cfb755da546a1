// The main window on the headless shell: initial state, agreement and
// experience boxes, the agreement line, languages, the custom-install panel,
// the folder picker, Install Now with its dialogs and its folder warning,
// quitting (also through the system's close), small screens and the caption.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "UiTestSupport.h"
#include "core/InstallPublic.h"
#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "ui/FolderWarning.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialog.h"
#include "ui/NoticeDialog.h"
#include "ui/QuitDialog.h"
#include "ui/WarnDialog.h"
#include "ui/toolkit/headless/HeadlessBackend.h"
#include "ui/toolkit/headless/HeadlessInput.h"
#include "ui/toolkit/headless/HeadlessShell.h"

namespace {

// The nine controls with translated texts; at start each shows a non-empty text equal to its user
// data.
const wchar_t* const kNineTexts[] = {L"InstallNow", L"LicenseTps",       L"LicenseClick",
                                     L"LicenseAnd", L"PrivacyClick",     L"CustomInstall",
                                     L"Language",   L"InstallationPath", L"Experience"};

TEST_F(MainWindowTest, InitialState)
{
    Open();
    const RECT rc = m_pWnd->GetWindowRect();
    EXPECT_EQ(RectWidth(rc), 650);
    EXPECT_EQ(RectHeight(rc), 520);
    // No system caption: dragging comes from the hit test checked in CaptionTest.
    EXPECT_EQ(m_pWnd->GetStyle() & WS_CAPTION, 0u);
    EXPECT_TRUE(Find(L"InstallNow")->IsEnabled());
    EXPECT_TRUE(dynamic_cast<CCheckBoxUI*>(Find(L"chkOption"))->GetCheck());
    EXPECT_TRUE(dynamic_cast<CCheckBoxUI*>(Find(L"chkExperience"))->GetCheck());
    EXPECT_FALSE(Find(L"customHorizeontalLayout")->IsVisible());
    // The programs folder of whoever runs the installer gets the product folder.
    EXPECT_EQ(Find(L"filepathedit")->GetText(), Preset());
    // The preset is stored in the shared context at start, not only shown in the box.
    EXPECT_EQ(Context().GetInstallDir(), Preset());
    for (const wchar_t* name : kNineTexts) {
        ASSERT_NE(Find(name), nullptr) << WideToUtf8(name);
        EXPECT_FALSE(Find(name)->GetText().empty()) << WideToUtf8(name);
        EXPECT_EQ(Find(name)->GetText(), Find(name)->GetUserData()) << WideToUtf8(name);
    }
    EXPECT_EQ(Find(L"InstallNow")->GetText(), L"Install Now");
    // Install Now is the default button, which Enter from a box presses, as the key tests show.
    EXPECT_EQ(m_pWnd->GetPaintManager().GetDefaultButton(), Find(L"InstallNow"));
    auto* shell = dynamic_cast<CHeadlessShell*>(m_pWnd->GetShell());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->GetTitle(), L"Online installation");
    EXPECT_EQ(shell->GetRoundCorner().cx, 8);
    EXPECT_EQ(shell->GetRoundCorner().cy, 8);
    // Only the icon's file name is compared, not its folder.
    EXPECT_EQ(FileNameFromPath(shell->GetIcon()), L"icon.png");
    EXPECT_EQ(Find(L"VerticalLayout_background")->GetBkImage(), L"file='Main.png'");
}

TEST_F(MainWindowTest, InstalledLocationReplacesThePreset)
{
    const std::wstring installed = Path("prog");
    // Recorded before Open, as the window reads the installation when it is created; the recorded
    // folder plus the product folder then replaces the preset in box and context.
    m_env.RecordInstallation(installed);
    Open();
    EXPECT_EQ(Find(L"filepathedit")->GetText(), installed + Sys(L"/Vantrel Reclaimix"));
    EXPECT_EQ(Context().GetInstallDir(), installed + Sys(L"/Vantrel Reclaimix"));
}

TEST_F(MainWindowTest, AgreementBoxEnablesInstallNow)
{
    Open();
    struct {
        int clicks;
        bool enabled;
    } cases[] = {{1, false}, {2, true}, {3, false}, {4, true}};
    // The box starts checked and each click flips it.
    bool checked = true;
    // Carries across cases, so each case only adds the clicks its count still lacks: one for 1,
    // one more for 2, and so on; odd counts leave the box unchecked and Install Now disabled.
    int done = 0;
    for (const auto& c : cases) {
        for (; done < c.clicks; ++done) {
            ASSERT_TRUE(Click(L"chkOption"));
            checked = !checked;
        }
        EXPECT_EQ(Find(L"InstallNow")->IsEnabled(), c.enabled) << c.clicks << " clicks";
        EXPECT_EQ(dynamic_cast<CCheckBoxUI*>(Find(L"chkOption"))->GetCheck(), checked);
    }
}

// The experience box writes straight into the context, each click flipping JoinExperience.
TEST_F(MainWindowTest, ExperienceBoxSetsTheConsent)
{
    Open();
    ASSERT_TRUE(Context().GetJoinExperience());
    ASSERT_TRUE(Click(L"chkExperience"));
    EXPECT_FALSE(Context().GetJoinExperience());
    ASSERT_TRUE(Click(L"chkExperience"));
    EXPECT_TRUE(Context().GetJoinExperience());
}

TEST_F(MainWindowTest, AgreementLineInOneRowAsWideAsItsTexts)
{
    Open();
    CControlUI* tps = Find(L"LicenseTps");
    CControlUI* eula = Find(L"LicenseClick");
    CControlUI* andText = Find(L"LicenseAnd");
    CControlUI* privacy = Find(L"PrivacyClick");
    // Each of the first three texts is its measured width in its font plus 5, so 120 measured
    // gives 125; the last gets no extra 5, and each starts where the one before ends.
    EXPECT_EQ(tps->GetWidth(), TextWidth(6, L"LicenseTps") + 5);
    EXPECT_EQ(eula->GetX(), tps->GetPos().right);
    EXPECT_EQ(eula->GetWidth(), TextWidth(7, L"LicenseClick") + 5);
    EXPECT_EQ(andText->GetX(), eula->GetPos().right);
    EXPECT_EQ(andText->GetWidth(), TextWidth(6, L"LicenseAnd") + 5);
    EXPECT_EQ(privacy->GetX(), andText->GetPos().right);
    EXPECT_EQ(privacy->GetWidth(), TextWidth(7, L"PrivacyClick"));
    for (CControlUI* c : {eula, andText, privacy}) {
        EXPECT_EQ(c->GetY(), tps->GetY());
        EXPECT_EQ(c->GetPos().bottom, tps->GetPos().bottom);
    }
    // The row stays inside the window.
    EXPECT_LT(privacy->GetPos().right, 650 - 20);
}

TEST_F(MainWindowTest, LanguageSwitchTranslatesAllNineAndLaysOutTheLineAgain)
{
    Open();
    const int englishTps = Find(L"LicenseTps")->GetWidth();
    int german = -1;
    // German is found by its user data "de", not by its position in the list.
    for (int i = 0; i < Combo()->GetCount(); ++i)
        if (Combo()->GetItemAt(i)->GetUserData() == L"de") german = i;
    ASSERT_GE(german, 0);
    ASSERT_TRUE(Combo()->SelectItem(german));
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"InstallNow", L"Jetzt installieren"},
        {L"LicenseTps", L"Ich habe gelesen und akzeptiere"},
        {L"LicenseClick", L"EULA"},
        {L"LicenseAnd", L"und"},
        {L"PrivacyClick", L"Datenschutzrichtlinie"},
        {L"CustomInstall", L"Benutzerdefinierte Installation"},
        {L"Language", L"Sprache"},
        {L"InstallationPath", L"Installationspfad"},
        {L"Experience", L"Am Programm zur Verbesserung der Benutzerfreundlichkeit teilnehmen"},
    };
    for (const auto& e : expected) EXPECT_EQ(Find(e.first)->GetText(), e.second) << WideToUtf8(e.first);
    // The window's title is translated with the texts, shown and named alike.
    auto* shell = dynamic_cast<CHeadlessShell*>(m_pWnd->GetShell());
    ASSERT_NE(shell, nullptr);
    // The shell shows the translated title and the accessible name matches it, while GetTitle
    // keeps the title the window was created with.
    EXPECT_EQ(shell->GetTitle(), L"Online-Installation");
    EXPECT_EQ(GetAccessibleTree(*m_pWnd).info.sName, L"Online-Installation");
    EXPECT_EQ(m_pWnd->GetTitle(), L"Online installation");
    EXPECT_EQ(Context().GetLanguage(), L"german");
    // A changed width shows the line was laid out again, not only given new texts.
    EXPECT_NE(Find(L"LicenseTps")->GetWidth(), englishTps);
    EXPECT_EQ(Find(L"LicenseTps")->GetWidth(), TextWidth(6, L"LicenseTps") + 5);
    EXPECT_EQ(Find(L"LicenseClick")->GetX(), Find(L"LicenseTps")->GetPos().right);
    EXPECT_EQ(Find(L"PrivacyClick")->GetX(), Find(L"LicenseAnd")->GetPos().right);
    EXPECT_EQ(Find(L"PrivacyClick")->GetWidth(), TextWidth(7, L"PrivacyClick"));
    // The privacy link follows the language too.
    EXPECT_EQ(Context().GetPrivacyLink(), L"https://www.example.com/de/reclaimix/privacy-policy.html");
}

TEST_F(MainWindowTest, SystemLanguageFirstInTheList)
{
    UseSystemLanguageOrSkip("ja_JP.UTF-8");
    // GTEST_SKIP in a helper only leaves the helper, so the test must stop itself here.
    if (IsSkipped()) return;
    Open();
    EXPECT_EQ(Combo()->GetItemAt(0)->GetText(), L"日本語");
    EXPECT_EQ(Combo()->GetItemAt(0)->GetUserData(), L"ja");
    EXPECT_EQ(Combo()->GetCurSel(), 0);
    EXPECT_EQ(Find(L"InstallNow")->GetText(), L"今すぐインストール");
    EXPECT_EQ(Context().GetLanguage(), L"japanese");
    // Every language once: the layout's English item is not repeated.
    std::set<std::wstring> names;
    for (int i = 0; i < Combo()->GetCount(); ++i) names.insert(Combo()->GetItemAt(i)->GetText());
    // A set of names as large as the list means no name appears twice; six languages in all.
    EXPECT_EQ(names.size(), static_cast<size_t>(Combo()->GetCount()));
    EXPECT_EQ(Combo()->GetCount(), 6);
}

TEST_F(MainWindowTest, SystemLanguageListedAfterEnglishStillComesFirst)
{
    UseSystemLanguageOrSkip("de_DE.UTF-8");
    if (IsSkipped()) return;
    Open();
    EXPECT_EQ(Combo()->GetItemAt(0)->GetUserData(), L"de");
    // German comes first though the layout lists it after English, which moves to second.
    EXPECT_EQ(Combo()->GetItemAt(1)->GetUserData(), L"en");
    EXPECT_EQ(Combo()->GetCount(), 6);
}

TEST_F(MainWindowTest, UnknownSystemLanguageKeepsTheLayoutsFirstItem)
{
    UseSystemLanguageOrSkip("pt_BR.UTF-8");
    if (IsSkipped()) return;
    Open();
    // A system language not in the list leaves the layout's first item, English, selected.
    EXPECT_EQ(Combo()->GetItemAt(0)->GetText(), L"English");
    EXPECT_EQ(Combo()->GetCurSel(), 0);
    EXPECT_EQ(Find(L"InstallNow")->GetText(), L"Install Now");
    EXPECT_EQ(Context().GetLanguage(), L"english");
    EXPECT_EQ(Combo()->GetCount(), 6);
}

TEST_F(MainWindowTest, CustomPanelTwiceRestoresHeightAndBackground)
{
    Open();
    CControlUI* background = Find(L"VerticalLayout_background");
    const RECT before = m_pWnd->GetWindowRect();
    ASSERT_TRUE(Click(L"CustomInstall"));
    EXPECT_TRUE(Find(L"customHorizeontalLayout")->IsVisible());
    // The first click shows the panel and grows the window downward by kCustomPanelHeight, keeping
    // width and top, with the larger background; the second click undoes each of these.
    EXPECT_EQ(RectHeight(m_pWnd->GetWindowRect()), 520 + CMainWindow::kCustomPanelHeight);
    EXPECT_EQ(RectWidth(m_pWnd->GetWindowRect()), 650);
    EXPECT_EQ(m_pWnd->GetWindowRect().top, before.top);
    EXPECT_EQ(background->GetBkImage(), L"file='Main_Big.png'");
    ASSERT_TRUE(Click(L"CustomInstall"));
    EXPECT_FALSE(Find(L"customHorizeontalLayout")->IsVisible());
    EXPECT_EQ(RectHeight(m_pWnd->GetWindowRect()), 520);
    EXPECT_EQ(m_pWnd->GetWindowRect().left, before.left);
    EXPECT_EQ(background->GetBkImage(), L"file='Main.png'");
}

// A work area 600 pixels high (a 1024x600 screen) for one test.
class MainWindowSmallScreenTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The work area is shrunk after the base SetUp; TearDown puts back 1024x768 once the
        // window is gone, for the tests that follow.
        CHeadlessBackend::Current()->SetWorkArea(RECT{0, 0, 1024, 600});
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        CHeadlessBackend::Current()->SetWorkArea(RECT{0, 0, 1024, 768});
    }
};

TEST_F(MainWindowSmallScreenTest, CustomPanelStaysOnTheScreen)
{
    Open();
    ASSERT_TRUE(Click(L"CustomInstall"));
    const RECT rc = m_pWnd->GetWindowRect();
    EXPECT_GE(rc.top, 0);
    EXPECT_LE(rc.bottom, 600);
    // The grown window is limited to the work area's 600-pixel height and kept inside it.
    EXPECT_EQ(RectHeight(rc), 600);
    // Every control of the panel lies inside the grown window.
    m_pWnd->GetPaintManager().UpdateLayout();
    for (const wchar_t* name :
         {L"InstallationPath", L"filepathedit", L"filepathbtn", L"Language", L"Languagecombo"}) {
        const RECT& pos = Find(name)->GetPos();
        // Each panel control lies below the first 520 pixels, in the part the window gained, and
        // inside the window's bounds.
        EXPECT_GT(pos.top, 520 - 1) << WideToUtf8(name);
        EXPECT_LE(pos.bottom, RectHeight(rc)) << WideToUtf8(name);
        EXPECT_GE(pos.left, 0) << WideToUtf8(name);
        EXPECT_LE(pos.right, RectWidth(rc)) << WideToUtf8(name);
    }
}

TEST_F(MainWindowTest, FolderPicker)
{
    Open();
    OpenCustomPanel();
    CHeadlessBackend* backend = CHeadlessBackend::Current();
    // The answer ends in a separator; the box gets the folder plus the product folder with no
    // doubled separator.
    backend->SetFolderPickerAnswer(Sys(L"/srv/apps/"));
    ASSERT_TRUE(Click(L"filepathbtn"));
    EXPECT_EQ(backend->GetLastPickerTitle(), L"Select the path:");
    EXPECT_EQ(Find(L"filepathedit")->GetText(), Sys(L"/srv/apps/Vantrel Reclaimix"));
    // Nothing is stored until Install Now.
    EXPECT_EQ(Context().GetInstallDir(), Preset());
    // An empty answer, as from a cancelled picker, leaves the box as it was.
    backend->SetFolderPickerAnswer(L"");
    ASSERT_TRUE(Click(L"filepathbtn"));
    EXPECT_EQ(Find(L"filepathedit")->GetText(), Sys(L"/srv/apps/Vantrel Reclaimix"));
}

TEST_F(MainWindowTest, WarnYesInstallsAndHandsOverResultAndPosition)
{
    Open();
    OpenCustomPanel();
    const std::wstring parent = Path("target");
    // Spaces around the typed folder are trimmed before the product folder is added.
    SetFolder(L"  " + parent + L"  ");
    Context().SetJoinExperience(true);
    const RECT rc = m_pWnd->GetWindowRect();
    // Queued before the click, so it answers the caution that Install Now opens.
    RunSoon([] { ClickInDialog(L"Yesbtn"); });
    ASSERT_TRUE(Click(L"InstallNow"));
    ASSERT_TRUE(ServeUntil([this] { return !Alive(); }));
    // Yes ends the window with result 1, its top-left corner handed over, the folder stored and
    // created, and a quit requested.
    EXPECT_EQ(Context().GetWindowResult(), 1);
    EXPECT_EQ(Context().GetLastWindowPos().x, rc.left);
    EXPECT_EQ(Context().GetLastWindowPos().y, rc.top);
    EXPECT_EQ(Context().GetInstallDir(), parent + Sys(L"/Vantrel Reclaimix"));
    EXPECT_TRUE(PathExists(WideToUtf8(parent + Sys(L"/Vantrel Reclaimix"))));
    EXPECT_TRUE(CWindowWnd::IsQuitRequested());
}

TEST_F(MainWindowTest, WarnNoOrCloseLeavesTheWindowAsItWas)
{
    Open();
    OpenCustomPanel();
    SetFolder(Path("untouched"));
    // Both answers run on the same window: each leaves it open, the preset stored and the typed
    // folder not created.
    for (const wchar_t* button : {L"Nobtn", L"closebtn"}) {
        RunSoon([button] { ClickInDialog(button); });
        ASSERT_TRUE(Click(L"InstallNow"));
        EXPECT_TRUE(Alive()) << WideToUtf8(button);
        EXPECT_EQ(Context().GetInstallDir(), Preset());
        EXPECT_FALSE(PathExists(m_env.m_dir.File("untouched")));
    }
}

TEST_F(MainWindowTest, UnusableFolderOpensThePanelFocusesTheBoxAndStoresNothing)
{
    // A file where the typed path needs a folder.
    ASSERT_TRUE(WriteFileBytes(m_env.m_dir.File("file"), "x"));
    struct {
        std::wstring typed;
        bool panelOpen;
        E_FOLDER_PROBLEM problem;
        const char* why;
    } cases[] = {
        {Path("file/sub"), false, E_FOLDER_PROBLEM::NotAFolder, "a file on the path"},
        {Path("file/sub"), true, E_FOLDER_PROBLEM::NotAFolder, "the panel open already"},
        {Path(std::string(300, 'a')), false, E_FOLDER_PROBLEM::TooLong, "too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case opens its own window and destroys it at the end, clearing the quit request, so
        // cases share no state.
        Open();
        if (c.panelOpen) OpenCustomPanel();
        const std::wstring before = Context().GetInstallDir();
        SetFolder(c.typed);
        // Answers every dialog from here on and keeps the warning's reason text.
        CDialogAnswers answers;
        ASSERT_TRUE(Click(L"InstallNow"));
        // Not asserted: if no warning comes, the reason count below fails instead.
        ServeUntil([&] { return !answers.m_vecReasons.empty(); });
        EXPECT_TRUE(Alive());
        // The warning, with its reason, before any caution.
        EXPECT_EQ(answers.m_nCautions, 0);
        // No caution and no other dialog came, only the folder warning with the reason for its
        // problem.
        EXPECT_EQ(answers.m_nOthers, 0);
        ASSERT_EQ(answers.m_vecReasons.size(), 1u);
        EXPECT_EQ(answers.m_vecReasons[0], FolderProblemText(c.problem));
        // The folder can be corrected at once.
        EXPECT_TRUE(Find(L"customHorizeontalLayout")->IsVisible());
        EXPECT_EQ(RectHeight(m_pWnd->GetWindowRect()), 520 + CMainWindow::kCustomPanelHeight);
        // The panel is opened, the window grown and the edit box focused, with the typed text kept
        // for correction.
        EXPECT_EQ(m_pWnd->GetPaintManager().GetFocus(), Find(L"filepathedit"));
        EXPECT_EQ(Find(L"filepathedit")->GetText(), c.typed);
        // Nothing is stored and the window does not close.
        EXPECT_EQ(Context().GetInstallDir(), before);
        EXPECT_EQ(m_pWnd->GetCloseResult(), 0);
        // The window position stays 0,0 in the context, as nothing was handed over.
        EXPECT_EQ(Context().GetLastWindowPos().x, 0);
        EXPECT_EQ(Context().GetLastWindowPos().y, 0);
        EXPECT_FALSE(CWindowWnd::IsQuitRequested());
        // TearDown only handles the last window, so each case closes its own.
        m_pWnd->DestroyWindow();
        CWindowWnd::ClearQuitRequest();
    }
}

TEST_F(MainWindowTest, InstalledFolderThisUserCannotUseIsWarnedAbout)
{
    // The installation's folder has a file where the product folder belongs.
    const std::string installed = m_env.m_dir.File("installed");
    // A file where the product folder belongs under the recorded installation.
    ASSERT_TRUE(MakeDirectory(installed));
    ASSERT_TRUE(WriteFileBytes(WithSystemSeparators(installed + "/Vantrel Reclaimix"), "x"));
    m_env.RecordInstallation(Widen(installed));
    Open();
    // The reinstall question comes first; after it the folder check finds the file and warns with
    // NotAFolder, leaving the window open.
    RunSoon([] { ClickInDialog(L"Quitbtn"); });  // Reinstall
    CDialogAnswers answers;
    ASSERT_TRUE(Click(L"InstallNow"));
    ServeUntil([&] { return !answers.m_vecReasons.empty(); });
    EXPECT_TRUE(Alive());
    ASSERT_EQ(answers.m_vecReasons.size(), 1u);
    EXPECT_EQ(answers.m_vecReasons[0], FolderProblemText(E_FOLDER_PROBLEM::NotAFolder));
    EXPECT_EQ(m_pWnd->GetCloseResult(), 0);
}

TEST_F(MainWindowTest, InstalledProductAsksReinstallOrOpen)
{
    const std::wstring installed = Path("installed");
    // On the question about the installed product, the close button keeps the window with result
    // 0, Cancel closes it with 0, and Quit, the reinstall, closes it with 1.
    struct {
        const wchar_t* button;
        bool alive;
        int result;
    } cases[] = {{L"closebtn", true, 0}, {L"Cancelbtn", false, 0}, {L"Quitbtn", false, 1}};
    for (const auto& c : cases) {
        m_env.RecordInstallation(installed);
        Open();
        OpenCustomPanel();
        SetFolder(Path("reinstall"));
        RunSoon([&c] { ClickInDialog(c.button); });
        ASSERT_TRUE(Click(L"InstallNow"));
        // Not asserted, as the close-button case keeps the window alive.
        ServeUntil([this] { return !Alive(); });
        EXPECT_EQ(Alive(), c.alive) << WideToUtf8(c.button);
        EXPECT_EQ(Context().GetWindowResult(), c.result) << WideToUtf8(c.button);
        // Only a window still open is destroyed; the quit request is cleared either way.
        if (Alive()) m_pWnd->DestroyWindow();
        CWindowWnd::ClearQuitRequest();
    }
}

TEST_F(MainWindowTest, QuitCancelledThenALaterCloseHandsOverTheResult)
{
    Open();
    // Cancel and the dialog's close button both keep the window, and the later Install Now still
    // ends with result 1.
    for (const wchar_t* button : {L"Cancelbtn", L"closebtn"}) {
        RunSoon([button] { ClickInDialog(button); });
        ASSERT_TRUE(Click(L"closebtn"));
        // A predicate that never holds serves events until ServeUntil gives up, letting the dialog
        // be answered and any close happen.
        ServeUntil([] { return false; });
        EXPECT_TRUE(Alive()) << WideToUtf8(button);
    }
    OpenCustomPanel();
    SetFolder(Path("later"));
    RunSoon([] { ClickInDialog(L"Yesbtn"); });
    ASSERT_TRUE(Click(L"InstallNow"));
    ASSERT_TRUE(ServeUntil([this] { return !Alive(); }));
    EXPECT_EQ(Context().GetWindowResult(), 1);
}

TEST_F(MainWindowTest, QuitConfirmedEndsWithResultZero)
{
    Open();
    // The result is set to 7 first, so a 0 afterwards shows the quit wrote it.
    Context().SetWindowResult(7);
    RunSoon([] { ClickInDialog(L"Quitbtn"); });
    ASSERT_TRUE(Click(L"closebtn"));
    ASSERT_TRUE(ServeUntil([this] { return !Alive(); }));
    EXPECT_EQ(Context().GetWindowResult(), 0);
    EXPECT_TRUE(CWindowWnd::IsQuitRequested());
}

TEST_F(MainWindowTest, SystemCloseAsksTheQuitQuestion)
{
    // A close request from the system opens the quit dialog; only Quit closes the window, with
    // result 0 and a quit requested.
    struct {
        const wchar_t* button;
        bool alive;
    } cases[] = {{L"Cancelbtn", true}, {L"closebtn", true}, {L"Quitbtn", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.button));
        Open();
        Context().SetWindowResult(7);
        bool bAsked = false;
        RunSoon([&] {
            // Recorded when the queued answer runs: the open dialog must be the quit dialog.
            bAsked = dynamic_cast<CQuitDialog*>(FindOpenDialog()) != nullptr;
            ClickInDialog(c.button);
        });
        CHeadlessInput::RequestClose(*m_pWnd);
        ServeUntil([this] { return !Alive(); });
        EXPECT_TRUE(bAsked);
        EXPECT_EQ(Alive(), c.alive);
        if (c.alive) {
            m_pWnd->DestroyWindow();
        } else {
            EXPECT_EQ(Context().GetWindowResult(), 0);
            EXPECT_TRUE(CWindowWnd::IsQuitRequested());
        }
        CWindowWnd::ClearQuitRequest();
    }
}

TEST_F(MainWindowTest, PostedCloseClosesWithoutAsking)
{
    Open();
    Context().SetWindowResult(7);
    CDialogAnswers answers;
    m_pWnd->PostMessage(WM_CLOSE);
    ASSERT_TRUE(ServeUntil([this] { return !Alive(); }));
    // The answers helper counts any dialog besides the caution and the warning, so zero means no
    // question was asked.
    EXPECT_EQ(answers.m_nOthers, 0);
    EXPECT_EQ(Context().GetWindowResult(), 0);
}

TEST_F(MainWindowTest, CaptionTest)
{
    Open();
    const RECT rc = m_pWnd->GetWindowRect();
    // Points are given relative to the window's top-left and sent as screen coordinates.
    auto hit = [&](POINT pt) {
        return m_pWnd->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(rc.left + pt.x, rc.top + pt.y));
    };
    auto centre = [&](const wchar_t* name) {
        const RECT& r = Find(name)->GetPos();
        // The centre of a control from its position inside the window.
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    // Header and empty body answer HTCAPTION, so the window can be dragged there, while the
    // controls answer HTCLIENT and stay clickable.
    EXPECT_EQ(hit(POINT{300, 100}), HTCAPTION);  // the header
    EXPECT_EQ(hit(POINT{300, 420}), HTCAPTION);  // empty body
    for (const wchar_t* name : {L"InstallNow", L"closebtn", L"minbtn", L"LicenseTps", L"LicenseClick",
                                L"chkOption", L"CustomInstall"})
        EXPECT_EQ(hit(centre(name)), HTCLIENT) << WideToUtf8(name);
}

TEST_F(MainWindowTest, MinimiseButton)
{
    Open();
    ASSERT_TRUE(Click(L"minbtn"));
    EXPECT_TRUE(m_pWnd->IsMinimized());
}

TEST_F(MainWindowTest, EscapeDoesNothing)
{
    Open();
    CHeadlessInput::PressKey(*m_pWnd, VK_ESCAPE);
    // Events are served so that a close set off by Escape would have taken place.
    ServeUntil([] { return false; });
    EXPECT_TRUE(Alive());
}

TEST_F(MainWindowTest, TabReachesEveryControl)
{
    Open();
    OpenCustomPanel();
    CPaintManagerUI& pm = m_pWnd->GetPaintManager();
    std::set<std::wstring> reached;
    // Thirty presses go round the eleven listed controls more than once, so each is reached
    // whatever the focus at the start.
    for (int i = 0; i < 30; ++i) {
        CHeadlessInput::PressKey(*m_pWnd, VK_TAB);
        if (pm.GetFocus() != nullptr) reached.insert(pm.GetFocus()->GetName());
    }
    for (const wchar_t* name :
         {L"minbtn", L"closebtn", L"InstallNow", L"chkOption", L"LicenseClick", L"PrivacyClick",
          L"chkExperience", L"CustomInstall", L"filepathedit", L"filepathbtn", L"Languagecombo"})
        EXPECT_EQ(reached.count(name), 1u) << WideToUtf8(name);
}

std::wstring FocusName(CPaintManagerUI& pm)
{
    // "(none)" stands for no focus, so a failure prints a readable name.
    return pm.GetFocus() != nullptr ? pm.GetFocus()->GetName() : L"(none)";
}
// The dialog's kind: its window role (its shown title is translated).
std::wstring RoleOf(CMessageDialog& dialog)
{
    auto* shell = dynamic_cast<CHeadlessShell*>(dialog.GetShell());
    // The headless shell's role, which the tests compare with the dialog's class name.
    return shell != nullptr ? shell->GetRole() : L"";
}

// The window opens with "Install Now" focused: Enter at once asks the caution.
TEST_F(MainWindowTest, OpensWithInstallNowFocusedAndEnterPressesIt)
{
    Open();
    CPaintManagerUI& pm = m_pWnd->GetPaintManager();
    EXPECT_EQ(FocusName(pm), L"InstallNow");
    std::wstring dialog;
    RunSoon([&] {
        // Only the dialog's role is recorded; No closes it without installing.
        if (CMessageDialog* open = FindOpenDialog()) dialog = RoleOf(*open);
        ClickInDialog(L"Nobtn");
    });
    CHeadlessInput::PressKey(*m_pWnd, VK_RETURN);
    EXPECT_EQ(dialog, L"CWarnDialog");
    EXPECT_TRUE(Alive());
}

// Tab and Shift+Tab walk the controls in layout order from "Install Now",
// through the open panel and the window's buttons, and wrap.
TEST_F(MainWindowTest, TabOrderFromInstallNow)
{
    Open();
    OpenCustomPanel();
    CPaintManagerUI& pm = m_pWnd->GetPaintManager();
    // Focus starts on Install Now so the walk has a fixed start.
    pm.SetFocus(Find(L"InstallNow"));
    const std::vector<std::wstring> order = {L"InstallNow",   L"chkOption",     L"LicenseClick",
                                             L"PrivacyClick", L"chkExperience", L"CustomInstall",
                                             L"filepathedit", L"filepathbtn",   L"Languagecombo",
                                             L"minbtn",       L"closebtn",      L"InstallNow"};
    // Eleven Tab presses must follow the listed order and wrap back to Install Now.
    std::vector<std::wstring> forward{FocusName(pm)};
    for (size_t i = 1; i < order.size(); ++i) {
        CHeadlessInput::PressKey(*m_pWnd, VK_TAB);
        forward.push_back(FocusName(pm));
    }
    EXPECT_EQ(forward, order);
    std::vector<std::wstring> backward{FocusName(pm)};
    for (size_t i = 1; i < order.size(); ++i) {
        CHeadlessInput::PressKey(*m_pWnd, VK_TAB, MK_SHIFT);
        // Each Shift+Tab result goes in front, so the backward walk read from the front must give
        // the same order.
        backward.insert(backward.begin(), FocusName(pm));
    }
    EXPECT_EQ(backward, order);
}

// A dialog takes the focus on its own controls; when it closes, the main
// window's focus is where it was, so that the next key goes on from there.
TEST_F(MainWindowTest, DialogsTakeTheFocusAndGiveItBack)
{
    Open();
    CPaintManagerUI& pm = m_pWnd->GetPaintManager();
    struct {
        const wchar_t* from;  // the focused control of the main window
        UINT vk;              // the key that opens the dialog
        const wchar_t* dialog;
        const wchar_t* focusInDialog;
    } cases[] = {
        {L"InstallNow", VK_RETURN, L"CWarnDialog", L"Nobtn"},
        {L"InstallNow", VK_SPACE, L"CWarnDialog", L"Nobtn"},
        {L"closebtn", VK_RETURN, L"CQuitDialog", L"Cancelbtn"},
        {L"closebtn", VK_SPACE, L"CQuitDialog", L"Cancelbtn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.dialog) + " from " + WideToUtf8(c.from));
        // Focus is put on the control whose key opens the dialog.
        pm.SetFocus(Find(c.from));
        ASSERT_EQ(FocusName(pm), c.from);
        std::wstring dialog, focus;
        bool bOwnerKeptItsMark = false;
        RunSoon([&] {
            CMessageDialog* open = FindOpenDialog();
            // With no dialog the recorded texts stay empty and the checks below fail.
            if (open == nullptr) return;
            dialog = RoleOf(*open);
            focus = FocusName(open->GetPaintManager());
            // While the dialog is open, the main window keeps its focused control.
            bOwnerKeptItsMark = pm.GetFocus() == Find(c.from);
            // Escape neither answers nor closes; Enter takes the focused answer.
            CHeadlessInput::PressKey(*open, VK_ESCAPE);
            CHeadlessInput::PressKey(*open, VK_RETURN);
        });
        // Enter and Space on the focused control both open its dialog.
        CHeadlessInput::PressKey(*m_pWnd, c.vk);
        EXPECT_EQ(dialog, c.dialog);
        EXPECT_EQ(focus, c.focusInDialog);
        EXPECT_TRUE(bOwnerKeptItsMark);
        ASSERT_TRUE(Alive());
        EXPECT_EQ(FocusName(pm), c.from);
        // Each case ends with the window result 2.
        EXPECT_EQ(Context().GetWindowResult(), 2);
    }
}

// The language list from the keyboard: Alt+Down or F4 opens it, the arrows
// move the highlight, Enter switches the language, Escape closes the list
// and leaves the window (and the language) as it was.
TEST_F(MainWindowTest, LanguageListByKeyboard)
{
    Open();
    OpenCustomPanel();
    CPaintManagerUI& pm = m_pWnd->GetPaintManager();
    while (pm.GetFocus() != Combo()) CHeadlessInput::PressKey(*m_pWnd, VK_TAB);
    // German is the second item, so one Down reaches it.
    ASSERT_EQ(Combo()->GetItemAt(1)->GetUserData(), L"de");

    // F4 opens the list, Down moves only its highlight, and Escape closes it with English still
    // selected.
    CHeadlessInput::PressKey(*m_pWnd, VK_F4);
    ASSERT_TRUE(Combo()->IsDropDownOpen());
    CHeadlessInput::PressKey(*m_pWnd, VK_DOWN);
    CHeadlessInput::PressKey(*m_pWnd, VK_ESCAPE);
    EXPECT_FALSE(Combo()->IsDropDownOpen());
    EXPECT_TRUE(Alive());
    EXPECT_EQ(Combo()->GetCurSel(), 0);
    EXPECT_EQ(Find(L"InstallNow")->GetText(), L"Install Now");

    // Alt+Down opens the list too.
    CHeadlessInput::PressKey(*m_pWnd, VK_DOWN, MK_ALT);
    ASSERT_TRUE(Combo()->IsDropDownOpen());
    CHeadlessInput::PressKey(*m_pWnd, VK_DOWN);
    EXPECT_EQ(Combo()->GetCurSel(), 0);  // only the highlight moved
    // Enter chooses in the list; it does not press Install Now.
    CHeadlessInput::PressKey(*m_pWnd, VK_RETURN);
    // No dialog opened, so Enter went to the list and not to Install Now.
    EXPECT_EQ(FindOpenDialog(), nullptr);
    EXPECT_FALSE(Combo()->IsDropDownOpen());
    EXPECT_EQ(Combo()->GetCurSel(), 1);
    EXPECT_EQ(Find(L"InstallNow")->GetText(), L"Jetzt installieren");
    // Focus stays on the list after the choice.
    EXPECT_EQ(FocusName(pm), L"Languagecombo");
    // Closed, Up goes back to English at once.
    CHeadlessInput::PressKey(*m_pWnd, VK_UP);
    EXPECT_EQ(Find(L"InstallNow")->GetText(), L"Install Now");
}

TEST_F(MainWindowTest, SpaceTogglesTheFocusedBoxAndEnterPressesInstallNow)
{
    Open();
    CPaintManagerUI& pm = m_pWnd->GetPaintManager();
    while (pm.GetFocus() != Find(L"chkOption")) CHeadlessInput::PressKey(*m_pWnd, VK_TAB);
    // Space flips the focused agreement box, disabling and then re-enabling Install Now.
    CHeadlessInput::PressKey(*m_pWnd, VK_SPACE);
    EXPECT_FALSE(Find(L"InstallNow")->IsEnabled());
    CHeadlessInput::PressKey(*m_pWnd, VK_SPACE);
    EXPECT_TRUE(Find(L"InstallNow")->IsEnabled());
    OpenCustomPanel();
    SetFolder(Path("keys"));
    while (pm.GetFocus() != Find(L"chkExperience")) CHeadlessInput::PressKey(*m_pWnd, VK_TAB);
    RunSoon([] { ClickInDialog(L"Yesbtn"); });
    // Enter from the experience box presses Install Now, the default button; the caution is
    // answered Yes and the window closes with result 1.
    CHeadlessInput::PressKey(*m_pWnd, VK_RETURN);
    ASSERT_TRUE(ServeUntil([this] { return !Alive(); }));
    EXPECT_EQ(Context().GetWindowResult(), 1);
}

}  // namespace
