// Keyboard use of a headless window: Tab order over the focusable controls,
// Enter, Space and Escape, the list box's keys, the focus mark, and the
// pointer each control asks for.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/headless/HeadlessInput.h"
#include "ui/toolkit/headless/HeadlessShell.h"

namespace {

class KeyboardTest : public CTestWindowFixture {
protected:
    void SetUp() override { OpenWindow(L"keys.xml"); }
    void Key(UINT vk, UINT mods = 0) { CHeadlessInput::PressKey(*m_wnd, vk, mods); }
    std::string FocusName() const
    {
        CControlUI* f = m_wnd->m_pm.GetFocus();
        return f != nullptr ? Narrow(f->GetName()) : "(none)";
    }
    CHeadlessShell* Shell() { return static_cast<CHeadlessShell*>(m_wnd->GetShell()); }
};

}  // namespace

TEST_F(KeyboardTest, TabVisitsEnabledVisibleFocusableControlsInLayoutOrderAndWraps)
{
    // Disabled, hidden, keyboard="false" controls, controls inside a hidden
    // container and plain labels are skipped.
    const std::vector<std::string> forward{"first", "edit", "chk",    "optA", "optB",
                                           "combo", "ok",   "cancel", "first"};
    for (const std::string& expected : forward) {
        Key(VK_TAB);
        EXPECT_EQ(FocusName(), expected);
    }
    // Shift+Tab walks back, wrapping at the start.
    const std::vector<std::string> backward{"cancel", "ok", "combo"};
    for (const std::string& expected : backward) {
        Key(VK_TAB, MK_SHIFT);
        EXPECT_EQ(FocusName(), expected);
    }
    // Each move is reported like any focus change.
    EXPECT_EQ(m_wnd->m_log[0], "setfocus:first");
    EXPECT_EQ(m_wnd->m_log[1], "killfocus:first");
    EXPECT_EQ(m_wnd->m_log[2], "setfocus:edit");

    // A control that becomes disabled leaves the order; one enabled joins it.
    m_wnd->Find<CControlUI>(L"edit")->SetEnabled(false);
    m_wnd->Find<CControlUI>(L"disabled")->SetEnabled(true);
    m_wnd->m_pm.SetFocus(m_wnd->Find<CControlUI>(L"first"));
    Key(VK_TAB);
    EXPECT_EQ(FocusName(), "disabled");
    Key(VK_TAB);
    EXPECT_EQ(FocusName(), "chk");
}

TEST_F(KeyboardTest, EnterSpaceAndTheDefaultButton)
{
    auto* chk = m_wnd->Find<CCheckBoxUI>(L"chk");
    auto* optB = m_wnd->Find<COptionUI>(L"optB");
    // Without a focus, Enter clicks the default button.
    Key(VK_RETURN);
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"click:ok"}));

    struct TCase {
        const wchar_t* focus;
        UINT vk;
        std::vector<std::string> log;
    };
    const TCase cases[] = {
        {L"first", VK_RETURN, {"click:first"}},
        {L"first", VK_SPACE, {"click:first"}},
        {L"cancel", VK_RETURN, {"click:cancel"}},
        {L"chk", VK_SPACE, {"click:chk", "selectchanged:chk"}},
        {L"chk", VK_RETURN, {"click:ok"}},  // Enter on a check box is the default button's
        {L"optB", VK_SPACE, {"click:optB", "selectchanged:optA", "selectchanged:optB"}},
        {L"edit", VK_RETURN, {"return:edit"}},  // the edit box reports Enter itself
    };
    for (const TCase& c : cases) {
        m_wnd->m_pm.SetFocus(m_wnd->Find<CControlUI>(c.focus));
        ASSERT_EQ(FocusName(), Narrow(c.focus));
        m_wnd->m_log.clear();
        Key(c.vk);
        EXPECT_EQ(m_wnd->m_log, c.log) << Narrow(c.focus) << " key " << c.vk;
    }
    EXPECT_TRUE(chk->GetCheck());
    EXPECT_TRUE(optB->IsSelected());
    EXPECT_FALSE(m_wnd->Find<COptionUI>(L"optA")->IsSelected());

    // A disabled default button is not clicked.
    m_wnd->m_pm.SetFocus(nullptr);
    m_wnd->Find<CControlUI>(L"ok")->SetEnabled(false);
    m_wnd->m_log.clear();
    Key(VK_RETURN);
    EXPECT_TRUE(m_wnd->m_log.empty());
}

namespace {

class CKeysDialog : public WindowImplBase {
public:
    std::wstring GetSkinFile() override { return L"keys.xml"; }
};

}  // namespace

TEST(KeyboardDialog, EscapeClosesAnOpenListFirstThenTheDialog)
{
    CKeysDialog dlg;
    ASSERT_NE(dlg.Create(nullptr, L"d", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200), nullptr);
    auto* combo = static_cast<CComboUI*>(dlg.GetPaintManager().FindControl(L"combo"));
    ASSERT_TRUE(CHeadlessInput::ClickControl(combo));
    ASSERT_TRUE(combo->IsDropDownOpen());
    CHeadlessInput::PressKey(dlg, VK_ESCAPE);
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_TRUE(dlg.IsWindow());
    // Down on the focused box changes the selection without opening the list.
    CHeadlessInput::PressKey(dlg, VK_DOWN);
    EXPECT_EQ(combo->GetCurSel(), 0);
    CHeadlessInput::PressKey(dlg, VK_ESCAPE);
    EXPECT_EQ(dlg.ShowModal(), static_cast<UINT>(IDCANCEL));
    EXPECT_FALSE(dlg.IsWindow());
}

TEST_F(KeyboardTest, FocusedControlsDrawAFocusMark)
{
    for (const wchar_t* name : {L"first", L"chk", L"combo"}) {
        CControlUI* c = m_wnd->Find<CControlUI>(name);
        ASSERT_NE(c, nullptr);
        m_wnd->m_pm.SetFocus(nullptr);
        TBitmap32 plain, focused;
        ASSERT_TRUE(CRenderEngine::RenderControl(c, plain));
        m_wnd->m_pm.SetFocus(c);
        ASSERT_EQ(m_wnd->m_pm.GetFocus(), c);
        ASSERT_TRUE(CRenderEngine::RenderControl(c, focused));
        // The mark runs along row 2 and column 2, inside the control's edge.
        int changedRow = 0, changedColumn = 0;
        for (int x = 2; x < focused.iWidth - 2; ++x) changedRow += focused.At(x, 2) != plain.At(x, 2);
        for (int y = 2; y < focused.iHeight - 2; ++y) changedColumn += focused.At(2, y) != plain.At(2, y);
        EXPECT_GT(changedRow, (focused.iWidth - 4) / 3) << Narrow(name);
        EXPECT_GT(changedColumn, (focused.iHeight - 4) / 3) << Narrow(name);
    }
}

TEST_F(KeyboardTest, PointerFollowsTheControlUnderTheMouse)
{
    struct TCase {
        const wchar_t* control;
        E_UICURSOR cursor;
    };
    const TCase cases[] = {
        {L"link", UICURSOR_HAND}, {L"ok", UICURSOR_ARROW},   {L"edit", UICURSOR_IBEAM},
        {L"link", UICURSOR_HAND}, {L"root", UICURSOR_ARROW},
    };
    for (const TCase& c : cases) {
        CControlUI* p = m_wnd->Find<CControlUI>(c.control);
        RECT rc = p->GetPos();
        // The root: a point below the last row.
        POINT pt = c.cursor == UICURSOR_ARROW && p == m_wnd->m_pm.GetRoot()
                       ? POINT{150, 150}
                       : POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        CHeadlessInput::MoveMouse(*m_wnd, pt);
        EXPECT_EQ(Shell()->GetCursor(), c.cursor) << Narrow(c.control);
    }
    // A disabled control shows the arrow whatever it asks for.
    m_wnd->Find<CControlUI>(L"link")->SetEnabled(false);
    RECT rc = m_wnd->Find<CControlUI>(L"link")->GetPos();
    CHeadlessInput::MoveMouse(*m_wnd, POINT{rc.left + 5, rc.top + 5});
    EXPECT_EQ(Shell()->GetCursor(), UICURSOR_ARROW);
    // An unknown pointer name is a layout error.
    CLabelUI label;
    EXPECT_FALSE(label.SetAttribute(L"cursor", L"crosshair"));
    EXPECT_TRUE(label.SetAttribute(L"cursor", L"hand"));
    EXPECT_EQ(label.GetCursor(), UICURSOR_HAND);
}

// The list box from the keyboard: F4 or Alt+arrow opens it, the arrows move
// the highlight while it is open and the choice while it is closed, Enter
// (or F4, Alt+arrow) chooses, Escape and Tab close without choosing.
TEST_F(KeyboardTest, ComboListOpensChoosesAndClosesFromTheKeyboard)
{
    auto* combo = m_wnd->Find<CComboUI>(L"combo");
    ASSERT_NE(combo, nullptr);
    struct TKey {
        UINT vk;
        UINT mods;
    };
    struct TCase {
        const char* what;
        std::vector<TKey> keys;
        bool bOpen;
        int hot;  // when open
        int sel;
        int itemSelects;
        const char* focus;
    };
    const TCase cases[] = {
        {"F4 opens on the choice", {{VK_F4, 0}}, true, 0, 0, 0, "combo"},
        {"Alt+Down opens", {{VK_DOWN, MK_ALT}}, true, 0, 0, 0, "combo"},
        {"Alt+Up opens", {{VK_UP, MK_ALT}}, true, 0, 0, 0, "combo"},
        {"Alt+F4 is no list key", {{VK_F4, MK_ALT}}, false, -1, 0, 0, "combo"},
        {"Down in the open list moves the highlight only",
         {{VK_F4, 0}, {VK_DOWN, 0}},
         true,
         1,
         0,
         0,
         "combo"},
        {"the highlight stops at the last item",
         {{VK_F4, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}},
         true,
         1,
         0,
         0,
         "combo"},
        {"Enter chooses the highlight", {{VK_F4, 0}, {VK_DOWN, 0}, {VK_RETURN, 0}}, false, -1, 1, 1, "combo"},
        {"Escape closes without a change",
         {{VK_F4, 0}, {VK_DOWN, 0}, {VK_ESCAPE, 0}},
         false,
         -1,
         0,
         0,
         "combo"},
        {"Alt+Up chooses and closes",
         {{VK_DOWN, MK_ALT}, {VK_DOWN, 0}, {VK_UP, MK_ALT}},
         false,
         -1,
         1,
         1,
         "combo"},
        {"F4 chooses and closes", {{VK_F4, 0}, {VK_END, 0}, {VK_F4, 0}}, false, -1, 1, 1, "combo"},
        {"Up then Enter keeps the choice",
         {{VK_F4, 0}, {VK_DOWN, 0}, {VK_UP, 0}, {VK_RETURN, 0}},
         false,
         -1,
         0,
         0,
         "combo"},
        {"Tab closes and moves on", {{VK_F4, 0}, {VK_DOWN, 0}, {VK_TAB, 0}}, false, -1, 0, 0, "ok"},
        {"Down on the closed box changes the choice", {{VK_DOWN, 0}}, false, -1, 1, 1, "combo"},
        {"End and Home on the closed box", {{VK_END, 0}, {VK_HOME, 0}}, false, -1, 0, 2, "combo"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        combo->SelectItem(0, false, false);
        m_wnd->m_pm.SetFocus(combo);
        m_wnd->m_log.clear();
        for (const TKey& k : c.keys) Key(k.vk, k.mods);
        EXPECT_EQ(combo->IsDropDownOpen(), c.bOpen);
        EXPECT_EQ(m_wnd->m_pm.GetPopupControl() != nullptr, c.bOpen);
        if (c.bOpen) {
            EXPECT_EQ(combo->GetDropDownHot(), c.hot);
        }
        EXPECT_EQ(combo->GetCurSel(), c.sel);
        EXPECT_EQ(std::count(m_wnd->m_log.begin(), m_wnd->m_log.end(), "itemselect:combo"), c.itemSelects);
        EXPECT_EQ(FocusName(), c.focus);
        EXPECT_TRUE(m_wnd->IsWindow());
        if (combo->IsDropDownOpen()) Key(VK_ESCAPE);
    }
}

// Enter in an open list chooses there: it is not the default button's.
TEST_F(KeyboardTest, EnterInAnOpenListIsNotTheDefaultButtons)
{
    auto* combo = m_wnd->Find<CComboUI>(L"combo");
    combo->SelectItem(1, true, false);
    Key(VK_DOWN, MK_ALT);
    ASSERT_TRUE(combo->IsDropDownOpen());
    m_wnd->m_log.clear();
    Key(VK_UP);
    Key(VK_RETURN);
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"itemselect:combo"}));
    EXPECT_EQ(combo->GetCurSel(), 0);
    // Closed again, Enter is the default button's once more.
    m_wnd->m_log.clear();
    Key(VK_RETURN);
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"click:ok"}));
}
