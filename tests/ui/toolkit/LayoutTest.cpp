// Layout passes: vertical and horizontal flow, inset, padding, floats,
// visibility changes, container editing and finding by point.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"

namespace {

std::string Pos(CControlUI* p)
{
    const RECT& r = p->GetPos();
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class LayoutTest : public ::testing::Test {
protected:
    void Build(const wchar_t* file)
    {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(file, nullptr, nullptr, &m_pm);
        ASSERT_NE(root, nullptr);
        m_pm.AttachDialog(root);
        m_pm.UpdateLayout();  // no window: the layout's own size is the client size
    }
    CControlUI* F(const wchar_t* name) { return m_pm.FindControl(name); }
    CPaintManagerUI m_pm;
};

}  // namespace

TEST_F(LayoutTest, FlowingLayoutsShareSpace)
{
    Build(L"flow.xml");
    // 200x100, inset 5: inner 5..195 x 5..95 (90 high). Fixed: a 20, c 10+3 padding, h 30,
    // child padding 3*2 = 6 -> b gets 90-20-13-30-6 = 21.
    struct {
        const wchar_t* name;
        const char* pos;
    } cases[] = {
        {L"v", "0,0,200,100"}, {L"a", "5,5,195,25"},  {L"b", "5,27,195,48"},   {L"c", "8,51,191,61"},
        {L"h", "5,65,195,95"}, {L"h1", "5,65,55,95"}, {L"h2", "55,65,125,95"}, {L"h3", "125,65,195,95"},
    };
    for (const auto& c : cases) EXPECT_EQ(Pos(F(c.name)), c.pos) << Narrow(c.name);

    // Hiding an item gives its space to the others on the next pass.
    F(L"a")->SetVisible(false);
    m_pm.UpdateLayout();
    EXPECT_EQ(Pos(F(L"b")), "5,5,195,48");
    F(L"h1")->SetFixedWidth(90);
    m_pm.UpdateLayout();
    EXPECT_EQ(Pos(F(L"h2")), "95,65,145,95");
}

TEST_F(LayoutTest, FloatingControlsKeepProgramPositions)
{
    Build(L"all.xml");
    CControlUI* red = F(L"redbox");
    EXPECT_EQ(Pos(red), "10,40,30,60");  // body starts below the 30-pixel title bar
    EXPECT_EQ(Pos(F(L"title")), "0,0,150,30");
    EXPECT_EQ(Pos(F(L"closebtn")), "270,0,300,30");
    EXPECT_EQ(Pos(F(L"captionfill")), "150,0,240,30");

    // A moved floating control stays where the program put it after a relayout.
    red->SetPos(RECT{50, 60, 90, 70});
    m_pm.NeedUpdate();
    m_pm.UpdateLayout();
    EXPECT_EQ(Pos(red), "50,60,90,70");

    EXPECT_EQ(m_pm.FindControl(POINT{55, 65}), red);
    EXPECT_EQ(m_pm.FindControl(POINT{20, 50}), F(L"body"));  // uncovered body area
    EXPECT_EQ(m_pm.FindControl(POINT{5, 5}), F(L"title"));
    EXPECT_EQ(m_pm.FindControl(POINT{500, 5}), nullptr);
    // Hidden controls are not found by point until shown.
    EXPECT_EQ(m_pm.FindControl(POINT{230, 120}), F(L"body"));
    F(L"hidden")->SetVisible(true);
    EXPECT_EQ(m_pm.FindControl(POINT{230, 120}), F(L"hidden"));
}

TEST_F(LayoutTest, ContainersAddInsertAndRemove)
{
    Build(L"flow.xml");
    auto* h = static_cast<CContainerUI*>(F(L"h"));
    auto* extra = new CButtonUI;
    extra->SetName(L"extra");
    extra->SetFixedWidth(10);
    ASSERT_TRUE(h->AddAt(extra, 0));
    EXPECT_EQ(h->GetCount(), 4);
    EXPECT_EQ(h->GetItemAt(0), extra);
    EXPECT_EQ(extra->GetParent(), h);
    EXPECT_EQ(extra->GetManager(), &m_pm);
    EXPECT_EQ(F(L"extra"), extra);
    m_pm.UpdateLayout();
    EXPECT_EQ(Pos(extra), "5,65,15,95");
    EXPECT_EQ(Pos(F(L"h1")), "15,65,65,95");

    auto* orphan = new CButtonUI;
    EXPECT_FALSE(h->AddAt(orphan, 9));  // out of range: refused, the caller keeps it
    delete orphan;
    EXPECT_FALSE(h->Add(nullptr));
    EXPECT_TRUE(h->Remove(extra));
    EXPECT_EQ(F(L"extra"), nullptr);
    EXPECT_EQ(h->GetCount(), 3);
    CButtonUI stranger;
    EXPECT_FALSE(h->Remove(&stranger));
    EXPECT_FALSE(h->RemoveAt(7));
}
