// The events a screen-reader bridge sends, from two trees of a real window on
// the headless shell: nothing for the first tree or an unchanged one; states,
// names and texts; nodes shown and hidden in order; the focus moving (off
// before on) and repeated; progress values held to one a second and flushed
// by a new page; a new page announcing its name and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/AccessibleTracker.h"

namespace {

class AccessibleTrackerTest : public CTestWindowFixture {
protected:
    void SetUp() override
    {
        OpenWindow(L"accessible.xml", 0, 0, 400, 300);
        m_tracker.Update(Tree(), m_now);
    }
    _tagAccessibleNode Tree()
    {
        m_wnd->m_pm.UpdateLayout();
        return GetAccessibleTree(*m_wnd);
    }
    CControlUI* Control(const wchar_t* name) { return m_wnd->m_pm.FindControl(name); }
    // The events of the window's tree now, as "type name [detail]" lines.
    std::vector<std::string> Events(uint64_t advanceMs = 10)
    {
        m_now += advanceMs;
        std::vector<std::string> out;
        for (const _tagAccessibleEvent& ev : m_tracker.Update(Tree(), m_now)) out.push_back(Line(ev));
        return out;
    }
    std::string NameOf(const _tagAccessibleKey& key) const
    {
        const _tagAccessibleNode* node = m_tracker.Find(key);
        return node != nullptr ? Narrow(node->info.sName) : (key.IsWindow() ? "window" : "?");
    }
    std::string Line(const _tagAccessibleEvent& ev) const
    {
        switch (ev.eType) {
            case ACCEVENT_ADDED:
                return "added " + NameOf(ev.key) + " at " + std::to_string(ev.iIndex) + " of " +
                       NameOf(ev.parent);
            case ACCEVENT_REMOVED:
                return "removed at " + std::to_string(ev.iIndex) + " of " + NameOf(ev.parent);
            case ACCEVENT_NAME:
                return "name " + NameOf(ev.key);
            case ACCEVENT_DESCRIPTION:
                return "description " + NameOf(ev.key);
            case ACCEVENT_STATE:
                return "state " + NameOf(ev.key) + " " + Narrow(AccessibleStateNames(ev.uState)) +
                       (ev.bOn ? " on" : " off");
            case ACCEVENT_VALUE:
                return "value " + NameOf(ev.key) + " " + std::to_string(m_tracker.Find(ev.key)->info.nValue);
            case ACCEVENT_TEXT:
                return "text " + NameOf(ev.key) + " was " + std::to_string(ev.nOldLength);
            case ACCEVENT_CARET:
                return "caret " + NameOf(ev.key) + " " + std::to_string(ev.iIndex);
            case ACCEVENT_ANNOUNCE:
                return "announce " + Narrow(ev.sText);
        }
        return "?";
    }

    CAccessibleTracker m_tracker;
    uint64_t m_now = 100000;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(AccessibleTrackerTest, FirstAndUnchangedTreesSayNothing)
{
    CAccessibleTracker fresh;
    EXPECT_TRUE(fresh.Update(Tree(), 5).empty());
    EXPECT_TRUE(fresh.Update(Tree(), 6).empty());
    EXPECT_EQ(Events(), Lines{});
}

TEST_F(AccessibleTrackerTest, StateNameAndTextChanges)
{
    auto* check = dynamic_cast<CCheckBoxUI*>(Control(L"chk"));
    ASSERT_NE(check, nullptr);
    check->SetCheck(!check->IsSelected());
    const bool nowChecked = check->IsSelected();
    EXPECT_EQ(Events(), Lines{std::string("state Send reports checked ") + (nowChecked ? "on" : "off")});

    Control(L"off")->SetEnabled(true);
    EXPECT_EQ(Events(), (Lines{"state Off enabled on", "state Off focusable on"}));

    // "raw" shows its markup as it is: ten characters.
    Control(L"raw")->SetText(L"cooked");
    EXPECT_EQ(Events(), (Lines{"name cooked", "text cooked was 10"}));
}

TEST_F(AccessibleTrackerTest, ShownAndHiddenNodesInLayoutOrder)
{
    // "Hidden" sits between "Off" and "Mouse" in the first row (after the
    // window's first four children).
    Control(L"hiddenbtn")->SetVisible(true);
    EXPECT_EQ(Events(), Lines{"added Hidden at 4 of Accessible sample"});
    Control(L"hiddenbtn")->SetVisible(false);
    Control(L"ok")->SetVisible(false);
    // The later place first, so that each index holds when it is applied.
    EXPECT_EQ(Events(), (Lines{"removed at 4 of Accessible sample", "removed at 0 of Accessible sample"}));
    // A node's key is its control: the same object comes back.
    Control(L"ok")->SetVisible(true);
    EXPECT_EQ(Events(), Lines{"added OK at 0 of Accessible sample"});
}

TEST_F(AccessibleTrackerTest, FocusMovesOffThenOnAndRepeats)
{
    Control(L"ok")->SetFocus();
    EXPECT_EQ(Events(), Lines{"state OK focused on"});
    Control(L"edit")->SetFocus();
    const Lines moved = Events();
    ASSERT_GE(moved.size(), 2u);
    EXPECT_EQ(moved[moved.size() - 2], "state OK focused off");
    EXPECT_EQ(moved.back(), "state Folder focused on");
    EXPECT_EQ(Events(), Lines{});
    m_tracker.RepeatFocus();
    EXPECT_EQ(Events(), Lines{"state Folder focused on"});
    EXPECT_EQ(Events(), Lines{});
}

TEST_F(AccessibleTrackerTest, ProgressValuesAtMostOnceASecond)
{
    auto* progress = dynamic_cast<CProgressUI*>(Control(L"prog"));
    ASSERT_NE(progress, nullptr);
    progress->SetValue(60);
    EXPECT_EQ(Events(), Lines{"value Copying 60"});
    progress->SetValue(70);
    EXPECT_EQ(Events(100), Lines{});
    progress->SetValue(80);
    EXPECT_EQ(Events(100), Lines{});
    // Held back until a second after the last one, then the latest value.
    EXPECT_EQ(m_tracker.GetNextDue(), m_now - 200 + CAccessibleTracker::kValueIntervalMs);
    EXPECT_EQ(Events(799), Lines{});
    EXPECT_EQ(Events(1), Lines{"value Copying 80"});
    EXPECT_EQ(m_tracker.GetNextDue(), 0u);
    // Back to the value last said: nothing new to say.
    progress->SetValue(90);
    Events(10);
    progress->SetValue(80);
    EXPECT_EQ(Events(2000), Lines{});
}

TEST_F(AccessibleTrackerTest, NewPageIsAnnouncedAndFlushesValues)
{
    auto* progress = dynamic_cast<CProgressUI*>(Control(L"prog"));
    ASSERT_NE(progress, nullptr);
    progress->SetValue(60);
    Events();
    progress->SetValue(65);
    EXPECT_EQ(Events(), Lines{});
    Control(L"panel")->SetVisible(false);
    Events();
    Control(L"panel")->SetVisible(true);
    Control(L"inner")->SetText(L"Ready to go.");
    // The page, its announcement (its name, then its texts) and the held
    // value at once.
    EXPECT_EQ(Events(), (Lines{"added Options at 19 of Accessible sample", "announce Options Ready to go.",
                               "value Copying 65"}));
}
