// The progress panel: a plain container to the layout, the five contents of a
// fresh progress row in English and Japanese, texts that fit their controls,
// and a sub-layout that cannot be built.
#include <gtest/gtest.h>

#include <fstream>

#include "SlideTestSupport.h"
#include "UiTestSupport.h"
#include "core/TextHelpers.h"
#include "ui/DownloadUI.h"

namespace {

// Points the resource folder elsewhere for one test and back afterwards.
class CResourceFolderSwap {
public:
    // The previous resource path is read before it is replaced, so the destructor can put it back
    // even when an assertion leaves the test early.
    explicit CResourceFolderSwap(const std::wstring& folder) : m_sOld(CPaintManagerUI::GetResourcePath())
    {
        CPaintManagerUI::SetResourcePath(folder);
    }
    ~CResourceFolderSwap() { CPaintManagerUI::SetResourcePath(m_sOld); }

private:
    std::wstring m_sOld;
};

// Each test gets a fresh slide window built from kSlideLayout, with the panel found in it by the
// name "DownloadCtrl"; a failed ASSERT in SetUp skips the test body.
class DownloadUITest : public testing::Test {
protected:
    void SetUp() override
    {
        m_wnd = OpenSlideWindow(kSlideLayout, m_effects);
        ASSERT_NE(m_wnd, nullptr);
        m_pPanel = m_wnd->Find<CDownloadUI>(L"DownloadCtrl");
        ASSERT_NE(m_pPanel, nullptr);
    }
    void TearDown() override
    {
        // The window is destroyed only if SetUp got as far as opening it.
        if (m_wnd != nullptr) m_wnd->DestroyWindow();
        m_wnd.reset();
    }

    CUiTest m_env;
    IUiEffectManagerImpl m_effects{L""};
    std::unique_ptr<CSlideTestWindow> m_wnd;
    // Points into the window's control tree and is valid only until TearDown.
    CDownloadUI* m_pPanel = nullptr;
};

}  // namespace

TEST_F(DownloadUITest, AnswersAsAPlainContainer)
{
    CContainerUI plain;
    // The panel reports the plain container's class and answers the container and control
    // interface names with itself, so the layout treats it like any container; its own names and
    // those of other controls give null.
    EXPECT_EQ(m_pPanel->GetClass(), plain.GetClass());
    for (const wchar_t* name : {L"Container", L"IContainer", L"Control"})
        EXPECT_EQ(m_pPanel->GetInterface(name), m_pPanel) << WideToUtf8(name);
    for (const wchar_t* name : {L"DownloadCtrl", L"DownloadUI", L"VerticalLayout", L"Progress"})
        EXPECT_EQ(m_pPanel->GetInterface(name), nullptr) << WideToUtf8(name);
}

TEST_F(DownloadUITest, FreshRowContentsInEachLanguage)
{
    struct {
        const char* code;
        const wchar_t* status;
    } cases[] = {{"en", L"Downloading..."}, {"ja", L"ダウンロード中..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SelectTestLanguage(c.code);
        // The count before adding: the new row must land at exactly this index, at the end.
        const int before = m_pPanel->GetCount();
        CControlUI* added = m_pPanel->AddProgressRow(L"row_" + Widen(c.code));
        ASSERT_NE(added, nullptr);
        ASSERT_EQ(m_pPanel->GetCount(), before + 1);
        EXPECT_EQ(m_pPanel->GetItemAt(before), added);
        EXPECT_EQ(added->GetName(), L"row_" + Widen(c.code));
        // The row joined the panel's window.
        EXPECT_EQ(added->GetManager(), &m_wnd->m_pm);
        // The row is registered under its name with the window's paint manager, so a search by
        // name finds it.
        EXPECT_EQ(m_wnd->m_pm.FindControl(L"row_" + Widen(c.code)), added);

        auto* row = dynamic_cast<CContainerUI*>(added);
        ASSERT_NE(row, nullptr);
        // Five children in order: status text, progress bar, remaining time, speed and percent.
        ASSERT_EQ(row->GetCount(), 5);
        EXPECT_EQ(row->GetItemAt(0)->GetText(), c.status);
        // The bar is reached through its "Progress" interface rather than by a cast of the item.
        auto* bar = dynamic_cast<CProgressUI*>(row->GetItemAt(1)->GetInterface(L"Progress"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetValue(), 0);
        EXPECT_EQ(row->GetItemAt(2)->GetText(), L"00:00:00");
        EXPECT_EQ(row->GetItemAt(3)->GetText(), L"0KB/s");
        EXPECT_EQ(row->GetItemAt(4)->GetText(), L"0%");
        for (int i = 0; i < 5; ++i) EXPECT_EQ(row->GetItemAt(i)->GetManager(), &m_wnd->m_pm) << i;
    }
}

TEST_F(DownloadUITest, RowFitsThePanelAndItsTextsFit)
{
    for (const char* code : {"en", "ja"}) {
        SCOPED_TRACE(code);
        SelectTestLanguage(code);
        // Emptying the panel leaves the new row as its only child, so its position is checked
        // against the panel's own for each language.
        m_pPanel->RemoveAll();
        auto* row = dynamic_cast<CContainerUI*>(m_pPanel->AddProgressRow(L"row"));
        ASSERT_NE(row, nullptr);
        // Positions come from the layout pass, so it runs before any GetPos is read.
        m_wnd->m_pm.UpdateLayout();
        const RECT panel = m_pPanel->GetPos();
        EXPECT_EQ(row->GetPos().left, panel.left);
        EXPECT_EQ(row->GetWidth(), 570);
        EXPECT_EQ(row->GetHeight(), 110);
        for (int i = 0; i < 5; ++i) {
            const RECT rc = row->GetItemAt(i)->GetPos();
            EXPECT_GE(rc.left, panel.left) << i;
            EXPECT_LE(rc.right, panel.right) << i;
            EXPECT_GE(rc.top, panel.top) << i;
            EXPECT_LE(rc.bottom, panel.bottom) << i;
        }
        // The bar spans the row; status and percent share a line without
        // overlapping, as do remaining time and speed, even with the time
        // control widened by 100 for the installer's status.
        EXPECT_EQ(row->GetItemAt(1)->GetWidth(), 570);
        EXPECT_LE(row->GetItemAt(0)->GetPos().right, row->GetItemAt(4)->GetPos().left);
        // The time control's right edge plus 100 still ends no later than the speed control's
        // right edge, so the time control can grow by 100 without passing it.
        EXPECT_LE(row->GetItemAt(2)->GetPos().right + 100, row->GetItemAt(3)->GetPos().right);
        for (int i : {0, 2, 3, 4}) {
            auto* label = dynamic_cast<CLabelUI*>(row->GetItemAt(i));
            ASSERT_NE(label, nullptr) << i;
            // Each label's text, measured in its own font with the window's paint manager, must
            // fit within the label's width and height.
            const SIZE sz = CRenderEngine::GetTextSize(&m_wnd->m_pm, label->GetText(), label->GetFont());
            EXPECT_LE(sz.cx, label->GetWidth()) << i;
            EXPECT_LE(sz.cy, label->GetHeight()) << i;
        }
        // An installer's status in the widened time control.
        auto* time = dynamic_cast<CLabelUI*>(row->GetItemAt(2));
        // The longer installer status of the current language must fit in the time control once
        // widened by 100.
        const SIZE status = CRenderEngine::GetTextSize(
            &m_wnd->m_pm,
            std::string(code) == "ja" ? L"ファイルをインストールしています: 42%" : L"Installing files: 42%",
            time->GetFont());
        EXPECT_LE(status.cx, time->GetWidth() + 100);
    }
}

// Two rows are distinct objects, appended in the order they were added at indexes 0 and 1.
TEST_F(DownloadUITest, RowsAppendInOrder)
{
    CControlUI* first = m_pPanel->AddProgressRow(L"first");
    CControlUI* second = m_pPanel->AddProgressRow(L"second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_pPanel->GetCount(), 2);
    EXPECT_EQ(m_pPanel->GetItemIndex(first), 0);
    EXPECT_EQ(m_pPanel->GetItemIndex(second), 1);
}

TEST_F(DownloadUITest, SubLayoutThatCannotBeBuiltAddsNothing)
{
    // Each case gives the resource folder a sub-layout that is absent, not well-formed XML, or
    // holds no control; the panel must then return null, stay empty and register no "row".
    struct {
        const char* what;
        const char* content;  // null: no file
    } cases[] = {
        {"missing", nullptr},
        {"broken XML", "<Window><Container><Label></Window>"},
        {"no control", "<Window><Font id=\"30\" name=\"Noto Sans\" size=\"15\"/></Window>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        // The temporary stream is flushed and closed at the end of this statement, before the
        // panel reads the file.
        if (c.content != nullptr) std::ofstream(dir.File("Download_SubUI.xml")) << c.content;
        // Declared after dir, the swap is undone before the temporary folder is removed at the end
        // of each iteration.
        CResourceFolderSwap swap(Widen(dir.Path()) + L"/");
        EXPECT_EQ(m_pPanel->AddProgressRow(L"row"), nullptr);
        // The panel starts each test empty, so any row added here would show in the count.
        EXPECT_EQ(m_pPanel->GetCount(), 0);
        EXPECT_EQ(m_wnd->m_pm.FindControl(L"row"), nullptr);
    }
}

TEST_F(DownloadUITest, RowWithFewerChildrenFillsWhatItHas)
{
    CTempDir dir;
    // A row with two labels is still accepted: the status text goes to the first, and the three
    // children it lacks cause no failure.
    std::ofstream(dir.File("Download_SubUI.xml")) << "<Container><Label/><Label/></Container>";
    CResourceFolderSwap swap(Widen(dir.Path()) + L"/");
    auto* row = dynamic_cast<CContainerUI*>(m_pPanel->AddProgressRow(L"short"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->GetCount(), 2);
    // No language is selected in this test, so the English status is expected.
    EXPECT_EQ(row->GetItemAt(0)->GetText(), L"Downloading...");
    // Child 1 is no progress bar here: left as it was.
    EXPECT_EQ(row->GetItemAt(1)->GetText(), L"");
}
