// The download window on the headless shell with the real layout: what each
// page action shows and hides, the page value it leaves, and how progress
// records fill the panel row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "core/InstallPublic.h"
#include "core/TextHelpers.h"
#include "flow/DownloadFrame.h"
#include "install/MsgManager.h"
#include "ui/toolkit/headless/HeadlessBackend.h"
#include "ui/toolkit/headless/HeadlessInput.h"

namespace {

// Runs once during static initialisation: the comma expression picks the headless backend and
// points the skin resource path at the skin_anima folder beside the test executable, then yields
// true so the constant has a value to hold.
const bool g_bHeadless =
    (UseHeadlessBackend(),
     CPaintManagerUI::SetResourcePath(Utf8ToWide(TARNWICK_TEST_EXE_DIR) + L"skin_anima/"), true);

// Each test builds a real CDownloadFrame from the skin layout on the headless backend and reads
// its controls back by name.
class DownloadFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        (void)g_bHeadless;
        // The backend's clock is put in virtual mode before the frame is created, so the frame's
        // timers are set against that clock.
        CHeadlessBackend::Current()->SetVirtualClock(true);
        m_pFrame = std::make_unique<CDownloadFrame>(m_hub, m_context);
        // The style clears WS_VISIBLE, so the 650x520 dialog is built and laid out but stays
        // hidden; a null result stops the test before any lookup.
        ASSERT_NE(m_pFrame->Create(nullptr, L"Online Download", UI_WNDSTYLE_DIALOG & ~WS_VISIBLE, 0, 0, 0,
                                   650, 520),
                  nullptr);
        // No settings request in these tests.
        m_pFrame->KillTimer(CDownloadFrame::TIMER_FIRST_FETCH);
    }
    // Tests with case tables call TearDown and SetUp themselves, so this must also run a second
    // time when gtest calls it.
    void TearDown() override
    {
        // The guard makes a repeated call harmless: after a window is already destroyed and reset,
        // nothing is destroyed twice.
        if (m_pFrame && m_pFrame->IsWindow()) m_pFrame->DestroyWindow();
        m_pFrame.reset();
        // Clears any quit request left by the destroyed window so the next SetUp or test starts
        // without one.
        CWindowWnd::ClearQuitRequest();
    }

    // Callers dereference the result without a check, so every name passed here must exist in the
    // layout.
    CControlUI* Find(const wchar_t* name) { return m_pFrame->GetPaintManager().FindControl(name); }
    // Returns the first item of the DownloadCtrl panel as a container, or null when the panel has
    // no items.
    CContainerUI* Row()
    {
        auto* panel = static_cast<CContainerUI*>(Find(L"DownloadCtrl")->GetInterface(L"Container"));
        return panel != nullptr && panel->GetCount() > 0
                   ? static_cast<CContainerUI*>(panel->GetItemAt(0)->GetInterface(L"Container"))
                   : nullptr;
    }
    // By the tests below, index 0 is the status text, 1 the progress bar, 2 the remaining time (or
    // the install text), 3 the speed and 4 the percent.
    CControlUI* Child(int i) { return Row()->GetItemAt(i); }
    int Bar() { return static_cast<CProgressUI*>(Child(1)->GetInterface(L"Progress"))->GetValue(); }

    // Visibility of the page controls, in this order, as a string of 0 and 1.
    std::string Shown()
    {
        // For example "110010000011" means DownloadCtrl, the normal row, AnimLayout, minbtn and
        // closebtn are shown and the rest are hidden.
        std::string s;
        for (const wchar_t* name :
             {L"DownloadCtrl", L"HorzontalLayout_Download_Nomal", L"HorzontalLayout_Download_Offline",
              L"Title", L"AnimLayout", L"Download_Page_Offline", L"Download_Page_Over",
              L"Download_Page_Error", L"HorzontalLayout_Install_Error", L"StartNow", L"minbtn", L"closebtn"})
            s += Find(name)->IsVisible() ? '1' : '0';
        return s;
    }
    std::wstring Background() { return Find(L"VerticalLayout_background")->GetBkImage(); }

    // Both are constructor arguments of the frame; being members, they keep their state across the
    // manual TearDown and SetUp in the loops. They are declared before m_pFrame, so the frame is
    // destroyed first.
    CMsgManager m_hub;
    CInstallPublic m_context;
    std::unique_ptr<CDownloadFrame> m_pFrame;
};

TEST_F(DownloadFrameTest, AFreshWindowShowsTheDownloadPageWithTheRowsFirstTexts)
{
    // A fresh window shows the download page with no background image.
    EXPECT_EQ(Shown(), "110010000011");
    EXPECT_EQ(Background(), L"");
    ASSERT_NE(Row(), nullptr);
    EXPECT_EQ(Child(0)->GetText(), L"Downloading...");
    EXPECT_EQ(Bar(), 0);
    EXPECT_EQ(Child(2)->GetText(), L"00:00:00");
    EXPECT_EQ(Child(3)->GetText(), L"0KB/s");
    EXPECT_EQ(Child(4)->GetText(), L"0%");
    // The registered texts were translated from their keys.
    EXPECT_EQ(Find(L"Restartdownload")->GetText(), L"Retry");
    EXPECT_EQ(Find(L"StartNow")->GetText(), L"Start Now");
}

// Together, the "download again" and "finished" cases show that ShowDownloadPage and
// ShowFinishedPage leave the page value as it was: 3 after the offline page, 1 from a fresh
// window. Only the offline and error pages set 3.
TEST_F(DownloadFrameTest, EachPageShowsItsControlsBackgroundAndPageValue)
{
    // Each page from a fresh window (page value 1); the download page after
    // the offline page, as "Restartdownload" shows it.
    struct {
        const char* page;
        // An optional page action run first; null means the action starts from a fresh window.
        void (CDownloadFrame::*before)();
        void (CDownloadFrame::*action)();
        const char* shown;
        const wchar_t* background;
        // The download page value expected in the shared context after the action.
        int pageValue;
    } cases[] = {
        // DownloadCtrl, Nomal, Offline, Title, AnimLayout, Page_Offline, Page_Over, Page_Error,
        // Install_Error, StartNow, minbtn, closebtn
        {"offline", nullptr, &CDownloadFrame::ShowOfflinePage, "001101000001", L"file='NetFaild.png'", 3},
        // The close button stays: the user can always quit.
        {"download again", &CDownloadFrame::ShowOfflinePage, &CDownloadFrame::ShowDownloadPage,
         "110010000011", L"", 3},
        {"finished", nullptr, &CDownloadFrame::ShowFinishedPage, "010100100101", L"file='Download.png'", 1},
        {"error", nullptr, &CDownloadFrame::ShowErrorPage, "000100011001", L"file='InstallFaild.png'", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // The context outlives the window, so each case rebuilds the frame after resetting the
        // page value to 1; otherwise a case would see the value left by the one before.
        TearDown();
        m_context.SetDownloadPage(1);
        SetUp();
        if (c.before != nullptr) (m_pFrame.get()->*c.before)();
        (m_pFrame.get()->*c.action)();
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(Background(), c.background);
        EXPECT_EQ(m_context.GetDownloadPage(), c.pageValue);
    }
}

TEST_F(DownloadFrameTest, OfflineButtonsShowOnlyWithAnOfflineLinkElseTheMainButtonIsCentred)
{
    struct {
        const char* page;
        void (CDownloadFrame::*action)();
        const wchar_t* main;
        const wchar_t* offline;
    } pages[] = {{"offline", &CDownloadFrame::ShowOfflinePage, L"Restartdownload", L"Offlinedownload"},
                 {"error", &CDownloadFrame::ShowErrorPage, L"RestartInstall", L"OfflinedownloadInstall"}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        // The position, row width and button width are read before any page action, so they are
        // the layout's own values for the paired buttons.
        const SIZE paired = Find(page.main)->GetFixedXY();
        const int rowWidth = Find(page.main)->GetParent()->GetFixedWidth();
        const int width = Find(page.main)->GetFixedWidth();

        m_context.SetOfflineUrl(L"");
        (m_pFrame.get()->*page.action)();
        EXPECT_FALSE(Find(page.offline)->IsVisible());
        // With no offline link, the main button is moved to the middle of its row: a 400-wide row
        // and a 120-wide button give x = 140.
        EXPECT_EQ(Find(page.main)->GetFixedXY().cx, (rowWidth - width) / 2);

        // Known later (a retry that read the settings): both, as laid out.
        m_context.SetOfflineUrl(L"https://cdn.example/offline.html");
        (m_pFrame.get()->*page.action)();
        EXPECT_TRUE(Find(page.offline)->IsVisible());
        // Once a link is set, the same action puts the main button back at its laid-out position
        // beside the offline button.
        EXPECT_EQ(Find(page.main)->GetFixedXY().cx, paired.cx);
        EXPECT_EQ(Find(page.main)->GetFixedXY().cy, paired.cy);
    }
}

// Each end page focuses its main button, so that Enter or Space answers it at
// once; the download page focuses nothing. Tab then visits the page's shown
// buttons in layout order and wraps.
TEST_F(DownloadFrameTest, EachPageFocusesItsMainButtonAndTabVisitsItsButtons)
{
    struct {
        const char* page;
        void (CDownloadFrame::*before)();
        void (CDownloadFrame::*action)();
        const wchar_t* offlineUrl;
        std::vector<std::string> order;  // focused at first, then after each Tab
    } cases[] = {
        {"offline",
         nullptr,
         &CDownloadFrame::ShowOfflinePage,
         L"",
         {"Restartdownload", "closebtn", "Restartdownload"}},
        {"offline with a link",
         nullptr,
         &CDownloadFrame::ShowOfflinePage,
         L"https://cdn.example/offline.html",
         {"Restartdownload", "Offlinedownload", "closebtn", "Restartdownload"}},
        {"finished", nullptr, &CDownloadFrame::ShowFinishedPage, L"", {"StartNow", "closebtn", "StartNow"}},
        {"error",
         nullptr,
         &CDownloadFrame::ShowErrorPage,
         L"",
         {"RestartInstall", "closebtn", "RestartInstall"}},
        {"error with a link",
         nullptr,
         &CDownloadFrame::ShowErrorPage,
         L"https://cdn.example/offline.html",
         {"RestartInstall", "OfflinedownloadInstall", "closebtn", "RestartInstall"}},
        {"download again",
         &CDownloadFrame::ShowOfflinePage,
         &CDownloadFrame::ShowDownloadPage,
         L"",
         {"(none)", "minbtn", "closebtn", "minbtn"}},
    };
    // Names the control that holds keyboard focus, or "(none)" when no control does.
    auto focus = [this] {
        CControlUI* f = m_pFrame->GetPaintManager().GetFocus();
        return f != nullptr ? WideToUtf8(f->GetName()) : std::string("(none)");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        TearDown();
        m_context.SetDownloadPage(1);
        // The offline link is set before SetUp, so the frame is created with it already known.
        m_context.SetOfflineUrl(c.offlineUrl);
        SetUp();
        if (c.before != nullptr) (m_pFrame.get()->*c.before)();
        (m_pFrame.get()->*c.action)();
        std::vector<std::string> seen{focus()};
        // One Tab press per expected entry after the first; each list ends on its first entry,
        // which checks that Tab wraps.
        for (size_t i = 1; i < c.order.size(); ++i) {
            CHeadlessInput::PressKey(*m_pFrame, VK_TAB);
            seen.push_back(focus());
        }
        EXPECT_EQ(seen, c.order);
    }
}

// Enter on the offline page retries at once: the download page comes back,
// with nothing focused that a second Enter could press.
TEST_F(DownloadFrameTest, EnterOnTheOfflinePageRetries)
{
    m_pFrame->ShowOfflinePage();
    ASSERT_EQ(m_context.GetDownloadPage(), 3);
    CHeadlessInput::PressKey(*m_pFrame, VK_RETURN);
    EXPECT_EQ(m_context.GetDownloadPage(), 1);
    EXPECT_TRUE(Find(L"DownloadCtrl")->IsVisible());
    // With no control focused, the second Enter below has nothing to press: the page value stays 1
    // and the window stays open.
    EXPECT_EQ(m_pFrame->GetPaintManager().GetFocus(), nullptr);
    CHeadlessInput::PressKey(*m_pFrame, VK_RETURN);
    EXPECT_EQ(m_context.GetDownloadPage(), 1);
    EXPECT_TRUE(m_pFrame->IsWindow());
}

TEST_F(DownloadFrameTest, DownloadRecordsFillTheRowUnchangedWithAWholePercent)
{
    _tagDownloadInfo info;
    info.kind = 1;
    // 42.9 shows as 42 on the bar and "42%" in the text, so the fraction is dropped rather than
    // rounded.
    info.percent = 42.9;
    info.remaining = "00:01:05";
    info.speed = "1.25MB/s";
    m_pFrame->UpdateProgress(info);
    EXPECT_EQ(Child(0)->GetText(), L"Downloading...");
    EXPECT_EQ(Bar(), 42);
    EXPECT_EQ(Child(2)->GetText(), L"00:01:05");
    EXPECT_EQ(Child(3)->GetText(), L"1.25MB/s");
    EXPECT_EQ(Child(4)->GetText(), L"42%");

    // Percents out of range or not a number never reach the bar as such.
    for (double bad : {-5.0, 250.0, std::numeric_limits<double>::quiet_NaN()}) {
        info.percent = bad;
        m_pFrame->UpdateProgress(info);
        EXPECT_GE(Bar(), 0);
        EXPECT_LE(Bar(), 100);
        EXPECT_EQ(Child(4)->GetText(), std::to_wstring(Bar()) + L"%");
    }
}

TEST_F(DownloadFrameTest, TheFirstInstallationRecordShowsAndWidensTheTextOnce)
{
    // Resetting the row switches it to the waiting text and hides the time and speed cells while
    // the percent goes back to 0.
    m_pFrame->ResetProgressRow();
    EXPECT_EQ(Child(0)->GetText(), L"Please wait a moment...");
    EXPECT_EQ(Bar(), 0);
    EXPECT_FALSE(Child(2)->IsVisible());
    EXPECT_FALSE(Child(3)->IsVisible());
    EXPECT_EQ(Child(4)->GetText(), L"0%");
    // The width of the time cell is taken before any install record, as the base for the widening
    // checked below.
    const int width = Child(2)->GetWidth();

    _tagDownloadInfo info;
    info.kind = 2;
    info.text = L"/home/user/Downloads/qorvex_setup_free.exe";
    info.percent = 10.0;
    m_pFrame->UpdateProgress(info);
    EXPECT_EQ(Child(0)->GetText(), L"Installing...");
    EXPECT_TRUE(Child(2)->IsVisible());
    // The first install record widens the cell by 100 to make room for the path.
    EXPECT_EQ(Child(2)->GetWidth(), width + 100);
    EXPECT_EQ(Child(2)->GetText(), info.text);
    EXPECT_FALSE(Child(3)->IsVisible());

    info.text = L"second";
    info.percent = 55.5;
    m_pFrame->UpdateProgress(info);
    // A second install record replaces the text but does not widen the cell again.
    EXPECT_EQ(Child(2)->GetWidth(), width + 100);
    EXPECT_EQ(Child(2)->GetText(), L"second");
    EXPECT_EQ(Bar(), 55);
    EXPECT_EQ(Child(4)->GetText(), L"55%");
}

TEST_F(DownloadFrameTest, PleaseWaitChangesOnlyTheStatus)
{
    _tagDownloadInfo info;
    info.kind = 1;
    info.percent = 100.0;
    info.remaining = "00:00:00";
    info.speed = "3.00MB/s";
    m_pFrame->UpdateProgress(info);
    // Only the status text changes; the bar and speed keep the values from the last record.
    m_pFrame->ShowPleaseWait();
    EXPECT_EQ(Child(0)->GetText(), L"Please wait a moment...");
    EXPECT_EQ(Bar(), 100);
    EXPECT_EQ(Child(3)->GetText(), L"3.00MB/s");
}

TEST_F(DownloadFrameTest, TheSettingsUrlFollowsTheArchitectureOnTheCdnBase)
{
    const std::wstring url = CDownloadFrame::GetRemoteSettingsUrl();
    // The expected file comes from the frame's own architecture check, so the test holds on both
    // x86 and x64 machines.
    const std::wstring file =
        CDownloadFrame::IsX64System() ? L"qorvex_setup_free_x64.ini" : L"qorvex_setup_free_x86.ini";
    EXPECT_EQ(url, Utf8ToWide(TARNWICK_CDN_BASE) + L"/app_config/qorvex/" + file);
}

}  // namespace
