// The question dialogs and the one-answer notice on the headless shell:
// answers, close codes, texts and pictures, Escape, default buttons, and
// dragging by the texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "ui/CloseDialog.h"
#include "ui/FolderWarning.h"
#include "ui/InstallCheckDialog.h"
#include "ui/NoticeDialog.h"
#include "ui/QuitDialog.h"
#include "ui/RestartDialog.h"
#include "ui/WarnDialog.h"
#include "ui/toolkit/headless/HeadlessInput.h"
#include "ui/toolkit/headless/HeadlessShell.h"

namespace {

// Picks which of the five question dialogs MakeDialog builds; each value has one row in kDialogs.
enum class E_KIND { Close, Quit, Warn, InstallCheck, Restart };

// Returns a new dialog object with no window yet: callers must call CreateDialogWindow before
// ShowModal, GetPaintManager or any key or click.
std::unique_ptr<CMessageDialog> MakeDialog(E_KIND kind)
{
    switch (kind) {
        case E_KIND::Close:
            return std::make_unique<CCloseDialog>();
        case E_KIND::Quit:
            return std::make_unique<CQuitDialog>();
        case E_KIND::Warn:
            return std::make_unique<CWarnDialog>();
        case E_KIND::InstallCheck:
            return std::make_unique<CInstallCheckDialog>();
        case E_KIND::Restart:
            return std::make_unique<CRestartDialog>();
    }
    // Reached only for a value outside the five enumerators; every caller here dereferences the
    // result without checking it.
    return nullptr;
}

// One row per question dialog: the title passed to CreateDialogWindow, the button that answers 1
// (first) and the one that answers 2 (second), the expected background image of msg_img, and the
// size requested and later read back from GetWindowRect.
struct TDialogCase {
    E_KIND kind;
    const wchar_t* title;
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* image;
    int cx;
    int cy;
};

// Shared by most tests below. Only CInstallCheckDialog uses Sigh.png and the larger 650 by 520
// size, and CRestartDialog is 20 taller than the other three.
const TDialogCase kDialogs[] = {
    {E_KIND::Close, L"CCloseDialog", L"Quitbtn", L"Cancelbtn", L"file='inquiry.png'", 454, 242},
    {E_KIND::Quit, L"CQuitDialog", L"Quitbtn", L"Cancelbtn", L"file='inquiry.png'", 454, 242},
    {E_KIND::Warn, L"CWarnDialog", L"Yesbtn", L"Nobtn", L"file='inquiry.png'", 454, 242},
    {E_KIND::InstallCheck, L"CInstallCheckDialog", L"Quitbtn", L"Cancelbtn", L"file='Sigh.png'", 650, 520},
    {E_KIND::Restart, L"CRestartDialog", L"Restartbtn", L"Cancelbtn", L"file='inquiry.png'", 454, 262},
};

// Context returns a singleton, so the window result it holds outlives each dialog and carries over
// between dialogs; tests set it to a known value before showing a dialog.
class MessageDialogTest : public testing::Test {
protected:
    CUiTest m_env;
    CInstallPublic& Context() { return Singleton<CInstallPublic>::Instance(); }
};

TEST_F(MessageDialogTest, EachButtonStoresItsResultAndCloseCode)
{
    // Each dialog is tried with all three buttons, each on a fresh dialog: closebtn gives 0 and
    // IDCLOSE, the first answer 1 and IDOK, the second answer 2 and IDCANCEL.
    for (const TDialogCase& d : kDialogs) {
        struct {
            const wchar_t* button;
            int result;
            UINT code;
        } answers[] = {{L"closebtn", 0, IDCLOSE}, {d.first, 1, IDOK}, {d.second, 2, IDCANCEL}};
        for (const auto& a : answers) {
            const std::string what = WideToUtf8(d.title) + " " + WideToUtf8(a.button);
            // -1 is none of the three answers, so a result left over from an earlier dialog cannot
            // make the check pass.
            Context().SetWindowResult(-1);
            auto dialog = MakeDialog(d.kind);
            ASSERT_NE(dialog->CreateDialogWindow(nullptr, d.title, d.cx, d.cy), nullptr) << what;
            // The result is there as soon as the modal loop returns.
            bool bClicked = false;
            // The click is queued with RunSoon so it runs inside the modal loop that ShowModal
            // starts; ShowModal returns only once the click has closed the dialog.
            RunSoon([&] { bClicked = ClickInDialog(a.button); });
            const UINT code = dialog->ShowModal();
            EXPECT_TRUE(bClicked) << what;
            EXPECT_EQ(code, a.code) << what;
            EXPECT_EQ(Context().GetWindowResult(), a.result) << what;
            EXPECT_FALSE(dialog->IsWindow()) << what;
        }
    }
}

TEST_F(MessageDialogTest, EscapeNeitherAnswersNorCloses)
{
    for (const TDialogCase& d : kDialogs) {
        auto dialog = MakeDialog(d.kind);
        ASSERT_NE(dialog->CreateDialogWindow(nullptr, d.title, d.cx, d.cy), nullptr);
        Context().SetWindowResult(-1);
        bool bOpenAfterEscape = false;
        int resultAfterEscape = 0;
        // The inspection is queued a second time so it runs after Escape has been handled; it then
        // clicks the second answer, which is why ShowModal returns IDCANCEL and the result ends as
        // 2.
        RunSoon([&] {
            CHeadlessInput::PressKey(*dialog, VK_ESCAPE);
            RunSoon([&] {
                bOpenAfterEscape = dialog->IsWindow();
                resultAfterEscape = Context().GetWindowResult();
                ClickInDialog(d.second);
            });
        });
        EXPECT_EQ(dialog->ShowModal(), static_cast<UINT>(IDCANCEL));
        EXPECT_TRUE(bOpenAfterEscape) << WideToUtf8(d.title);
        EXPECT_EQ(resultAfterEscape, -1) << WideToUtf8(d.title);
        EXPECT_EQ(Context().GetWindowResult(), 2);
    }
}

// A dialog closed by the window system gives no answer: its caller must not
// act on what an earlier dialog left behind.
TEST_F(MessageDialogTest, ClosedByTheWindowSystemLeavesNoEarlierAnswer)
{
    for (const TDialogCase& d : kDialogs) {
        // 2 stands for an earlier Cancel answer; after the window-system close the result must
        // read 0, not this leftover 2.
        Context().SetWindowResult(2);
        auto dialog = MakeDialog(d.kind);
        ASSERT_NE(dialog->CreateDialogWindow(nullptr, d.title, d.cx, d.cy), nullptr);
        // SC_CLOSE arrives as a system command, not through closebtn or any answer button.
        RunSoon([&] { dialog->SendMessage(WM_SYSCOMMAND, SC_CLOSE); });
        dialog->ShowModal();
        EXPECT_EQ(Context().GetWindowResult(), 0) << WideToUtf8(d.title);
    }
}

// Enter answers with the default button: never the answer that cannot be
// taken back (installing past the caution, restarting the computer).
TEST_F(MessageDialogTest, EnterTakesTheCautiousAnswer)
{
    // Only dialogs whose default is the second answer are listed; every one of them is expected to
    // give 2. CCloseDialog and CInstallCheckDialog open focused on their first answer instead.
    const struct {
        E_KIND kind;
        const wchar_t* title;
        int cy;
        int result;
    } cases[] = {{E_KIND::Warn, L"CWarnDialog", 242, 2},
                 {E_KIND::Quit, L"CQuitDialog", 242, 2},
                 {E_KIND::Restart, L"CRestartDialog", 262, 2}};
    for (const auto& c : cases) {
        auto dialog = MakeDialog(c.kind);
        ASSERT_NE(dialog->CreateDialogWindow(nullptr, c.title, 454, c.cy), nullptr);
        RunSoon([&] { CHeadlessInput::PressKey(*dialog, VK_RETURN); });
        dialog->ShowModal();
        EXPECT_EQ(Context().GetWindowResult(), c.result) << WideToUtf8(c.title);
    }
}

// Names the focused control in UTF-8 so it compares with the std::string lists; "(none)" matches
// no button name, so missing focus fails with a readable value.
std::string FocusOf(CMessageDialog& dialog)
{
    CControlUI* focus = dialog.GetPaintManager().GetFocus();
    return focus != nullptr ? WideToUtf8(focus->GetName()) : "(none)";
}

// Builds the notice with fixed texts so it can serve as a factory beside the MakeDialog lambdas.
std::unique_ptr<CMessageDialog> MakeNotice()
{
    return std::make_unique<CNoticeDialog>(L"Warning", L"This folder cannot be used.",
                                           FolderProblemText(E_FOLDER_PROBLEM::ReadOnly));
}

// A dialog opens with its default button focused (the cautious answer), else
// its first answer, and Tab visits its close button and answers in layout
// order, wrapping; Shift+Tab walks back.
TEST_F(MessageDialogTest, OpensWithTheDefaultOrFirstAnswerFocusedAndTabWalksTheButtons)
{
    struct {
        std::function<std::unique_ptr<CMessageDialog>()> make;
        const wchar_t* title;
        int cx;
        int cy;
        // Its length sets how many Tabs are pressed: one fewer than the entries, so the last entry
        // shows the wrap back to the first.
        std::vector<std::string> order;  // focused at first, then after each Tab
    } cases[] = {
        {[] { return MakeDialog(E_KIND::Close); },
         L"CCloseDialog",
         454,
         242,
         {"Quitbtn", "Cancelbtn", "closebtn", "Quitbtn"}},
        {[] { return MakeDialog(E_KIND::Quit); },
         L"CQuitDialog",
         454,
         242,
         {"Cancelbtn", "closebtn", "Quitbtn", "Cancelbtn"}},
        {[] { return MakeDialog(E_KIND::Warn); },
         L"CWarnDialog",
         454,
         242,
         {"Nobtn", "closebtn", "Yesbtn", "Nobtn"}},
        {[] { return MakeDialog(E_KIND::InstallCheck); },
         L"CInstallCheckDialog",
         650,
         520,
         {"Quitbtn", "Cancelbtn", "closebtn", "Quitbtn"}},
        {[] { return MakeDialog(E_KIND::Restart); },
         L"CRestartDialog",
         454,
         262,
         {"Cancelbtn", "closebtn", "Restartbtn", "Cancelbtn"}},
        {MakeNotice,
         L"CNoticeDialog",
         CNoticeDialog::kWidth,
         CNoticeDialog::kHeight,
         {"OKbtn", "closebtn", "OKbtn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.title));
        auto dialog = c.make();
        ASSERT_NE(dialog->CreateDialogWindow(nullptr, c.title, c.cx, c.cy), nullptr);
        std::vector<std::string> forward, backward;
        // For CQuitDialog: Cancelbtn at first, then three Tabs give closebtn, Quitbtn, Cancelbtn,
        // matching the four entries.
        RunSoon([&] {
            forward.push_back(FocusOf(*dialog));
            for (size_t i = 1; i < c.order.size(); ++i) {
                CHeadlessInput::PressKey(*dialog, VK_TAB);
                forward.push_back(FocusOf(*dialog));
            }
            // Shift+Tab starts from the focus the forward walk ended on. Each result goes to the
            // front, so backward reads in forward order. For CQuitDialog, three presses give
            // Quitbtn, closebtn, Cancelbtn, stored as Cancelbtn, closebtn, Quitbtn.
            for (size_t i = 1; i < c.order.size(); ++i) {
                CHeadlessInput::PressKey(*dialog, VK_TAB, MK_SHIFT);
                backward.insert(backward.begin(), FocusOf(*dialog));
            }
            // The starting focus is never produced by a Shift+Tab, so it is appended from order to
            // complete the list; for CQuitDialog this gives Cancelbtn, closebtn, Quitbtn,
            // Cancelbtn.
            backward.push_back(c.order.back());
            // Ends the modal loop so ShowModal returns and the recorded walks can be checked.
            dialog->Close(IDCLOSE);
        });
        dialog->ShowModal();
        EXPECT_EQ(forward, c.order);
        EXPECT_EQ(backward, c.order);
    }
}

// Every button of every dialog is reached with Tab and answers with Space
// and with Enter as a click does.
TEST_F(MessageDialogTest, EveryButtonAnswersFromTheKeyboard)
{
    for (const TDialogCase& d : kDialogs) {
        const struct {
            const wchar_t* button;
            int result;
        } answers[] = {{L"closebtn", 0}, {d.first, 1}, {d.second, 2}};
        for (const auto& a : answers) {
            // Both keys are tried on each button of each dialog, so 5 dialogs by 3 buttons by 2
            // keys make 30 dialogs.
            for (UINT vk : {static_cast<UINT>(VK_SPACE), static_cast<UINT>(VK_RETURN)}) {
                const std::string what =
                    WideToUtf8(d.title) + " " + WideToUtf8(a.button) + " key " + std::to_string(vk);
                Context().SetWindowResult(-1);
                auto dialog = MakeDialog(d.kind);
                ASSERT_NE(dialog->CreateDialogWindow(nullptr, d.title, d.cx, d.cy), nullptr) << what;
                bool bReached = false;
                RunSoon([&] {
                    // Up to four looks with a Tab between them cover a three-button cycle from any
                    // starting focus. The key below is pressed even when the button was never
                    // reached, so the dialog still ends and bReached reports the failure.
                    for (int i = 0; i < 4 && !bReached; ++i) {
                        bReached = FocusOf(*dialog) == WideToUtf8(a.button);
                        if (!bReached) CHeadlessInput::PressKey(*dialog, VK_TAB);
                    }
                    // Enter goes to the focused button, not the default: with focus on Yesbtn in
                    // CWarnDialog it must give 1.
                    CHeadlessInput::PressKey(*dialog, vk);
                });
                dialog->ShowModal();
                EXPECT_TRUE(bReached) << what;
                EXPECT_EQ(Context().GetWindowResult(), a.result) << what;
            }
        }
    }
}

TEST_F(MessageDialogTest, NoticeShowsTheCallersTextsAndAnswersOnlyOk)
{
    struct {
        const wchar_t* button;
        int result;
    } answers[] = {{L"OKbtn", 1}, {L"closebtn", 0}};
    // Run once per button: OKbtn gives 1 and closebtn gives 0; a notice has no second answer.
    for (const auto& a : answers) {
        // The third argument is the body text, checked against Tipstext below.
        CNoticeDialog dialog(L"Warning", L"This folder cannot be used.",
                             FolderProblemText(E_FOLDER_PROBLEM::ReadOnly));
        ASSERT_NE(dialog.CreateDialogWindow(nullptr, L"CNoticeDialog", CNoticeDialog::kWidth,
                                            CNoticeDialog::kHeight),
                  nullptr);
        CPaintManagerUI& pm = dialog.GetPaintManager();
        EXPECT_EQ(pm.FindControl(L"TipTitle")->GetText(), L"Warning");
        EXPECT_EQ(pm.FindControl(L"TipstextTitle")->GetText(), L"This folder cannot be used.");
        EXPECT_EQ(pm.FindControl(L"Tipstext")->GetText(),
                  L"The folder is on a read-only drive. Choose another folder.");
        EXPECT_EQ(pm.FindControl(L"msg_img")->GetBkImage(), L"file='Sigh.png'");
        EXPECT_EQ(pm.FindControl(L"OKbtn")->GetText(), L"OK");
        RunSoon([&] { ClickInDialog(a.button); });
        dialog.ShowModal();
        EXPECT_EQ(Context().GetWindowResult(), a.result) << WideToUtf8(a.button);
    }
    // Enter closes it with OK, its default button.
    CNoticeDialog dialog(L"Installing...", L"Setup is still finishing", L"OK");
    ASSERT_NE(
        dialog.CreateDialogWindow(nullptr, L"CNoticeDialog", CNoticeDialog::kWidth, CNoticeDialog::kHeight),
        nullptr);
    RunSoon([&] { CHeadlessInput::PressKey(dialog, VK_RETURN); });
    dialog.ShowModal();
    // Enter gives the same 1 as clicking OKbtn above.
    EXPECT_EQ(Context().GetWindowResult(), 1);
}

TEST_F(MessageDialogTest, TextsPictureSizeAndIcon)
{
    for (const TDialogCase& d : kDialogs) {
        auto dialog = MakeDialog(d.kind);
        ASSERT_NE(dialog->CreateDialogWindow(nullptr, d.title, d.cx, d.cy), nullptr);
        CPaintManagerUI& pm = dialog->GetPaintManager();
        // The window keeps exactly the size passed to CreateDialogWindow.
        const RECT rc = dialog->GetWindowRect();
        EXPECT_EQ(RectWidth(rc), d.cx);
        EXPECT_EQ(RectHeight(rc), d.cy);
        CControlUI* image = pm.FindControl(L"msg_img");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetBkImage(), d.image);
        // The dialogs have no system caption; dragging comes from the hit test checked in
        // TextsDragTheDialogButtonsDoNot.
        EXPECT_EQ(dialog->GetStyle() & WS_CAPTION, 0u);
        // Every registered control shows its key (English) and has one.
        for (const wchar_t* name : {L"TipTitle", L"TipstextTitle", L"Tipstext", d.first, d.second}) {
            CControlUI* control = pm.FindControl(name);
            // Missing optional controls are skipped here; the two title controls are required just
            // below.
            if (control == nullptr) continue;
            EXPECT_FALSE(control->GetUserData().empty()) << WideToUtf8(name);
            EXPECT_EQ(control->GetText(), control->GetUserData()) << WideToUtf8(name);
        }
        EXPECT_NE(pm.FindControl(L"TipTitle"), nullptr);
        EXPECT_NE(pm.FindControl(L"TipstextTitle"), nullptr);
        // The dialog was never shown modally, so its window is destroyed here.
        dialog->DestroyWindow();
    }
}

TEST_F(MessageDialogTest, TranslatedTexts)
{
    // Both the environment and the test language are switched to German; English is selected again
    // at the end so later tests see the English keys.
    m_env.SetEnv("LANG", "de_DE.UTF-8");
    SelectTestLanguage("de");
    CWarnDialog dialog;
    ASSERT_NE(dialog.CreateDialogWindow(nullptr, L"CWarnDialog", 454, 242), nullptr);
    CPaintManagerUI& pm = dialog.GetPaintManager();
    EXPECT_EQ(pm.FindControl(L"TipTitle")->GetText(), L"Warnung");
    EXPECT_EQ(pm.FindControl(L"Yesbtn")->GetText(), L"Ja");
    EXPECT_EQ(pm.FindControl(L"Nobtn")->GetText(), L"Nein");
    dialog.DestroyWindow();
    SelectTestLanguage("en");
}

TEST_F(MessageDialogTest, TextsDragTheDialogButtonsDoNot)
{
    for (const TDialogCase& d : kDialogs) {
        auto dialog = MakeDialog(d.kind);
        ASSERT_NE(dialog->CreateDialogWindow(nullptr, d.title, d.cx, d.cy), nullptr);
        // Centering and a layout pass come first so the window rect and control positions used in
        // hit are final.
        dialog->CenterWindow();
        CPaintManagerUI& pm = dialog->GetPaintManager();
        pm.UpdateLayout();
        const RECT rcWnd = dialog->GetWindowRect();
        // Control positions are relative to the window, so the window's left and top are added to
        // give a screen point at the control's centre. With the window at left 100 and a control
        // from 20 to 60, x is 100 + 40 = 140.
        auto hit = [&](const wchar_t* name) {
            const RECT& rc = pm.FindControl(name)->GetPos();
            return dialog->SendMessage(
                WM_NCHITTEST, 0,
                MAKELPARAM(rcWnd.left + (rc.left + rc.right) / 2, rcWnd.top + (rc.top + rc.bottom) / 2));
        };
        // Text and picture report HTCAPTION so a press on them moves the window; buttons report
        // HTCLIENT so they still receive clicks.
        EXPECT_EQ(hit(L"TipTitle"), HTCAPTION) << WideToUtf8(d.title);
        EXPECT_EQ(hit(L"TipstextTitle"), HTCAPTION) << WideToUtf8(d.title);
        EXPECT_EQ(hit(L"msg_img"), HTCAPTION) << WideToUtf8(d.title);
        EXPECT_EQ(hit(d.first), HTCLIENT) << WideToUtf8(d.title);
        EXPECT_EQ(hit(d.second), HTCLIENT) << WideToUtf8(d.title);
        EXPECT_EQ(hit(L"closebtn"), HTCLIENT) << WideToUtf8(d.title);
        // A real press on the title starts a move; one on a button does not.
        auto* shell = dynamic_cast<CHeadlessShell*>(dialog->GetShell());
        ASSERT_NE(shell, nullptr);
        const RECT& rcTitle = pm.FindControl(L"TipTitle")->GetPos();
        // Click takes a point relative to the window, unlike the screen point built in hit, so no
        // window offset is added.
        CHeadlessInput::Click(*dialog, POINT{rcTitle.left + 5, (rcTitle.top + rcTitle.bottom) / 2});
        // One press on the title must have started exactly one move.
        EXPECT_EQ(shell->GetMoveDragCount(), 1);
        dialog->DestroyWindow();
    }
}

}  // namespace
