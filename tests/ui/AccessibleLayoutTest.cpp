// What a screen reader is told about the installer's own windows on the
// headless shell: the main window (with its custom-install panel open) and
// the caution dialog, role and name of every node against a table; every
// dialog's caption (its shown title) and description; the download window's
// pages as named panels. In English and in Japanese through the build's
// catalogs, and the states that matter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SystemFacts.h"
#include "UiTestSupport.h"
#include "core/InstallPublic.h"
#include "core/TextHelpers.h"
#include "flow/DownloadFrame.h"
#include "install/MsgManager.h"
#include "ui/CloseDialog.h"
#include "ui/InstallCheckDialog.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialog.h"
#include "ui/NoticeDialog.h"
#include "ui/QuitDialog.h"
#include "ui/RestartDialog.h"
#include "ui/WarnDialog.h"
#include "ui/toolkit/headless/HeadlessInput.h"
#include "ui/toolkit/headless/HeadlessShell.h"

namespace {

// One row of a flattened tree: how deep the node sits below the window root, its role, and its
// expected name in each language. Expected turns a table of these into the same strings Flatten
// builds from the real tree, so the two compare line by line.
struct TExpected {
    int depth;
    E_ACCROLE role;
    const wchar_t* en;
    const wchar_t* ja;
};

// The main window with its panel open; the language list's items (the
// languages' own names) are checked apart.
const TExpected kMainWindow[] = {
    {0, ACCROLE_WINDOW, L"Online installation", L"オンラインインストール"},
    {1, ACCROLE_PUSHBUTTON, L"Minimize", L"最小化"},
    {1, ACCROLE_PUSHBUTTON, L"Close", L"閉じる"},
    {1, ACCROLE_PUSHBUTTON, L"Install Now", L"今すぐインストール"},
    {1, ACCROLE_CHECKBOX, L"I have read and accept", L"以下を読み、同意します："},
    {1, ACCROLE_LABEL, L"I have read and accept", L"以下を読み、同意します："},
    {1, ACCROLE_LINK, L"EULA", L"使用許諾契約"},
    {1, ACCROLE_LABEL, L"and", L"と"},
    {1, ACCROLE_LINK, L"Privacy Policy", L"プライバシーポリシー"},
    {1, ACCROLE_CHECKBOX, L"Agree to participate in Customer Experience Improvement Program",
     L"カスタマー エクスペリエンス向上プログラムに参加する"},
    {1, ACCROLE_LABEL, L"Agree to participate in Customer Experience Improvement Program",
     L"カスタマー エクスペリエンス向上プログラムに参加する"},
    {1, ACCROLE_PUSHBUTTON, L"Custom Installation", L"カスタムインストール"},
    {1, ACCROLE_LABEL, L"Installation Path", L"インストール先"},
    {1, ACCROLE_TEXTENTRY, L"Installation Path", L"インストール先"},
    {1, ACCROLE_PUSHBUTTON, L"Browse for folder", L"フォルダーを参照"},
    {1, ACCROLE_LABEL, L"Language", L"言語"},
    {1, ACCROLE_COMBOBOX, L"Language", L"言語"},
    {2, ACCROLE_LIST, L"Language", L"言語"},
};

// The caution dialog before installing, shown modal.
const TExpected kWarnDialog[] = {
    {0, ACCROLE_DIALOG, L"Warning", L"警告"},
    {1, ACCROLE_LABEL, L"Warning", L"警告"},
    {1, ACCROLE_PUSHBUTTON, L"Close", L"閉じる"},
    {1, ACCROLE_LABEL, L"Are you sure you want to continue?", L"続行してもよろしいですか？"},
    {1, ACCROLE_LABEL,
     L"Caution: Avoid installing on the drive with lost files to prevent PERMANENT DATA LOSS.",
     L"注意：データの永久的な損失を防ぐため、失われたファイルがあるドライブにはインストールしないでください"
     L"。"},
    {1, ACCROLE_PUSHBUTTON, L"Yes", L"はい"},
    {1, ACCROLE_PUSHBUTTON, L"No", L"いいえ"},
};

// The dialogs that kDialogs covers. A new dialog needs an enumerator here, a case in MakeDialog
// and a row in kDialogs.
enum class E_DIALOG { Warn, Quit, Close, InstallCheck, Restart, Notice };

// Builds a new dialog of the given kind, owned by the caller, with no window yet. Only the Notice
// dialog takes its texts as arguments: its heading and its two lines, joined by a space, are the
// English description that its kDialogs row expects.
std::unique_ptr<CMessageDialog> MakeDialog(E_DIALOG kind)
{
    switch (kind) {
        case E_DIALOG::Warn:
            return std::make_unique<CWarnDialog>();
        case E_DIALOG::Quit:
            return std::make_unique<CQuitDialog>();
        case E_DIALOG::Close:
            return std::make_unique<CCloseDialog>();
        case E_DIALOG::InstallCheck:
            return std::make_unique<CInstallCheckDialog>();
        case E_DIALOG::Restart:
            return std::make_unique<CRestartDialog>();
        case E_DIALOG::Notice:
            return std::make_unique<CNoticeDialog>(
                L"Warning", L"This folder cannot be used.",
                L"You are not allowed to create or change this folder. Choose another folder.");
    }
    // Reached only when kind holds a value that none of the six cases names.
    return nullptr;
}

// Every dialog: created with the title its caller gives (its identity in the
// code), shown by its caption, found by its role, described by its question
// and body text (markup resolved).
struct TDialogExpected {
    // Picks the concrete class through MakeDialog.
    E_DIALOG kind;
    // The title passed to CreateDialogWindow. GetTitle must still return it after the dialog has
    // been shown and closed, in both languages.
    const wchar_t* createTitle;
    // What the shell reports as the window's role. The Close row shows why this is kept apart from
    // createTitle: it is created as CCloseDialog but its role is CloseDialog.
    const wchar_t* role;
    // Width and height passed to CreateDialogWindow.
    int cx;
    int cy;
    // Expected accessible name, which is also the caption the shell shows.
    const wchar_t* en;
    // Expected accessible description: the question and the body text joined by one space.
    const wchar_t* enDesc;
    const wchar_t* ja;
    const wchar_t* jaDesc;
};
// One row per E_DIALOG value. InstallCheck is sized 650 by 520 like the main window, Restart and
// Notice 454 by 262, and the others 454 by 242.
const TDialogExpected kDialogs[] = {
    {E_DIALOG::Warn, L"CWarnDialog", L"CWarnDialog", 454, 242, L"Warning",
     L"Are you sure you want to continue? Caution: Avoid installing on the drive with lost files to prevent "
     L"PERMANENT DATA LOSS.",
     L"警告",
     L"続行してもよろしいですか？ "
     L"注意：データの永久的な損失を防ぐため、失われたファイルがあるドライブにはインストールしないでください"
     L"。"},
    {E_DIALOG::Quit, L"CQuitDialog", L"CQuitDialog", 454, 242, L"Quit Installation",
     L"Are you sure you want to quit installation?", L"インストールの終了",
     L"インストールを終了してもよろしいですか？"},
    {E_DIALOG::Close, L"CCloseDialog", L"CloseDialog", 454, 242, L"Close",
     L"Quit setup and start Vantrel Reclaimix immediately.", L"閉じる",
     L"セットアップを終了して、Vantrel Reclaimix をすぐに起動します。"},
    {E_DIALOG::InstallCheck, L"CInstallCheckDialog", L"CInstallCheckDialog", 650, 520, L"Reinstall",
     L"You've already installed Vantrel Reclaimix. Are you sure you want to reinstall?", L"再インストール",
     L"Vantrel Reclaimix はすでにインストールされています。 再インストールしてもよろしいですか？"},
    {E_DIALOG::Restart, L"CRestartDialog", L"CRestartDialog", 454, 262, L"Restart Computer",
     L"Restart the computer now? The computer will restart at once. Save your work in other programs before "
     L"you continue: unsaved work will be lost.",
     L"コンピューターの再起動",
     L"今すぐコンピューターを再起動しますか? "
     L"コンピューターはすぐに再起動します。"
     L"続行する前に、他のプログラムで作業中のデータを保存してください。"
     L"保存されていないデータは失われます。"},
    {E_DIALOG::Notice, L"CNoticeDialog", L"CNoticeDialog", 454, 262, L"Warning",
     L"This folder cannot be used. You are not allowed to create or change this folder. Choose another "
     L"folder.",
     L"警告",
     L"このフォルダーは使用できません。 "
     L"このフォルダーを作成または変更する権限がありません。別のフォルダーを選択してください。"},
};

// The download window's pages: the panels a screen reader finds on each, as
// "name | description", depth first. The page that just appeared is a panel
// named by its title and described by its text; the download page is named
// by its status line.
struct TPageExpected {
    // Trace label, and the key that the loop in DownloadWindowPagesAreNamedPanels switches on.
    // "download" matches no branch there, so its row checks the page the frame shows right after
    // it is created.
    const char* page;
    // One "name | description" string per panel, in depth-first order. An empty description leaves
    // a trailing "| ".
    std::vector<const wchar_t*> en;
    std::vector<const wchar_t*> ja;
};
// Order matters: the rows run in sequence on a single frame, and each step moves on from the page
// the previous step left. The two progress pages expect two panels each, the end pages one.
const TPageExpected kDownloadPages[] = {
    {"download",
     {L"Product highlights | ", L"Downloading... | "},
     {L"製品の特長 | ", L"ダウンロード中... | "}},
    {"installing",
     {L"Product highlights | ", L"Installing... | "},
     {L"製品の特長 | ", L"インストール中... | "}},
    {"offline",
     {L"Download failed | Please check the network connection."},
     {L"ダウンロードに失敗しました | ネットワーク接続を確認してください。"}},
    {"finished",
     {L"Installation Complete | Recover your valuable data now."},
     {L"インストールが完了しました | 今すぐ大切なデータを復元しましょう。"}},
    {"error",
     {L"Installation failed | Failed to install Vantrel Reclaimix to your computer."},
     {L"インストールに失敗しました | Vantrel Reclaimix をコンピューターにインストールできませんでした。"}},
};

// Pre-order walk: a panel is added before anything inside it, so an outer panel comes before a
// nested one, matching the order in kDownloadPages. The pointers point into node and stay valid
// only while that tree lives.
void CollectPanels(const _tagAccessibleNode& node, std::vector<const _tagAccessibleNode*>& out)
{
    if (node.info.eRole == ACCROLE_PANEL) out.push_back(&node);
    for (const _tagAccessibleNode& child : node.vecChildren) CollectPanels(child, out);
}

// Formats a node as its depth, the role's name and its quoted UTF-8 name. For example, depth 1 and
// the name Close give "1 ", then the role name, then "\"Close\"". Tables and real trees both pass
// through here, so a mismatch prints as readable lines.
std::string Line(int depth, E_ACCROLE role, const std::wstring& name)
{
    return std::to_string(depth) + " " + WideToUtf8(AccessibleRoleName(role)) + " \"" + WideToUtf8(name) +
           "\"";
}

// Depth-first lines down to maxDepth.
void Flatten(const _tagAccessibleNode& node, int depth, int maxDepth, std::vector<std::string>& out)
{
    // A node deeper than maxDepth is dropped together with its whole subtree. Flattened to depth
    // 2, the main window stops at the language list, and its items are checked on their own.
    if (depth > maxDepth) return;
    // Each parent is written before its children, so a table's row order is the tree's pre-order.
    out.push_back(Line(depth, node.info.eRole, node.info.sName));
    for (const _tagAccessibleNode& child : node.vecChildren) Flatten(child, depth + 1, maxDepth, out);
}

// Taking the array by reference lets N be deduced. Each row gives its Japanese or its English
// name, according to the test parameter.
template <size_t N>
std::vector<std::string> Expected(const TExpected (&table)[N], bool japanese)
{
    std::vector<std::string> out;
    for (const TExpected& e : table) out.push_back(Line(e.depth, e.role, japanese ? e.ja : e.en));
    return out;
}

// Parameterized on the language: false runs in English, true in Japanese, as the instantiation's
// name generator shows.
class AccessibleLayoutTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        m_env.SetEnv("XDG_DATA_HOME", nullptr);
        // False when the locale could not be made the system's. MainWindow then skips; the other
        // tests pick their language through SelectTestLanguage instead.
        m_bSystemLanguage = UseSystemLanguage(m_env, Japanese() ? "ja_JP.UTF-8" : "en_US.UTF-8");
    }
    void TearDown() override
    {
        // Destroys the window only while its handle still maps to the object OpenMainWindow made.
        // Once that window is gone, FromHandle no longer returns m_pWnd and nothing is called.
        // Tests that never open the main window leave both null, so nothing happens.
        if (m_hWnd != nullptr && CWindowWnd::FromHandle(m_hWnd) == m_pWnd) m_pWnd->DestroyWindow();
    }
    bool Japanese() const { return GetParam(); }
    // Creates the main window hidden at 650 by 520, shows it, then serves the loop until the
    // language combo has chosen item 0. An ASSERT failing in here only leaves this helper, so
    // callers must check HasFatalFailure.
    void OpenMainWindow()
    {
        m_pWnd = new CMainWindow();
        m_hWnd = m_pWnd->Create(nullptr, L"Online installation", UI_WNDSTYLE_DIALOG & ~WS_VISIBLE, 0, 0, 0,
                                650, 520);
        ASSERT_NE(m_hWnd, nullptr);
        m_pWnd->ShowWindow(true, true);
        auto* combo = dynamic_cast<CComboUI*>(m_pWnd->GetPaintManager().FindControl(L"Languagecombo"));
        ASSERT_NE(combo, nullptr);
        // Item 0 is what MainWindow later expects to be the test's own language.
        ASSERT_TRUE(ServeUntil([combo] { return combo->GetCurSel() == 0; }));
    }
    // Null when the window's shell is not the headless one, so callers assert on the result or
    // return early.
    CHeadlessShell* Shell(CWindowWnd& wnd) { return dynamic_cast<CHeadlessShell*>(wnd.GetShell()); }

    CUiTest m_env;
    // Whether the main window sees the test's language as the system's.
    bool m_bSystemLanguage = false;
    // Set only by OpenMainWindow and read by TearDown.
    CMainWindow* m_pWnd = nullptr;
    HWND m_hWnd = nullptr;
};

}  // namespace

TEST_P(AccessibleLayoutTest, MainWindow)
{
    // The main window starts in the system's language.
    if (!m_bSystemLanguage) GTEST_SKIP() << "the system language: " << SystemLanguageLimit();
    OpenMainWindow();
    // Stops the test when OpenMainWindow returned early on a fatal failure.
    if (HasFatalFailure()) return;
    CPaintManagerUI& pm = m_pWnd->GetPaintManager();
    // The click shows the custom panel, but not at once. The loop is served until the panel is
    // visible, then layout is forced so that the tree includes the newly shown controls.
    ASSERT_TRUE(CHeadlessInput::ClickControl(pm.FindControl(L"CustomInstall")));
    ASSERT_TRUE(ServeUntil([&pm] { return pm.FindControl(L"customHorizeontalLayout")->IsVisibleInTree(); }));
    pm.UpdateLayout();
    CHeadlessShell* shell = Shell(*m_pWnd);
    ASSERT_NE(shell, nullptr);
    // A snapshot taken now; nodes found later point into this copy.
    const _tagAccessibleNode tree = shell->GetAccessibleTree();
    std::vector<std::string> lines;
    // Depth 2 keeps the combo's list node but drops its items.
    Flatten(tree, 0, 2, lines);
    // On a mismatch, the shell's own dump is printed to show the whole tree.
    EXPECT_EQ(lines, Expected(kMainWindow, Japanese())) << WideToUtf8(shell->DumpAccessibleTree());
    // The window system shows the same caption; the role stays the class name.
    EXPECT_EQ(shell->GetTitle(), tree.info.sName);
    // The role is the window's class name. GetTitle keeps the creation title in both languages,
    // while the shown caption is the translated one.
    EXPECT_EQ(shell->GetRole(), L"MainFrame");
    EXPECT_EQ(m_pWnd->GetTitle(), L"Online installation");

    // Every language is a list item; the chosen one is selected and is the box's text.
    auto* combo = dynamic_cast<CComboUI*>(pm.FindControl(L"Languagecombo"));
    // The combo has exactly one child, the list, whose children are the items. Their count must
    // equal the combo's item count.
    const _tagAccessibleNode* comboNode = FindAccessible(tree, combo);
    ASSERT_NE(comboNode, nullptr);
    ASSERT_EQ(comboNode->vecChildren.size(), 1u);
    const std::vector<_tagAccessibleNode>& items = comboNode->vecChildren[0].vecChildren;
    ASSERT_EQ(static_cast<int>(items.size()), combo->GetCount());
    // The selected item is the test's language, written in its own name.
    EXPECT_EQ(items[0].info.sName, Japanese() ? L"日本語" : L"English");
    EXPECT_NE(items[0].info.uStates & ACCSTATE_SELECTED, 0u);
    EXPECT_EQ(comboNode->info.sText, items[0].info.sName);

    // A node must have every bit in has and none in hasNot; hasNot of 0 makes the second check
    // always pass.
    struct TState {
        const wchar_t* control;
        UINT has;
        UINT hasNot;
    };
    // Install Now is the default button and Close is not. The agreement box starts checked, the
    // path box is editable, and the combo is collapsed.
    const TState states[] = {
        {L"InstallNow", ACCSTATE_ENABLED | ACCSTATE_SHOWING | ACCSTATE_DEFAULT | ACCSTATE_FOCUSABLE, 0},
        {L"closebtn", ACCSTATE_ENABLED | ACCSTATE_SHOWING | ACCSTATE_FOCUSABLE, ACCSTATE_DEFAULT},
        {L"chkOption", ACCSTATE_CHECKABLE | ACCSTATE_CHECKED, 0},
        {L"filepathedit", ACCSTATE_EDITABLE | ACCSTATE_SHOWING, ACCSTATE_READONLY},
        {L"Languagecombo", ACCSTATE_EXPANDABLE | ACCSTATE_SHOWING, ACCSTATE_EXPANDED},
    };
    for (const TState& s : states) {
        const _tagAccessibleNode* node = FindAccessible(tree, pm.FindControl(s.control));
        ASSERT_NE(node, nullptr) << WideToUtf8(s.control);
        EXPECT_EQ(node->info.uStates & s.has, s.has) << WideToUtf8(s.control);
        EXPECT_EQ(node->info.uStates & s.hasNot, 0u) << WideToUtf8(s.control);
    }
    const _tagAccessibleNode* edit = FindAccessible(tree, pm.FindControl(L"filepathedit"));
    EXPECT_EQ(edit->info.sText, pm.FindControl(L"filepathedit")->GetText());

    // Toggling the agreement through the description does what a click does.
    auto* agree = dynamic_cast<CCheckBoxUI*>(pm.FindControl(L"chkOption"));
    // The first toggle unchecks the box, which must disable Install Now. The second toggle
    // restores both, so the window ends as it began.
    ASSERT_TRUE(agree->DoAccessibleAction(ACCACTION_TOGGLE));
    EXPECT_FALSE(agree->GetCheck());
    EXPECT_FALSE(pm.FindControl(L"InstallNow")->IsEnabled());
    EXPECT_TRUE(agree->DoAccessibleAction(ACCACTION_TOGGLE));
    EXPECT_TRUE(pm.FindControl(L"InstallNow")->IsEnabled());
}

TEST_P(AccessibleLayoutTest, CautionDialog)
{
    // Switches the catalogs before the dialog is built, so its texts load in Japanese.
    if (Japanese()) SelectTestLanguage("ja");
    std::wstring dump;
    std::vector<std::string> lines;
    UINT noStates = 0;
    // Queued to run once the modal loop below is serving. It copies the tree into the locals
    // captured by reference and then clicks No, which ends Run.
    RunSoon([&] {
        CMessageDialog* dialog = FindOpenDialog();
        if (dialog == nullptr) return;
        dialog->GetPaintManager().UpdateLayout();
        const _tagAccessibleNode tree = Shell(*dialog)->GetAccessibleTree();
        dump = DumpAccessibleTree(tree);
        // Depth 1: the dialog and its direct children only.
        Flatten(tree, 0, 1, lines);
        if (const _tagAccessibleNode* no =
                FindAccessible(tree, dialog->GetPaintManager().FindControl(L"Nobtn")))
            noStates = no->info.uStates;
        // The window's own states travel with the tree's root.
        if (!(tree.info.uStates & ACCSTATE_MODAL)) lines.push_back("not modal");
        ClickInDialog(L"Nobtn");
    });
    // Blocks in the dialog's modal loop until the queued lambda clicks No. The expectations below
    // read only what the lambda recorded.
    CWarnDialog().Run(nullptr, L"CWarnDialog");
    EXPECT_EQ(lines, Expected(kWarnDialog, Japanese())) << WideToUtf8(dump);
    // No is this dialog's default button.
    EXPECT_NE(noStates & ACCSTATE_DEFAULT, 0u) << WideToUtf8(dump);
}

TEST_P(AccessibleLayoutTest, DialogsShowTheirCaptionAndAreDescribedByTheirQuestion)
{
    if (Japanese()) SelectTestLanguage("ja");
    for (const TDialogExpected& d : kDialogs) {
        SCOPED_TRACE(WideToUtf8(d.role));
        std::unique_ptr<CMessageDialog> dialog = MakeDialog(d.kind);
        // The window exists before ShowModal, so the queued lambda can reach its shell.
        ASSERT_NE(dialog->CreateDialogWindow(nullptr, d.createTitle, d.cx, d.cy), nullptr);
        _tagAccessible info;
        std::wstring dump, shown, role;
        bool bClosed = false;
        // Records name, description, caption and role into the locals, then clicks the close
        // button to end ShowModal.
        RunSoon([&] {
            CHeadlessShell* shell = Shell(*dialog);
            // Without a headless shell nothing is recorded or clicked, so bClosed stays false.
            if (shell == nullptr) return;
            dialog->GetPaintManager().UpdateLayout();
            const _tagAccessibleNode tree = shell->GetAccessibleTree();
            info = tree.info;
            dump = DumpAccessibleTree(tree);
            shown = shell->GetTitle();
            role = shell->GetRole();
            bClosed = ClickInDialog(L"closebtn");
        });
        dialog->ShowModal();
        // Asserts first, because the recorded fields mean nothing unless the lambda ran to the
        // click.
        ASSERT_TRUE(bClosed);
        EXPECT_EQ(info.eRole, ACCROLE_DIALOG) << WideToUtf8(dump);
        EXPECT_EQ(info.sName, Japanese() ? d.ja : d.en) << WideToUtf8(dump);
        EXPECT_EQ(info.sDescription, Japanese() ? d.jaDesc : d.enDesc) << WideToUtf8(dump);
        // The shown caption equals the accessible name, while GetTitle keeps the creation title
        // even after the dialog has closed.
        EXPECT_EQ(shown, info.sName);
        EXPECT_EQ(role, d.role);
        EXPECT_EQ(dialog->GetTitle(), d.createTitle);
    }
}

TEST_P(AccessibleLayoutTest, DownloadWindowPagesAreNamedPanels)
{
    if (Japanese()) SelectTestLanguage("ja");
    CMsgManager hub;
    CInstallPublic context;
    CDownloadFrame frame(hub, context);
    ASSERT_NE(frame.Create(nullptr, L"Online Download", UI_WNDSTYLE_DIALOG & ~WS_VISIBLE, 0, 0, 0, 650, 520),
              nullptr);
    // Stops the first-fetch timer, so only the steps below change the page.
    frame.KillTimer(CDownloadFrame::TIMER_FIRST_FETCH);
    frame.ShowWindow(true, true);
    CHeadlessShell* shell = Shell(frame);
    ASSERT_NE(shell, nullptr);
    // The caption is translated; the role stays the class name.
    EXPECT_EQ(shell->GetTitle(), Japanese() ? L"オンラインダウンロード" : L"Online Download");
    EXPECT_EQ(shell->GetRole(), L"DownloadFrame");

    for (const TPageExpected& page : kDownloadPages) {
        SCOPED_TRACE(page.page);
        const std::string name = page.page;
        // The installing page is reached through a progress update with kind 2, 40 percent and the
        // text setup, not through a Show call.
        if (name == "installing") {
            _tagDownloadInfo info;
            info.kind = 2;
            info.percent = 40.0;
            info.text = L"setup";
            frame.UpdateProgress(info);
        } else if (name == "offline") {
            frame.ShowOfflinePage();
        } else if (name == "finished") {
            frame.ShowFinishedPage();
        } else if (name == "error") {
            frame.ShowErrorPage();
        }
        // Layout is forced after each page change, so the tree matches the page now shown.
        frame.GetPaintManager().UpdateLayout();
        const _tagAccessibleNode tree = shell->GetAccessibleTree();
        // The root's name follows the translated caption on every page.
        EXPECT_EQ(tree.info.sName, shell->GetTitle());
        std::vector<const _tagAccessibleNode*> panels;
        CollectPanels(tree, panels);
        std::vector<std::wstring> lines;
        for (const _tagAccessibleNode* panel : panels)
            lines.push_back(panel->info.sName + L" | " + panel->info.sDescription);
        const std::vector<const wchar_t*>& expected = Japanese() ? page.ja : page.en;
        EXPECT_EQ(lines, std::vector<std::wstring>(expected.begin(), expected.end()))
            << WideToUtf8(DumpAccessibleTree(tree));
        // An end page's panel holds its title and its text.
        if (panels.size() == 1 && expected.size() == 1) {
            const _tagAccessibleNode& panel = *panels[0];
            // Asserting the count first keeps the two index reads below in bounds.
            ASSERT_EQ(panel.vecChildren.size(), 2u) << WideToUtf8(DumpAccessibleTree(tree));
            EXPECT_EQ(panel.vecChildren[0].info.eRole, ACCROLE_LABEL);
            EXPECT_EQ(panel.vecChildren[0].info.sName, panel.info.sName);
            EXPECT_EQ(panel.vecChildren[1].info.sName, panel.info.sDescription);
        }
    }
    // The frame is a local, so its window is destroyed here, before the frame goes out of scope.
    frame.DestroyWindow();
}

// Names the instances English and Japanese instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Languages, AccessibleLayoutTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Japanese") : std::string("English");
                         });
