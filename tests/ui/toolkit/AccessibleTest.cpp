// The accessible description on the headless shell: the tree a window hands
// out (layout order, flattened layouts), names, states, actions that do what
// clicks do, the progress value, edit box texts, the window's own role, name
// and modal state, and the text dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/headless/HeadlessInput.h"
#include "ui/toolkit/headless/HeadlessShell.h"

namespace {

// Turns a rect into "left,top,right,bottom" so bounds compare as strings and print readably. For
// example {0,0,400,300} becomes "0,0,400,300".
std::string R(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom);
}

// The tree as "depth role "name"" lines, depth first.
void Flatten(const _tagAccessibleNode& node, int depth, std::vector<std::string>& out)
{
    // A node is written before its children, and each child is one level deeper. The combo box
    // therefore gives depth 1, its list depth 2 and its rows depth 3.
    out.push_back(std::to_string(depth) + " " + Narrow(AccessibleRoleName(node.info.eRole)) + " \"" +
                  Narrow(node.info.sName) + "\"");
    for (const _tagAccessibleNode& child : node.vecChildren) Flatten(child, depth + 1, out);
}

// Each test starts with accessible.xml opened in a 400 by 300 window. The helpers look controls up
// by name in that window's paint manager.
class AccessibleTest : public CTestWindowFixture {
protected:
    void SetUp() override { Open(); }
    void Open()
    {
        // Open may be called again in the middle of a test; the old window is destroyed first, so
        // each call starts from a newly built window.
        if (m_wnd != nullptr && m_wnd->IsWindow()) m_wnd->DestroyWindow();
        OpenWindow(L"accessible.xml", 0, 0, 400, 300);
    }
    CControlUI* Control(const wchar_t* name) { return m_wnd->m_pm.FindControl(name); }
    _tagAccessibleNode Tree()
    {
        // Layout runs before the tree is read, so bounds and the showing state match the current
        // positions.
        m_wnd->m_pm.UpdateLayout();
        return GetAccessibleTree(*m_wnd);
    }
    _tagAccessible Describe(const wchar_t* name)
    {
        m_wnd->m_pm.UpdateLayout();
        _tagAccessible acc;
        CControlUI* control = Control(name);
        // EXPECT rather than ASSERT because the helper returns a value. For an unknown name the
        // test fails and gets an empty description back.
        EXPECT_NE(control, nullptr) << Narrow(name);
        if (control != nullptr) control->GetAccessible(acc);
        return acc;
    }
    std::string Dump() { return Narrow(DumpAccessibleTree(Tree())); }
    bool Act(const wchar_t* name, E_ACCACTION action)
    {
        CControlUI* control = Control(name);
        // Returns false both for an unknown name and for an action the control refuses.
        return control != nullptr && control->DoAccessibleAction(action);
    }
};

}  // namespace

TEST_F(AccessibleTest, TreeListsMeaningfulControlsInLayoutOrder)
{
    // Pure layouts such as row1 do not appear, so their buttons sit directly under the window at
    // depth 1. Only the panel keeps its own level. Hidden, decorative and empty controls are left
    // out.
    const std::vector<std::string> expected = {
        "0 window \"Accessible sample\"",
        "1 push button \"OK\"",
        "1 push button \"Close\"",
        "1 link \"Terms\"",
        "1 push button \"Off\"",
        "1 push button \"Mouse\"",
        "1 check box \"Send reports\"",
        "1 label \"Send reports\"",
        "1 radio button \"One\"",
        "1 radio button \"Two\"",
        "1 toggle button \"Bold\"",
        "1 label \"Folder\"",
        "1 text \"Folder\"",
        "1 text \"Password\"",
        "1 text \"Serial\"",
        "1 combo box \"Colour\"",
        "2 list \"Colour\"",
        "3 list item \"Red\"",
        "3 list item \"Green\"",
        "3 list item \"Blue\"",
        "1 combo box \"\"",
        "2 list \"\"",
        "3 list item \"Only\"",
        "1 progress bar \"Copying\"",
        "1 image \"Logo\"",
        "1 label \"<b>raw</b>\"",
        "1 panel \"Options\"",
        "2 label \"In panel\"",
        "1 label \"Below the window\"",
    };
    std::vector<std::string> lines;
    Flatten(Tree(), 0, lines);
    // The dump is printed on failure so the whole tree is visible next to the mismatch.
    EXPECT_EQ(lines, expected) << Dump();
}

TEST_F(AccessibleTest, NodesPointAtTheirControls)
{
    const _tagAccessibleNode tree = Tree();
    // Each listed control must have a node whose bounds equal the control's own position after
    // layout.
    for (const wchar_t* name : {L"ok", L"chk", L"edit", L"combo", L"prog", L"logo", L"panel", L"inner"}) {
        const _tagAccessibleNode* node = FindAccessible(tree, Control(name));
        ASSERT_NE(node, nullptr) << Narrow(name);
        EXPECT_EQ(R(node->info.rcBounds), R(Control(name)->GetPos())) << Narrow(name);
    }
    // Hidden, decorative, empty and pure layout controls have no node.
    for (const wchar_t* name : {L"hiddenbtn", L"deco", L"empty", L"row1", L"root"})
        EXPECT_EQ(FindAccessible(tree, Control(name)), nullptr) << Narrow(name);
}

TEST_F(AccessibleTest, NamesAndDescriptions)
{
    struct TCase {
        const wchar_t* control;
        const wchar_t* name;
        const wchar_t* description;
    };
    // Each case gives the expected name and description. An empty string means none is exposed.
    const TCase cases[] = {
        {L"ok", L"OK", L""},                            // markup stripped
        {L"closebtn", L"Close", L"Closes the window"},  // given name, spaces collapsed
        {L"chk", L"Send reports", L""},                 // from the label it names, line break as space
        {L"raw", L"<b>raw</b>", L""},                   // shown without markup: kept
        {L"edit", L"Folder", L""},                      // labelled, not named by its content
        {L"pwd", L"Password", L""},
        {L"nameless", L"", L""},  // a combo box is not named by its choice
        {L"prog", L"Copying", L""},
        {L"logo", L"Logo", L""},
    };
    for (const TCase& c : cases) {
        const _tagAccessible acc = Describe(c.control);
        EXPECT_EQ(acc.sName, c.name) << Narrow(c.control);
        EXPECT_EQ(acc.sDescription, c.description) << Narrow(c.control);
    }
    // A label follows the text of the control it names.
    Control(L"chkLabel")->SetText(L"Send <i>logs</i>");
    EXPECT_EQ(Describe(L"chk").sName, L"Send logs");
}

TEST_F(AccessibleTest, GivenNamesGoThroughTheTextTranslator)
{
    // The key for the description is the given text with its double space. The translator
    // therefore sees the text as written in the layout, before spaces are collapsed into the
    // "Closes the window" that the previous test reads.
    m_wnd->m_pm.SetTextTranslator([](const std::wstring& key) {
        if (key == L"Close") return std::wstring(L"Schließen");
        if (key == L"Closes  the window") return std::wstring(L"Schließt das Fenster");
        if (key == L"Accessible sample") return std::wstring(L"Beispiel");
        return key;
    });
    const _tagAccessible acc = Describe(L"closebtn");
    EXPECT_EQ(acc.sName, L"Schließen");
    EXPECT_EQ(acc.sDescription, L"Schließt das Fenster");
    EXPECT_EQ(Tree().info.sName, L"Beispiel");
    // Keys the translator does not know stay as they are.
    EXPECT_EQ(Describe(L"prog").sName, L"Copying");
}

TEST_F(AccessibleTest, States)
{
    struct TCase {
        const wchar_t* control;
        UINT has;
        UINT hasNot;
    };
    // The three states every enabled control that is on screen carries.
    const UINT shown = ACCSTATE_ENABLED | ACCSTATE_VISIBLE | ACCSTATE_SHOWING;
    // has lists bits that must be set, and hasNot lists bits that must be clear; 0 requires
    // nothing to be clear. hiddenbtn stays enabled while being neither visible nor showing, and
    // below is visible but not showing because it lies outside the window.
    const TCase cases[] = {
        {L"ok", shown | ACCSTATE_FOCUSABLE | ACCSTATE_DEFAULT, ACCSTATE_FOCUSED | ACCSTATE_CHECKABLE},
        {L"closebtn", shown | ACCSTATE_FOCUSABLE, ACCSTATE_DEFAULT},
        {L"off", ACCSTATE_VISIBLE | ACCSTATE_SHOWING, ACCSTATE_ENABLED | ACCSTATE_FOCUSABLE},
        {L"hiddenbtn", ACCSTATE_ENABLED, ACCSTATE_VISIBLE | ACCSTATE_SHOWING | ACCSTATE_FOCUSABLE},
        {L"nokeys", shown, ACCSTATE_FOCUSABLE},
        {L"chk", shown | ACCSTATE_CHECKABLE, ACCSTATE_CHECKED},
        {L"r1", ACCSTATE_CHECKABLE | ACCSTATE_CHECKED, 0},
        {L"r2", ACCSTATE_CHECKABLE, ACCSTATE_CHECKED},
        {L"edit", shown | ACCSTATE_FOCUSABLE | ACCSTATE_EDITABLE, ACCSTATE_READONLY | ACCSTATE_PROTECTED},
        {L"pwd", ACCSTATE_EDITABLE | ACCSTATE_PROTECTED, ACCSTATE_READONLY},
        {L"ro", ACCSTATE_READONLY, ACCSTATE_EDITABLE},
        {L"combo", shown | ACCSTATE_FOCUSABLE | ACCSTATE_EXPANDABLE, ACCSTATE_EXPANDED},
        {L"prog", shown, ACCSTATE_FOCUSABLE},
        {L"below", ACCSTATE_VISIBLE, ACCSTATE_SHOWING},
        {L"inner", shown, ACCSTATE_FOCUSABLE},
    };
    for (const TCase& c : cases) {
        const UINT states = Describe(c.control).uStates;
        // Both checks print the full state names, so a failure shows every bit that is set.
        EXPECT_EQ(states & c.has, c.has) << Narrow(c.control) << ": " << Narrow(AccessibleStateNames(states));
        EXPECT_EQ(states & c.hasNot, 0u) << Narrow(c.control) << ": " << Narrow(AccessibleStateNames(states));
    }
}

TEST_F(AccessibleTest, FocusStateFollowsTheKeyboardFocus)
{
    // The first Tab press gives the keyboard focus to ok, the first control that takes the focus.
    CHeadlessInput::PressKey(*m_wnd, VK_TAB);
    EXPECT_NE(Describe(L"ok").uStates & ACCSTATE_FOCUSED, 0u);
    ASSERT_TRUE(Act(L"edit", ACCACTION_FOCUS));
    EXPECT_NE(Describe(L"edit").uStates & ACCSTATE_FOCUSED, 0u);
    EXPECT_EQ(Describe(L"ok").uStates & ACCSTATE_FOCUSED, 0u);
    // Not for a control that cannot take the focus.
    EXPECT_FALSE(Act(L"off", ACCACTION_FOCUS));
    EXPECT_FALSE(Act(L"nokeys", ACCACTION_FOCUS));
    EXPECT_FALSE(Act(L"prog", ACCACTION_FOCUS));
    EXPECT_EQ(m_wnd->m_pm.GetFocus(), Control(L"edit"));
}

// While the language list is open the arrows move over its rows: the row
// they are on holds the focus for a screen reader, not the closed box.
TEST_F(AccessibleTest, OpenListGivesTheFocusToItsHighlightedRow)
{
    auto* combo = dynamic_cast<CComboUI*>(Control(L"combo"));
    ASSERT_NE(combo, nullptr);
    combo->SetFocus();
    ASSERT_TRUE(combo->SelectItem(0));
    auto focused = [&](const CControlUI* control) {
        m_wnd->m_pm.UpdateLayout();
        _tagAccessibleNode tree = GetAccessibleTree(*m_wnd);
        const _tagAccessibleNode* node = FindAccessible(tree, control);
        return node != nullptr && (node->info.uStates & ACCSTATE_FOCUSED) != 0;
    };
    // F4 opens the list. Row 0 was selected before, so it is highlighted and takes the focus
    // instead of the box.
    CHeadlessInput::PressKey(*m_wnd, VK_F4);
    ASSERT_TRUE(combo->IsDropDownOpen());
    EXPECT_FALSE(focused(combo));
    EXPECT_TRUE(focused(combo->GetItemAt(0)));
    // Down moves the highlight, and with it the focus, from row 0 to row 1.
    CHeadlessInput::PressKey(*m_wnd, VK_DOWN);
    EXPECT_FALSE(focused(combo->GetItemAt(0)));
    EXPECT_TRUE(focused(combo->GetItemAt(1)));
    // Escape closes the list, and the focus returns to the closed box.
    CHeadlessInput::PressKey(*m_wnd, VK_ESCAPE);
    ASSERT_FALSE(combo->IsDropDownOpen());
    EXPECT_TRUE(focused(combo));
    EXPECT_FALSE(focused(combo->GetItemAt(1)));
}

TEST_F(AccessibleTest, ActionsListedPerKind)
{
    struct TCase {
        const wchar_t* control;
        std::vector<E_ACCACTION> actions;
    };
    const TCase cases[] = {
        {L"ok", {ACCACTION_PRESS}},
        {L"terms", {ACCACTION_PRESS}},
        {L"chk", {ACCACTION_TOGGLE}},
        {L"r2", {ACCACTION_PRESS}},
        {L"bold", {ACCACTION_TOGGLE}},
        {L"combo", {ACCACTION_OPEN}},
        {L"edit", {}},
        {L"prog", {}},
        {L"chkLabel", {}},
    };
    // Actions compare as whole ordered vectors; an empty vector means the control offers none.
    for (const TCase& c : cases) EXPECT_EQ(Describe(c.control).vecActions, c.actions) << Narrow(c.control);
}

// Each action changes what a click on the control changes: the same
// notifications and the same tree afterwards.
TEST_F(AccessibleTest, ActionsDoWhatClicksDo)
{
    struct TCase {
        const wchar_t* control;
        E_ACCACTION action;
        std::vector<std::string> log;
        bool changesTree;  // a state in the description changes
    };
    // log is the exact notification sequence expected. For r2 it includes r1's selectchanged,
    // because selecting r2 clears r1 in the same group.
    const TCase cases[] = {
        {L"ok", ACCACTION_PRESS, {"click:ok"}, false},
        {L"terms", ACCACTION_PRESS, {"click:terms"}, false},
        {L"chk", ACCACTION_TOGGLE, {"click:chk", "selectchanged:chk"}, true},
        {L"r2", ACCACTION_PRESS, {"click:r2", "selectchanged:r1", "selectchanged:r2"}, true},
        {L"bold", ACCACTION_TOGGLE, {"click:bold", "selectchanged:bold"}, true},
        {L"combo", ACCACTION_OPEN, {"setfocus:combo", "dropdown:combo"}, true},
    };
    for (const TCase& c : cases) {
        // The window is reopened between the click and the action, so both start from the same
        // fresh state.
        Open();
        const std::string before = Dump();
        ASSERT_TRUE(CHeadlessInput::ClickControl(Control(c.control)));
        // The log is copied before Open builds the next window.
        const std::vector<std::string> clickLog = m_wnd->m_log;
        const std::string afterClick = Dump();

        Open();
        EXPECT_TRUE(Act(c.control, c.action)) << Narrow(c.control);
        EXPECT_EQ(m_wnd->m_log, c.log) << Narrow(c.control);
        EXPECT_EQ(m_wnd->m_log, clickLog) << Narrow(c.control);
        // The action must leave the same tree the click left, and changesTree states whether that
        // tree differs from the starting one.
        EXPECT_EQ(Dump(), afterClick) << Narrow(c.control);
        EXPECT_EQ(Dump() != before, c.changesTree) << Narrow(c.control);
    }
}

TEST_F(AccessibleTest, ToggleFlipsTheCheckedState)
{
    // The check box starts unchecked, so three toggles give checked, unchecked, checked.
    for (bool expected : {true, false, true}) {
        ASSERT_TRUE(Act(L"chk", ACCACTION_TOGGLE));
        EXPECT_EQ((Describe(L"chk").uStates & ACCSTATE_CHECKED) != 0, expected);
        EXPECT_EQ(dynamic_cast<CCheckBoxUI*>(Control(L"chk"))->GetCheck(), expected);
    }
}

TEST_F(AccessibleTest, ActionsRefusedWhereAClickDoesNothing)
{
    struct TCase {
        const wchar_t* control;
        E_ACCACTION action;
    };
    const TCase cases[] = {
        {L"off", ACCACTION_PRESS},        // disabled
        {L"hiddenbtn", ACCACTION_PRESS},  // hidden
        {L"ok", ACCACTION_TOGGLE},        // not its action
        {L"chk", ACCACTION_PRESS},       {L"r1", ACCACTION_TOGGLE},      {L"combo", ACCACTION_CLOSE},
        {L"prog", ACCACTION_PRESS},      {L"chkLabel", ACCACTION_PRESS},
    };
    // One snapshot taken before all the refusals: none of them may log anything or change the
    // tree.
    const std::string before = Dump();
    for (const TCase& c : cases) EXPECT_FALSE(Act(c.control, c.action)) << Narrow(c.control);
    EXPECT_TRUE(m_wnd->m_log.empty());
    EXPECT_EQ(Dump(), before);
    // A button inside a hidden container is hidden too.
    Control(L"row1")->SetVisible(false);
    EXPECT_FALSE(Act(L"ok", ACCACTION_PRESS));
    EXPECT_TRUE(m_wnd->m_log.empty());
}

TEST_F(AccessibleTest, ComboListOpensAndItemsSelectAsClicksDo)
{
    auto* combo = dynamic_cast<CComboUI*>(Control(L"combo"));
    ASSERT_NE(combo, nullptr);
    const _tagAccessibleNode* list = nullptr;
    _tagAccessibleNode tree = Tree();
    const _tagAccessibleNode* node = FindAccessible(tree, combo);
    ASSERT_NE(node, nullptr);
    // A closed combo box still has exactly one child, its list, in the tree.
    ASSERT_EQ(node->vecChildren.size(), 1u);
    list = &node->vecChildren[0];
    // While closed, the list is neither visible nor showing, and its rows are not showing.
    EXPECT_EQ(list->info.uStates & (ACCSTATE_VISIBLE | ACCSTATE_SHOWING), 0u);
    for (const _tagAccessibleNode& item : list->vecChildren)
        EXPECT_EQ(item.info.uStates & ACCSTATE_SHOWING, 0u) << Narrow(item.info.sName);

    ASSERT_TRUE(Act(L"combo", ACCACTION_OPEN));
    tree = Tree();
    node = FindAccessible(tree, combo);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->info.uStates & ACCSTATE_EXPANDED, 0u);
    // Once the list is open, close is the only action the box offers.
    EXPECT_EQ(node->info.vecActions, std::vector<E_ACCACTION>{ACCACTION_CLOSE});
    list = &node->vecChildren[0];
    EXPECT_NE(list->info.uStates & ACCSTATE_SHOWING, 0u);
    EXPECT_EQ(R(list->info.rcBounds), R(combo->GetDropDownRect()));
    ASSERT_EQ(list->vecChildren.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const _tagAccessible& item = list->vecChildren[static_cast<size_t>(i)].info;
        EXPECT_NE(item.uStates & ACCSTATE_SHOWING, 0u) << i;
        EXPECT_EQ(item.uStates & ACCSTATE_SELECTED, 0u) << i;
        // Rows start 1 pixel below the list's top and are 20 pixels tall. Row i=2 therefore starts
        // at top + 41.
        EXPECT_EQ(item.rcBounds.top, combo->GetDropDownRect().top + 1 + 20 * i) << i;
    }

    // The click path for comparison, in a second window: open, click the third row.
    CTestWindow other(L"accessible.xml");
    ASSERT_NE(other.Create(nullptr, L"other", WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 300), nullptr);
    auto* otherCombo = dynamic_cast<CComboUI*>(other.m_pm.FindControl(L"combo"));
    ASSERT_TRUE(CHeadlessInput::ClickControl(otherCombo));
    const RECT rcList = otherCombo->GetDropDownRect();
    // Clicks the middle of the third row: the x midpoint of the list, and y = top + 1 + 40 + 10,
    // which is 10 pixels into the 20-pixel row.
    CHeadlessInput::Click(other, POINT{(rcList.left + rcList.right) / 2, rcList.top + 1 + 2 * 20 + 10});
    ASSERT_EQ(otherCombo->GetCurSel(), 2);

    m_wnd->m_log.clear();
    // list still points into the tree taken when the list was opened. Its third row's control is
    // selected through the select action.
    ASSERT_TRUE(list->vecChildren[2].info.pControl->DoAccessibleAction(ACCACTION_SELECT));
    // Selecting through the action sends only itemselect. The log was cleared first because
    // opening the list had already logged.
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"itemselect:combo"}));
    EXPECT_EQ(combo->GetCurSel(), 2);
    const _tagAccessible after = Describe(L"combo");
    EXPECT_EQ(after.sText, L"Blue");
    EXPECT_EQ(after.uStates & ACCSTATE_EXPANDED, 0u);
    // After the selection the list is closed and the focus sits on the box.
    EXPECT_NE(after.uStates & ACCSTATE_FOCUSED, 0u);
    tree = Tree();
    const _tagAccessibleNode* blue = FindAccessible(tree, ACCROLE_LISTITEM, L"Blue");
    ASSERT_NE(blue, nullptr);
    EXPECT_NE(blue->info.uStates & ACCSTATE_SELECTED, 0u);
    EXPECT_EQ(blue->info.uStates & ACCSTATE_SHOWING, 0u);
    // Both windows are named by their layout, so the whole trees compare.
    other.m_pm.UpdateLayout();
    // Equal dumps show that the click path and the action path end in the same state, list and
    // rows included.
    EXPECT_EQ(Narrow(DumpAccessibleTree(GetAccessibleTree(other))), Dump());
    other.DestroyWindow();

    ASSERT_TRUE(Act(L"combo", ACCACTION_OPEN));
    EXPECT_TRUE(Act(L"combo", ACCACTION_CLOSE));
    EXPECT_EQ(Describe(L"combo").uStates & ACCSTATE_EXPANDED, 0u);
    EXPECT_FALSE(combo->IsDropDownOpen());
}

TEST_F(AccessibleTest, ProgressValue)
{
    auto* prog = dynamic_cast<CProgressUI*>(Control(L"prog"));
    ASSERT_NE(prog, nullptr);
    struct TCase {
        int set;
        int expected;
    };
    // The value is clamped to the range 0..200 of accessible.xml. 250 becomes 200 and -5 becomes
    // 0, while 120 passes unchanged.
    for (const TCase& c : {TCase{50, 50}, TCase{120, 120}, TCase{250, 200}, TCase{-5, 0}}) {
        prog->SetValue(c.set);
        const _tagAccessible acc = Describe(L"prog");
        EXPECT_TRUE(acc.bHasValue);
        EXPECT_EQ(acc.nMin, 0);
        EXPECT_EQ(acc.nMax, 200);
        EXPECT_EQ(acc.nValue, c.expected) << c.set;
    }
    EXPECT_FALSE(Describe(L"ok").bHasValue);
}

TEST_F(AccessibleTest, TextsOfLabelsAndEditBoxes)
{
    struct TCase {
        const wchar_t* control;
        const wchar_t* text;
        int caret;
    };
    // caret is -1 where no caret exists. For edit it is 8, the end of "/opt/app"; for pwd it is 3,
    // the length of the masked text.
    const TCase cases[] = {
        {L"chkLabel", L"Send reports", -1},
        {L"editLabel", L"Folder", -1},
        {L"edit", L"/opt/app", 8},
        {L"pwd", L"***", 3},  // masked
        {L"ro", L"X-1", 3},
        {L"nameless", L"", -1},
    };
    for (const TCase& c : cases) {
        const _tagAccessible acc = Describe(c.control);
        EXPECT_TRUE(acc.bHasText) << Narrow(c.control);
        EXPECT_EQ(acc.sText, c.text) << Narrow(c.control);
        EXPECT_EQ(acc.iCaret, c.caret) << Narrow(c.control);
    }
    EXPECT_FALSE(Describe(L"ok").bHasText);

    auto* edit = dynamic_cast<CEditUI*>(Control(L"edit"));
    edit->SetSel(1, 4);
    _tagAccessible acc = Describe(L"edit");
    EXPECT_EQ(acc.iCaret, 4);
    EXPECT_EQ(acc.iSelStart, 1);
    EXPECT_EQ(acc.iSelEnd, 4);
    // With the anchor at 6 and the caret at 2, the selection is reported in order as 2..6 while
    // the caret stays at 2.
    edit->SetSel(6, 2);  // caret before the anchor
    acc = Describe(L"edit");
    EXPECT_EQ(acc.iCaret, 2);
    EXPECT_EQ(acc.iSelStart, 2);
    EXPECT_EQ(acc.iSelEnd, 6);
}

TEST_F(AccessibleTest, SettingTheEditTextActsAsTyping)
{
    struct TCase {
        const wchar_t* control;
        int maxChar;
        std::wstring set;
        bool accepted;
        std::wstring text;
        std::vector<std::string> log;
    };
    // Each case reopens the window, so the edit text starts as /opt/app again. Setting the same
    // text logs nothing, and the read-only box refuses and keeps X-1.
    const TCase cases[] = {
        {L"edit", 255, L"/srv/data", true, L"/srv/data", {"textchanged:edit"}},
        {L"edit", 255, L"a\tb\nc", true, L"abc", {"textchanged:edit"}},  // control characters dropped
        {L"edit", 4, L"abcdefgh", true, L"abcd", {"textchanged:edit"}},  // typing limit
        {L"edit", 255, L"/opt/app", true, L"/opt/app", {}},              // no change, no notification
        {L"edit", 255, L"", true, L"", {"textchanged:edit"}},
        {L"ro", 255, L"changed", false, L"X-1", {}},
        {L"pwd", 255, L"secret", true, L"secret", {"textchanged:pwd"}},
    };
    for (const TCase& c : cases) {
        Open();
        auto* edit = dynamic_cast<CEditUI*>(Control(c.control));
        ASSERT_NE(edit, nullptr);
        // The limit is set per case. With 4, the text "abcdefgh" is cut to "abcd", as typing would
        // be.
        edit->SetMaxChar(c.maxChar);
        EXPECT_EQ(edit->SetAccessibleText(c.set), c.accepted) << Narrow(c.set);
        EXPECT_EQ(edit->GetText(), c.text) << Narrow(c.set);
        EXPECT_EQ(m_wnd->m_log, c.log) << Narrow(c.set);
        // The caret ends after the resulting text, for example 4 for "abcd" and 0 for the empty
        // text.
        EXPECT_EQ(Describe(c.control).iCaret, static_cast<int>(c.text.size())) << Narrow(c.set);
    }
    // Nothing else takes a text, and a disabled box does not either.
    EXPECT_FALSE(Control(L"chkLabel")->SetAccessibleText(L"x"));
    Control(L"edit")->SetEnabled(false);
    EXPECT_FALSE(Control(L"edit")->SetAccessibleText(L"x"));
    EXPECT_EQ(Control(L"edit")->GetText(), L"/opt/app");
}

TEST_F(AccessibleTest, LayoutRoleKeywords)
{
    struct TCase {
        const wchar_t* value;
        bool accepted;
        E_ACCROLE role;
    };
    // The keywords are case-sensitive: "Link" is refused like an unknown word, and the role stays
    // the label default.
    const TCase cases[] = {
        {L"link", true, ACCROLE_LINK},    {L"image", true, ACCROLE_IMAGE}, {L"none", true, ACCROLE_NONE},
        {L"panel", true, ACCROLE_PANEL},  {L"Link", false, ACCROLE_LABEL}, {L"", false, ACCROLE_LABEL},
        {L"bogus", false, ACCROLE_LABEL},
    };
    for (const TCase& c : cases) {
        // Every case uses a fresh label, so a refused value cannot inherit a role an earlier case
        // set.
        CLabelUI label;
        EXPECT_EQ(label.SetAttribute(L"accrole", c.value), c.accepted) << Narrow(c.value);
        EXPECT_EQ(label.GetAccessibleRole(), c.role) << Narrow(c.value);
    }
}

TEST(AccessibleWindow, RoleNameAndModalState)
{
    const wchar_t* const layout =
        L"<Window acclabel=\"head\"><VerticalLayout><Label name=\"head\" text=\"Heading\"/>"
        L"<Button name=\"b\" text=\"Go\"/></VerticalLayout></Window>";
    const wchar_t* const plain =
        L"<Window><VerticalLayout><Button name=\"b\" text=\"Go\"/></VerticalLayout></Window>";

    CTestWindow owner(plain);
    ASSERT_NE(owner.Create(nullptr, L"Owner title", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100), nullptr);
    _tagAccessible acc;
    owner.GetAccessible(acc);
    EXPECT_EQ(acc.eRole, ACCROLE_WINDOW);
    // The layout names nothing, so the window takes the title given to Create.
    EXPECT_EQ(acc.sName, L"Owner title");  // no name in the layout: the title
    EXPECT_EQ(acc.uStates & (ACCSTATE_ENABLED | ACCSTATE_VISIBLE | ACCSTATE_SHOWING),
              ACCSTATE_ENABLED | ACCSTATE_VISIBLE | ACCSTATE_SHOWING);
    EXPECT_EQ(acc.uStates & ACCSTATE_MODAL, 0u);

    CTestWindow dialog(layout);
    // An owner makes this window a dialog. Without WS_VISIBLE it is not visible, and it is not
    // modal yet.
    ASSERT_NE(dialog.Create(owner.GetHWND(), L"Dialog title", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    dialog.GetAccessible(acc);
    EXPECT_EQ(acc.eRole, ACCROLE_DIALOG);
    EXPECT_EQ(acc.sName, L"Heading");  // named by its heading
    EXPECT_EQ(acc.uStates & (ACCSTATE_VISIBLE | ACCSTATE_MODAL), 0u);
    dialog.m_pm.FindControl(L"head")->SetText(L"Other <b>heading</b>");
    dialog.GetAccessible(acc);
    // The name follows the heading's current text, with its markup stripped.
    EXPECT_EQ(acc.sName, L"Other heading");

    // While it runs modal: modal, and its owner disabled.
    const UINT kLook = WM_USER + 7;
    _tagAccessible during, ownerDuring;
    // The handler runs only for kLook. It records both descriptions from inside the modal loop,
    // then closes the dialog so that ShowModal returns.
    dialog.m_onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT& r) {
        if (msg != kLook) return false;
        dialog.GetAccessible(during);
        owner.GetAccessible(ownerDuring);
        dialog.Close(IDOK);
        r = 0;
        return true;
    };
    // The message is posted before ShowModal, so it is handled while the dialog runs modal.
    ASSERT_TRUE(dialog.PostMessage(kLook));
    dialog.ShowModal();
    EXPECT_EQ(during.eRole, ACCROLE_DIALOG);
    EXPECT_EQ(during.uStates & (ACCSTATE_MODAL | ACCSTATE_VISIBLE | ACCSTATE_SHOWING),
              ACCSTATE_MODAL | ACCSTATE_VISIBLE | ACCSTATE_SHOWING);
    // While the dialog is modal its owner is disabled, and afterwards it is enabled again.
    EXPECT_EQ(ownerDuring.uStates & ACCSTATE_ENABLED, 0u);
    owner.GetAccessible(acc);
    EXPECT_NE(acc.uStates & ACCSTATE_ENABLED, 0u);

    // An unowned window is a dialog while it runs modal.
    CTestWindow lone(plain);
    ASSERT_NE(lone.Create(nullptr, L"Lone", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    lone.m_onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT& r) {
        if (msg != kLook) return false;
        lone.GetAccessible(during);
        lone.Close(IDOK);
        r = 0;
        return true;
    };
    // Before it runs modal, the unowned window has the plain window role.
    lone.GetAccessible(acc);
    EXPECT_EQ(acc.eRole, ACCROLE_WINDOW);
    ASSERT_TRUE(lone.PostMessage(kLook));
    lone.ShowModal();
    EXPECT_EQ(during.eRole, ACCROLE_DIALOG);
    EXPECT_NE(during.uStates & ACCSTATE_MODAL, 0u);
    owner.DestroyWindow();
}

namespace {

// A window class of its own: its class name is its role.
class CSampleDialog : public CTestWindow {
public:
    using CTestWindow::CTestWindow;

protected:
    const wchar_t* GetWindowClassName() const override { return L"SampleDialog"; }
};

}  // namespace

// The layout's window name is the title the window system shows; the title
// given to Create stays the identity, the class name is the role. The texts
// accdescribedby lists describe the window or a control.
TEST(AccessibleWindow, CaptionTitleRoleAndDescription)
{
    // accdescribedby lists names separated by commas, with or without spaces. missing names no
    // control and empty has no text, so both must drop out.
    CSampleDialog dialog(
        L"<Window acclabel=\"head\" accdescribedby=\"question, body,missing,empty\"><VerticalLayout>"
        L"<Label name=\"head\" text=\"Heading\"/>"
        L"<VerticalLayout name=\"page\" acclabel=\"question\" accdescribedby=\"body\">"
        L"<Label name=\"question\" text=\"Go on?\"/>"
        L"<Text name=\"body\" text=\"Files &lt;b&gt;may&lt;/b&gt;  be lost.\"/></VerticalLayout>"
        L"<Label name=\"empty\"/></VerticalLayout></Window>");
    ASSERT_NE(dialog.Create(nullptr, L"Identity", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100), nullptr);
    auto* shell = dynamic_cast<CHeadlessShell*>(dialog.GetShell());
    ASSERT_NE(shell, nullptr);
    // The shell shows the caption from acclabel, and its role is the class name from
    // GetWindowClassName.
    EXPECT_EQ(shell->GetTitle(), L"Heading");
    EXPECT_EQ(shell->GetRole(), L"SampleDialog");
    EXPECT_EQ(dialog.GetTitle(), L"Identity");
    EXPECT_EQ(dialog.GetCaption(), L"Heading");
    dialog.m_pm.UpdateLayout();
    const _tagAccessibleNode tree = GetAccessibleTree(dialog);
    EXPECT_EQ(tree.info.sName, L"Heading");
    // Missing and empty controls are left out; markup resolved, spaces collapsed.
    EXPECT_EQ(tree.info.sDescription, L"Go on? Files may be lost.");
    const _tagAccessibleNode* page = FindAccessible(tree, ACCROLE_PANEL, L"Go on?");
    ASSERT_NE(page, nullptr) << Narrow(DumpAccessibleTree(tree));
    EXPECT_EQ(page->info.sDescription, L"Files may be lost.");

    // A changed heading shows once the window refreshes its title.
    dialog.m_pm.FindControl(L"head")->SetText(L"Other <b>heading</b>");
    EXPECT_EQ(dialog.GetCaption(), L"Other heading");
    // The shell keeps the old title until RefreshTitle is called.
    EXPECT_EQ(shell->GetTitle(), L"Heading");
    dialog.RefreshTitle();
    EXPECT_EQ(shell->GetTitle(), L"Other heading");
    // A heading that becomes empty leaves the title given to Create.
    dialog.m_pm.FindControl(L"head")->SetText(L"");
    dialog.RefreshTitle();
    // An empty heading gives no caption, so the title given to Create shows again.
    EXPECT_EQ(shell->GetTitle(), L"Identity");

    // Without a name in the layout the title given to Create shows.
    CTestWindow plain(L"<Window><VerticalLayout><Button name=\"b\" text=\"Go\"/></VerticalLayout></Window>");
    ASSERT_NE(plain.Create(nullptr, L"Plain title", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100), nullptr);
    auto* plainShell = dynamic_cast<CHeadlessShell*>(plain.GetShell());
    ASSERT_NE(plainShell, nullptr);
    EXPECT_EQ(plainShell->GetTitle(), L"Plain title");
    // A window that does not override its class name reports the default role name.
    EXPECT_EQ(plainShell->GetRole(), L"TarnwickWindow");
    EXPECT_EQ(GetAccessibleTree(plain).info.sDescription, L"");
    plain.DestroyWindow();
    dialog.DestroyWindow();
}

TEST(AccessibleDump, HeadlessShellDumpsTheTree)
{
    CTestWindow wnd(
        L"<Window><HorizontalLayout><Button name=\"b\" width=\"50\" text=\"Go\" default=\"true\"/>"
        L"<Progress name=\"p\" width=\"50\" accname=\"Load\" value=\"30\"/>"
        L"<Edit name=\"e\" width=\"50\" accname=\"Name\" accdesc=\"Your name\" text=\"ab\"/>"
        L"<CheckBox name=\"c\" width=\"50\" text=\"Keep\" selected=\"true\" "
        L"enabled=\"false\"/></HorizontalLayout>"
        L"</Window>");
    ASSERT_NE(wnd.Create(nullptr, L"Dump", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100), nullptr);
    wnd.m_pm.UpdateLayout();
    auto* shell = dynamic_cast<CHeadlessShell*>(wnd.GetShell());
    ASSERT_NE(shell, nullptr);
    // Each depth level indents by two spaces. States are shown in brackets and actions in braces.
    // The value is written as value/min..max, and the range is 0..100 here because this layout
    // sets none. The disabled check box lacks enabled and focusable.
    EXPECT_EQ(Narrow(shell->DumpAccessibleTree()),
              "window \"Dump\" [enabled,visible,showing]\n"
              "  push button \"Go\" [enabled,visible,showing,focusable,default] {press}\n"
              "  progress bar \"Load\" [enabled,visible,showing] value=30/0..100\n"
              "  text \"Name\" [enabled,visible,showing,focusable,editable] text=\"ab\" caret=2 desc=\"Your "
              "name\"\n"
              "  check box \"Keep\" [visible,showing,checkable,checked] {toggle}\n");
    const _tagAccessibleNode tree = shell->GetAccessibleTree();
    ASSERT_EQ(tree.vecChildren.size(), 4u);
    // Nodes from the shell's tree point back at the controls they describe.
    EXPECT_EQ(tree.vecChildren[0].info.pControl, wnd.m_pm.FindControl(L"b"));
    wnd.DestroyWindow();
}
