// Input routed through a headless window to controls: click notifications and
// their order, check boxes, options, combo selections, the edit box, caption
// dragging and focus.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/headless/HeadlessInput.h"
#include "ui/toolkit/headless/HeadlessShell.h"

namespace {

class PaintManagerTest : public CTestWindowFixture {
protected:
    void SetUp() override { OpenWindow(L"all.xml", 100, 50, 300, 200); }
    CHeadlessShell* Shell() { return static_cast<CHeadlessShell*>(m_wnd->GetShell()); }
    void Click(int x, int y) { CHeadlessInput::Click(*m_wnd, POINT{x, y}); }
};

}  // namespace

TEST_F(PaintManagerTest, WindowInitIsSentOnceWhenShown)
{
    CTestWindow wnd(L"dialog.xml");
    ASSERT_NE(wnd.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    EXPECT_TRUE(wnd.m_log.empty());  // not shown yet
    wnd.ShowWindow();
    wnd.ShowWindow(false);
    wnd.ShowWindow();
    EXPECT_EQ(wnd.m_log, (std::vector<std::string>{"windowinit:dlgroot"}));
    wnd.DestroyWindow();
}

TEST_F(PaintManagerTest, ButtonClicksAndCheckBoxOrder)
{
    auto* chk = m_wnd->Find<CCheckBoxUI>(L"chk");
    std::vector<bool> stateAtClick;
    m_wnd->m_onNotify = [&](TNotifyUI& msg) {
        if (msg.pSender == chk && msg.sType == DUI_MSGTYPE_CLICK) stateAtClick.push_back(chk->GetCheck());
    };
    Click(50, 85);   // okbtn (10,70)-(90,100)
    Click(208, 78);  // chk, checked at start
    Click(208, 78);
    Click(20, 50);  // redbox: a plain control, no notification
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"click:okbtn", "click:chk", "selectchanged:chk",
                                                      "click:chk", "selectchanged:chk"}));
    // The click reports the state before it changes.
    EXPECT_EQ(stateAtClick, (std::vector<bool>{true, false}));
    EXPECT_TRUE(chk->GetCheck());

    // Disabled and hidden buttons stay silent; a press that leaves the button is no click.
    m_wnd->m_log.clear();
    auto* ok = m_wnd->Find<CButtonUI>(L"okbtn");
    ok->SetEnabled(false);
    Click(50, 85);
    ok->SetEnabled(true);
    ok->SetVisible(false);
    Click(50, 85);
    ok->SetVisible(true);
    m_wnd->OnShellMouse(WM_LBUTTONDOWN, POINT{50, 85}, POINT{150, 135}, 0);
    m_wnd->OnShellMouse(WM_MOUSEMOVE, POINT{250, 185}, POINT{350, 235}, 0);
    m_wnd->OnShellMouse(WM_LBUTTONUP, POINT{250, 185}, POINT{350, 235}, 0);
    EXPECT_TRUE(m_wnd->m_log.empty());
}

TEST_F(PaintManagerTest, OptionsOfAGroupSelectOneAtATime)
{
    auto* a = m_wnd->Find<COptionUI>(L"opt1");
    auto* b = m_wnd->Find<COptionUI>(L"opt2");
    Click(170, 80);  // opt2
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    Click(170, 80);  // a selected option of a group stays selected
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"click:opt2", "selectchanged:opt1",
                                                      "selectchanged:opt2", "click:opt2"}));
}

TEST_F(PaintManagerTest, ComboSelectionByProgramAndByList)
{
    auto* combo = m_wnd->Find<CComboUI>(L"combo");
    std::vector<std::pair<WPARAM, LPARAM>> events;
    m_wnd->m_onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_ITEMSELECT) events.emplace_back(msg.wParam, msg.lParam);
    };
    // By program, with a list that was never opened.
    EXPECT_TRUE(combo->SelectItem(1));
    EXPECT_TRUE(combo->SelectItem(1));  // unchanged: no second notification
    EXPECT_FALSE(combo->SelectItem(3));
    EXPECT_EQ(combo->GetText(), L"Deutsch");
    // An item inserted in front moves the selection along with its item.
    auto* item = new CListLabelElementUI;
    item->SetText(L"Italiano");
    item->SetUserData(L"it");
    ASSERT_TRUE(combo->AddAt(item, 0));
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_TRUE(combo->SelectItem(0, false));
    EXPECT_FALSE(combo->IsFocused());
    EXPECT_EQ(events, (std::vector<std::pair<WPARAM, LPARAM>>{{1, -1}, {0, 2}}));

    // By the list: open, pick the third row; the list opens upwards here
    // (the window ends at 200 and the box at 164).
    events.clear();
    m_wnd->m_log.clear();
    Click(50, 152);
    ASSERT_TRUE(combo->IsDropDownOpen());
    RECT list = combo->GetDropDownRect();
    EXPECT_EQ(list.bottom, 140);
    int rowY = list.top + 1 + 2 * combo->GetItemHeight() + combo->GetItemHeight() / 2;
    Click(60, rowY);
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetItemAt(2)->GetUserData(), L"de");
    EXPECT_EQ(events, (std::vector<std::pair<WPARAM, LPARAM>>{{2, 0}}));
    // The click on the list row did not reach the controls below it.
    EXPECT_EQ(m_wnd->m_log,
              (std::vector<std::string>{"setfocus:combo", "dropdown:combo", "itemselect:combo"}));

    // A press elsewhere closes the list without selecting.
    Click(50, 152);
    ASSERT_TRUE(combo->IsDropDownOpen());
    m_wnd->m_log.clear();
    Click(250, 185);
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_TRUE(m_wnd->m_log.empty());
}

TEST_F(PaintManagerTest, EditBoxTakesFocusAndTyping)
{
    auto* edit = m_wnd->Find<CEditUI>(L"edit");
    int changes = 0;
    m_wnd->m_onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) ++changes;
    };
    CHeadlessInput::TypeText(*m_wnd, L"lost");  // nothing has the focus yet
    EXPECT_EQ(edit->GetText(), L"abc");
    Click(100, 120);
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_TRUE(Shell()->IsImeActive());
    CHeadlessInput::TypeText(*m_wnd, L"x\u00e9\u4e2d");
    EXPECT_EQ(edit->GetText(), L"abcx\u00e9\u4e2d");
    CHeadlessInput::PressKey(*m_wnd, VK_BACK);
    CHeadlessInput::PressKey(*m_wnd, VK_HOME);
    CHeadlessInput::PressKey(*m_wnd, VK_DELETE);
    CHeadlessInput::PressKey(*m_wnd, VK_RIGHT);
    CHeadlessInput::TypeText(*m_wnd, L"-");
    EXPECT_EQ(edit->GetText(), L"b-cx\u00e9");
    EXPECT_EQ(changes, 3 + 2 + 1);
    CHeadlessInput::PressKey(*m_wnd, VK_RETURN);
    EXPECT_EQ(m_wnd->m_log.back(), "return:edit");

    // Control characters are not text; the length limit holds.
    edit->SetMaxChar(6);
    CHeadlessInput::PressKey(*m_wnd, VK_END);
    CHeadlessInput::TypeText(*m_wnd,
                             L"\t\x7f"
                             L"123");
    EXPECT_EQ(edit->GetText(), L"b-cx\u00e91");

    // A program change sends nothing and is not cut to the typing limit;
    // a click elsewhere takes the focus away.
    changes = 0;
    edit->SetText(L"/opt/Product");
    EXPECT_EQ(edit->GetText(), L"/opt/Product");
    EXPECT_EQ(changes, 0);
    Click(20, 50);
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_FALSE(Shell()->IsImeActive());
    CHeadlessInput::TypeText(*m_wnd, L"zzz");
    EXPECT_EQ(edit->GetText(), L"/opt/Product");
}

TEST_F(PaintManagerTest, CaptionDragsExceptOnEnabledControls)
{
    Click(200, 10);  // empty part of the title bar
    EXPECT_EQ(Shell()->GetMoveDragCount(), 1);
    Click(20, 10);  // the title label is not interactive: drags too
    EXPECT_EQ(Shell()->GetMoveDragCount(), 2);
    EXPECT_TRUE(m_wnd->m_log.empty());

    Click(285, 15);  // close button inside the caption: a click, no drag
    EXPECT_EQ(Shell()->GetMoveDragCount(), 2);
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"click:closebtn"}));

    m_wnd->Find<CButtonUI>(L"closebtn")->SetEnabled(false);
    Click(285, 15);
    EXPECT_EQ(Shell()->GetMoveDragCount(), 3);

    Click(250, 185);  // below the caption: neither
    EXPECT_EQ(Shell()->GetMoveDragCount(), 3);
}

TEST_F(PaintManagerTest, VisibilityAndTextChangesAffectTheTree)
{
    CControlUI* hidden = m_wnd->m_pm.FindControl(L"hidden");
    hidden->SetVisible(true);
    hidden->SetText(L"shown");
    EXPECT_EQ(m_wnd->m_pm.FindControl(POINT{230, 120}), hidden);
    // Hiding a container takes the focus from the edit box inside it.
    Click(100, 120);
    ASSERT_TRUE(m_wnd->Find<CEditUI>(L"edit")->IsFocused());
    m_wnd->m_pm.FindControl(L"body")->SetVisible(false);
    EXPECT_EQ(m_wnd->m_pm.GetFocus(), nullptr);
    EXPECT_EQ(m_wnd->m_pm.FindControl(POINT{230, 120}), m_wnd->m_pm.FindControl(L"root"));

    // Removing the focused control leaves no dangling focus behind.
    m_wnd->m_pm.FindControl(L"body")->SetVisible(true);
    Click(100, 120);
    auto* body = static_cast<CContainerUI*>(m_wnd->m_pm.FindControl(L"body"));
    ASSERT_TRUE(body->Remove(m_wnd->m_pm.FindControl(L"edit")));
    EXPECT_EQ(m_wnd->m_pm.GetFocus(), nullptr);
    CHeadlessInput::TypeText(*m_wnd, L"after removal");
}
