// Real windows of the Win32 shell under the system (wine on Xvfb in the
// build): creation, painting read back from the screen, posted input,
// timers, cross-thread posts, modal dialogs, the region and the clipboard.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ToolkitTestSupport.h"
#include "Win32Probe.h"
#include "core/TextHelpers.h"
#include "ui/toolkit/UIlib.h"
#include "ui/toolkit/win32/Win32Backend.h"
#include "ui/toolkit/win32/Win32Shell.h"

namespace {

// Doing this at static initialisation means the Win32 backend and the folder the layouts load from
// are both set before any test runs. The comma operator lets a namespace-scope constant carry the
// calls.
const bool g_bWin32 = (UseWin32Backend(), CPaintManagerUI::SetResourcePath(Utf8ToWide(TOOLKIT_TEST_DATA)), true);

// The test window under a role of its own, so that FindWindow finds it and no other.
class CRoleWindow : public CTestWindow {
public:
    // Only the pointer is kept, so the role string must outlive the window. The literals the tests
    // pass do.
    CRoleWindow(std::wstring layout, const wchar_t* pszRole) : CTestWindow(std::move(layout)), m_pszRole(pszRole) {}

protected:
    // The role becomes the registered class name, which ProbeFindWindow and ProbeClassName look
    // for.
    const wchar_t* GetWindowClassName() const override { return m_pszRole; }

private:
    const wchar_t* m_pszRole;
};

// Serves the windows (messages, then the toolkit's posted messages) until
// pred holds or ms have passed.
bool PumpUntil(const std::function<bool()>& pred, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // pred is checked only after a full round, and the deadline only after pred. So even ms 0
        // serves one round, and a condition that already holds returns after that round.
        GetUIBackend().Iterate(false);
        RunPostedMessageDrain();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // The short sleep keeps the loop from spinning while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The predicate never holds, so this serves messages for the full ms.
void Pump(int ms) { PumpUntil([] { return false; }, ms); }

void* Handle(CWindowWnd& wnd)
{
    auto* shell = dynamic_cast<CWin32Shell*>(wnd.GetShell());
    // Null when the shell isn't a CWin32Shell; callers assert on it.
    return shell != nullptr ? shell->GetWindow().GetHandle() : nullptr;
}

class Win32ShellTest : public ::testing::Test {
protected:
    void Open(const wchar_t* layout, const wchar_t* role)
    {
        m_wnd = std::make_unique<CRoleWindow>(layout, role);
        // Position and size are in layout units. WS_POPUP without a caption is what the borderless
        // checks expect.
        ASSERT_NE(m_wnd->Create(nullptr, L"shell test", WS_POPUP | WS_VISIBLE, 0, kLeft, kTop, 300, 200), nullptr);
        m_hWnd = Handle(*m_wnd);
        ASSERT_NE(m_hWnd, nullptr);
        // This waits for visibility and then 100 ms more so the first paint and messages settle.
        // Clearing the log afterwards leaves each test only its own entries.
        ASSERT_TRUE(PumpUntil([this] { return m_wnd->IsWindowVisible(); }, 3000));
        Pump(100);
        m_wnd->m_log.clear();
    }

    void TearDown() override
    {
        // Some tests already destroy the window, so IsWindow guards against a second destroy. The
        // pump lets the destruction messages run.
        if (m_wnd != nullptr && m_wnd->IsWindow()) m_wnd->DestroyWindow();
        Pump(20);
    }

    // Centre of a control in the window's client pixels.
    bool Centre(const wchar_t* name, int& x, int& y)
    {
        CControlUI* c = m_wnd->m_pm.FindControl(name);
        if (c == nullptr) return false;
        // The layout is brought up to date before reading the position. Results are layout units
        // that callers multiply by the scale.
        m_wnd->m_pm.UpdateLayout();
        RECT rc = c->GetPos();
        x = (rc.left + rc.right) / 2;
        y = (rc.top + rc.bottom) / 2;
        return true;
    }

    std::string FocusName()
    {
        CControlUI* f = m_wnd->m_pm.GetFocus();
        // "(none)" gives failure messages something to print when nothing has focus.
        return f != nullptr ? Narrow(f->GetName()) : "(none)";
    }

    static constexpr int kLeft = 100;
    static constexpr int kTop = 80;
    std::unique_ptr<CRoleWindow> m_wnd;
    void* m_hWnd = nullptr;
};

}  // namespace

TEST(Win32Scale, FollowsTheMonitorDpi)
{
    struct TCase {
        int dpi;
        int scale;
    };
    // In these cases the scale switches to 2 at 144 dpi, stays 2 at 288, and falls back to 1 for
    // 0.
    const TCase cases[] = {{96, 1}, {120, 1}, {143, 1}, {144, 2}, {192, 2}, {288, 2}, {0, 1}};
    for (const TCase& c : cases) EXPECT_EQ(W32ScaleForDpi(c.dpi), c.scale) << c.dpi << " dpi";
}

// The suite runs at 96 and at 192 dpi (TOOLKIT_EXPECT_SCALE names the scale
// the run's display must give); every other test takes the scale it finds.
TEST_F(Win32ShellTest, WindowsTakeTheScaleOfTheDisplay)
{
    // Without the variable the test is skipped. atoi turns "2" into scale 2.
    const char* expected = std::getenv("TOOLKIT_EXPECT_SCALE");
    if (expected == nullptr) GTEST_SKIP() << "TOOLKIT_EXPECT_SCALE is not set";
    const int scale = std::atoi(expected);
    EXPECT_EQ(GetUIBackend().GetWindowScale(), scale);
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellScaleWindow"));
    auto* shell = dynamic_cast<CWin32Shell*>(m_wnd->GetShell());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->GetWindow().GetScale(), scale);
    TProbeBox rc = ProbeWindowRect(m_hWnd);
    // At scale 2, the 300 by 200 layout window measures 600 by 400 device pixels.
    EXPECT_EQ(rc.right - rc.left, 300 * scale);
    EXPECT_EQ(rc.bottom - rc.top, 200 * scale);
    // Layout units come back from the system's pixels.
    RECT layout = m_wnd->GetWindowRect();
    EXPECT_EQ(layout.right - layout.left, 300);
    EXPECT_EQ(layout.left, kLeft);
}

TEST_F(Win32ShellTest, WindowIsABorderlessPopupFoundByItsRole)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellRoleWindow"));
    // The window is found by class name alone, which is why every test uses its own role.
    EXPECT_EQ(ProbeFindWindow(L"ShellRoleWindow"), m_hWnd);
    EXPECT_EQ(Narrow(ProbeClassName(m_hWnd)), "ShellRoleWindow");
    EXPECT_TRUE(ProbeIsBorderless(m_hWnd));
    EXPECT_TRUE(ProbeHasTaskbarButton(m_hWnd));
    // The title the task bar shows.
    EXPECT_EQ(Narrow(ProbeWindowText(m_hWnd)), Narrow(m_wnd->GetCaption()));
    TProbeBox rc = ProbeWindowRect(m_hWnd);
    const int s = GetUIBackend().GetWindowScale();
    EXPECT_EQ(rc.left, kLeft * s);
    EXPECT_EQ(rc.top, kTop * s);
    EXPECT_EQ(rc.right - rc.left, 300 * s);
    EXPECT_EQ(rc.bottom - rc.top, 200 * s);
    RECT toolkit = m_wnd->GetWindowRect();
    EXPECT_EQ(toolkit.left, kLeft);
    EXPECT_EQ(toolkit.right, kLeft + 300);
    EXPECT_TRUE(ProbeIsForegroundOrFocus(m_hWnd));

    m_wnd->DestroyWindow();
    // Once the window is destroyed, the class lookup must find nothing.
    EXPECT_EQ(ProbeFindWindow(L"ShellRoleWindow"), nullptr);
}

TEST_F(Win32ShellTest, PaintingShowsTheLayoutOnScreen)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellPaintWindow"));
    const int s = GetUIBackend().GetWindowScale();
    TProbeBox box = ProbeWindowRect(m_hWnd);
    const int w = box.right - box.left;
    // Maps a layout point to its pixel in the grab. At scale 2 with w 600, (20, 50) reads index
    // 100 * 600 + 40.
    auto at = [&](const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y * s) * w + x * s]; };
    std::vector<uint32_t> px;
    // The first frame may come late on a busy machine.
    bool shown = PumpUntil(
        [&] {
            px = ProbeGrabScreen(box);
            return !px.empty() && at(px, 20, 50) == 0xFF0000u;
        },
        10000);
    // An empty grab means the screen could not be read, which is reported apart from a wrong
    // colour.
    ASSERT_FALSE(px.empty()) << "the screen could not be read";
    ASSERT_TRUE(shown) << std::hex << "red box pixel: " << at(px, 20, 50);
    EXPECT_EQ(at(px, 250, 190), 0x2878C8u);  // the background picture
    EXPECT_EQ(at(px, 60, 5), 0x202020u);     // the title bar's colour
    EXPECT_EQ(at(px, 208, 78), 0x00A000u);   // the check box picture
    int textPixels = 0;
    // Counts pixels in the top-left 80 by 30 units that differ from the title bar colour. More
    // than 20 is taken as text drawn.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) textPixels += at(px, x, y) != 0x202020u;
    EXPECT_GT(textPixels, 20) << "no text drawn in the title label";

    // A change shows once invalidated and painted.
    m_wnd->Find<CControlUI>(L"redbox")->SetBkColor(0xFF0000FF);
    m_wnd->UpdateWindow();
    EXPECT_TRUE(PumpUntil(
        [&] {
            px = ProbeGrabScreen(box);
            return !px.empty() && at(px, 20, 50) == 0x0000FFu;
        },
        5000));
}

TEST_F(Win32ShellTest, RoundCornersAreAWindowRegionKeptAcrossResizes)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellRoundWindow"));  // roundcorner="6,6"
    const int s = GetUIBackend().GetWindowScale();
    struct TCase {
        int cx, cy;
    };
    // The second size checks that the region is rebuilt after a resize, not only set once.
    for (const TCase& size : {TCase{300, 200}, TCase{360, 260}}) {
        m_wnd->ResizeClient(size.cx, size.cy);
        Pump(20);
        const int w = size.cx * s, h = size.cy * s;
        // Region points are device pixels, hence the scaling. Three corners must fall outside the
        // 6-unit rounding, while the centre and the edge midpoints fall inside.
        EXPECT_EQ(ProbeRegionHit(m_hWnd, 0, 0), 0) << size.cx;
        EXPECT_EQ(ProbeRegionHit(m_hWnd, w - 1, h - 1), 0) << size.cx;
        EXPECT_EQ(ProbeRegionHit(m_hWnd, w - 1, 0), 0) << size.cx;
        EXPECT_EQ(ProbeRegionHit(m_hWnd, w / 2, h / 2), 1) << size.cx;
        EXPECT_EQ(ProbeRegionHit(m_hWnd, 0, h / 2), 1) << size.cx;
        EXPECT_EQ(ProbeRegionHit(m_hWnd, w - 1, h / 2), 1) << size.cx;
    }
    m_wnd->SetRoundCorner(0, 0);
    // With no rounding the region goes away, and the probe reports -1.
    EXPECT_EQ(ProbeRegionHit(m_hWnd, 0, 0), -1);
}

TEST_F(Win32ShellTest, PostedClickReachesNotify)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellClickWindow"));
    int x = 0, y = 0;
    ASSERT_TRUE(Centre(L"okbtn", x, y));
    const int s = GetUIBackend().GetWindowScale();
    // Centre gives layout units, but a posted click needs client device pixels.
    ASSERT_TRUE(ProbePostClick(m_hWnd, x * s, y * s));
    EXPECT_TRUE(PumpUntil([this] { return !m_wnd->m_log.empty(); }, 3000));
    // The notify handler fills m_log. Exactly one click entry must arrive.
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"click:okbtn"}));
}

TEST_F(Win32ShellTest, TabMovesTheFocusAndEnterOrSpaceClicks)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellKeysWindow"));
    // From no focus, three Tabs must visit first, edit and chk in that order.
    for (const char* expected : {"first", "edit", "chk"}) {
        ASSERT_TRUE(ProbePostKey(m_hWnd, VK_TAB, false));
        EXPECT_TRUE(PumpUntil([&] { return FocusName() == expected; }, 3000)) << FocusName() << " not " << expected;
    }
    struct TCase {
        const wchar_t* control;
        unsigned vk;
        std::vector<std::string> log;
    };
    const TCase cases[] = {
        {L"first", VK_RETURN, {"click:first"}},
        {L"first", VK_SPACE, {"click:first"}},
        {L"cancel", VK_SPACE, {"click:cancel"}},
        {L"chk", VK_RETURN, {"click:ok"}},  // Enter on a check box is the default button's
    };
    for (const TCase& c : cases) {
        // Focus is set directly and the log cleared for each case. The extra 30 ms pump lets any
        // further entry arrive and fail the comparison.
        m_wnd->m_pm.SetFocus(m_wnd->Find<CControlUI>(c.control));
        m_wnd->m_log.clear();
        ASSERT_TRUE(ProbePostKey(m_hWnd, c.vk, false));
        EXPECT_TRUE(PumpUntil([&] { return !m_wnd->m_log.empty(); }, 3000));
        Pump(30);
        EXPECT_EQ(m_wnd->m_log, c.log) << Narrow(c.control) << " key " << c.vk;
    }
}

TEST_F(Win32ShellTest, CharactersReachTheEditBoxWithSurrogatesJoined)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellCharsWindow"));
    auto* edit = m_wnd->Find<CEditUI>(L"edit");
    ASSERT_NE(edit, nullptr);
    edit->SetText(L"");
    m_wnd->m_pm.SetFocus(edit);
    // A key's control character (Backspace as WM_CHAR 8) is not text; the
    // key itself deletes.
    for (wchar_t c : {L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'b', L'\b', L'\t'})
        ASSERT_TRUE(ProbePostChar(m_hWnd, c));
    // 0xD83D then 0xDE00 arrive as two WM_CHAR messages and must end as the single character
    // U+1F600. The \b and \t after them must add nothing.
    const std::wstring expected = L"a\U0001F600b";
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == expected; }, 3000)) << Narrow(edit->GetText());
    // The wait lets any later character that would change the text be handled before the final
    // check.
    Pump(50);
    EXPECT_EQ(Narrow(edit->GetText()), Narrow(expected));
    ASSERT_TRUE(ProbePostKey(m_hWnd, VK_BACK, false));
    // One Backspace must remove both halves of the surrogate pair.
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == L"a\U0001F600"; }, 3000)) << Narrow(edit->GetText());
}

TEST_F(Win32ShellTest, CloseRequestsFromTheSystemCloseTheWindow)
{
    struct TCase {
        const char* name;
        std::function<bool(void*)> send;
    };
    const TCase cases[] = {
        {"WM_CLOSE", [](void* h) { return ProbePostClose(h); }},
        {"Alt+F4", [](void* h) { return ProbePostKey(h, VK_F4, true); }},
    };
    for (const TCase& c : cases) {
        // Each case opens a fresh window because the previous one was closed. Reusing the role
        // works only because that window is gone.
        ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellCloseWindow"));
        ASSERT_TRUE(c.send(m_hWnd));
        // m_wnd outlives its handle; IsWindow turns false once the system closes it.
        EXPECT_TRUE(PumpUntil([this] { return !m_wnd->IsWindow(); }, 3000)) << c.name;
        EXPECT_EQ(ProbeFindWindow(L"ShellCloseWindow"), nullptr) << c.name;
    }
}

TEST_F(Win32ShellTest, TimersFireOnTheWindowThreadAndStop)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellTimerWindow"));
    int ticks = 0;
    const std::thread::id windowThread = std::this_thread::get_id();
    bool elsewhere = false;
    m_wnd->m_onMessage = [&](UINT uMsg, WPARAM wParam, LPARAM, LRESULT&) {
        // Only timer 7 is counted. Other messages return false and reach the toolkit.
        if (uMsg != WM_TIMER || wParam != 7) return false;
        ++ticks;
        // Records whether any tick ran on a thread other than the test's.
        elsewhere |= std::this_thread::get_id() != windowThread;
        return true;
    };
    ASSERT_TRUE(m_wnd->SetTimer(7, 20));
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }, 5000)) << ticks;
    EXPECT_FALSE(elsewhere);
    ASSERT_TRUE(m_wnd->KillTimer(7));
    const int stopped = ticks;
    Pump(200);
    // After KillTimer, 200 ms (ten intervals of 20 ms) must pass without a tick.
    EXPECT_EQ(ticks, stopped);
}

TEST_F(Win32ShellTest, PostsFromAnotherThreadRunOnTheWindowThreadOrFreeTheirPayload)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellPostWindow"));
    // Static so the local struct's destructor can reach it. It is reset before each phase.
    static std::atomic<int> s_freed{0};
    struct TPayload {
        explicit TPayload(const char* pszText) : sText(pszText) {}
        TPayload(const TPayload&) = delete;
        TPayload& operator=(const TPayload&) = delete;
        ~TPayload() { ++s_freed; }
        std::string sText;
    };
    s_freed = 0;
    const UINT kMsg = WM_USER + 55;
    std::vector<std::string> received;
    bool elsewhere = false;
    const std::thread::id windowThread = std::this_thread::get_id();
    m_wnd->m_onMessage = [&](UINT uMsg, WPARAM, LPARAM lParam, LRESULT&) {
        if (uMsg != kMsg) return false;
        // The first phase expects s_freed to reach 3, so each payload taken here must be freed
        // once it has been handled.
        received.push_back(CWindowWnd::TakePayload<TPayload>(lParam)->sText);
        elsewhere |= std::this_thread::get_id() != windowThread;
        return true;
    };
    HWND hWnd = m_wnd->GetHWND();
    // The handle is captured by value. The worker posts three payloads, and their order must
    // survive.
    std::thread worker([hWnd] {
        for (const char* text : {"one", "two", "three"})
            CWindowWnd::PostOwned(hWnd, kMsg, 0, std::make_unique<TPayload>(text));
    });
    // The loop waits blocked until the worker's wake arrives.
    CWindowWnd::RunLoopUntil([&] { return received.size() == 3; });
    // Joined only after the loop has seen all three messages.
    worker.join();
    EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(s_freed.load(), 3);

    // Waiting when the window goes: nobody receives it, the payload is freed.
    s_freed = 0;
    received.clear();
    std::thread late([hWnd] { CWindowWnd::PostOwned(hWnd, kMsg, 0, std::make_unique<TPayload>("late")); });
    late.join();
    // The late message is still queued when the window is destroyed. It must never be delivered,
    // yet its payload must still be freed.
    m_wnd->DestroyWindow();
    Pump(50);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(s_freed.load(), 1);
}

TEST_F(Win32ShellTest, ModalDialogDisablesItsOwnerAndReturnsItsResult)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellOwnerWindow"));
    CRoleWindow dialog(L"dialog.xml", L"ShellModalDialog");
    // The dialog is owned by the test window. It is created without WS_VISIBLE; ShowModal shows
    // it.
    ASSERT_NE(dialog.Create(m_wnd->GetHWND(), L"dialog", WS_POPUP, 0, 150, 120, 200, 100), nullptr);
    dialog.m_onNotify = [&dialog](TNotifyUI& msg) {
        // Close(42) ends the modal loop, and 42 becomes ShowModal's result.
        if (msg.sType == L"click" && msg.pSender->GetName() == L"Nobtn") dialog.Close(42);
    };
    void* hDialog = Handle(dialog);
    // An owned dialog gets no task bar button.
    EXPECT_FALSE(ProbeHasTaskbarButton(hDialog));
    bool ownerDisabled = false;
    bool clicked = false;
    // Runs inside the dialog's loop: checks the owner, then clicks "No".
    uintptr_t timer = GetUIBackend().AddTimer(50, [&] {
        if (clicked || !dialog.IsWindowVisible()) return;
        clicked = true;
        // The owner's state is sampled while the dialog is modal.
        ownerDisabled = !ProbeIsEnabled(m_hWnd);
        int x = 0, y = 0;
        CControlUI* no = dialog.m_pm.FindControl(L"Nobtn");
        dialog.m_pm.UpdateLayout();
        x = (no->GetPos().left + no->GetPos().right) / 2;
        y = (no->GetPos().top + no->GetPos().bottom) / 2;
        const int s = GetUIBackend().GetWindowScale();
        ProbePostClick(hDialog, x * s, y * s);
    });
    UINT result = dialog.ShowModal();
    // The timer refers to locals, so it is removed as soon as ShowModal returns.
    GetUIBackend().RemoveTimer(timer);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(result, 42u);
    // The owner must be enabled again after the dialog closes.
    EXPECT_TRUE(ProbeIsEnabled(m_hWnd));
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(ProbeFindWindow(L"ShellModalDialog"), nullptr);
}

TEST_F(Win32ShellTest, MaximiseFillsTheWorkAreaAndRestoreReturns)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellMaxWindow"));
    const TProbeBox before = ProbeWindowRect(m_hWnd);
    m_wnd->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // SendMessage is synchronous, so the window is maximised when it returns and no pump is
    // needed.
    EXPECT_TRUE(m_wnd->IsMaximized());
    TProbeBox work = ProbePrimaryWorkArea(), now = ProbeWindowRect(m_hWnd);
    EXPECT_EQ(now.left, work.left);
    EXPECT_EQ(now.top, work.top);
    EXPECT_EQ(now.right, work.right);
    EXPECT_EQ(now.bottom, work.bottom);
    m_wnd->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    now = ProbeWindowRect(m_hWnd);
    // Restore must bring back the earlier rectangle.
    EXPECT_EQ(now.left, before.left);
    EXPECT_EQ(now.right, before.right);
    EXPECT_EQ(now.bottom, before.bottom);

    m_wnd->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // Minimise and restore are checked through the pump, so they need not happen inside the call.
    EXPECT_TRUE(PumpUntil([this] { return m_wnd->IsMinimized(); }, 3000));
    m_wnd->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(PumpUntil([this] { return !m_wnd->IsMinimized(); }, 3000));
    EXPECT_EQ(ProbeWindowRect(m_hWnd).left, before.left);
}

TEST_F(Win32ShellTest, MouseMessagesArriveInLayoutUnits)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellMouseWindow"));
    const int s = GetUIBackend().GetWindowScale();
    struct TSeen {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<TSeen> seen;
    m_wnd->m_onMessage = [&](UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT&) {
        // Returning false lets the messages reach the toolkit. Only these four kinds are recorded.
        if (uMsg == WM_MOUSEWHEEL || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_MOUSELEAVE || uMsg == WM_MOUSEMOVE)
            seen.push_back(TSeen{uMsg, wParam, lParam});
        return false;
    };
    struct TCase {
        const char* name;
        std::function<bool()> post;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Layout units. The wheel is posted at screen device pixels and expected back in layout units:
    // at scale 2 with left 100, x is posted as 300 and expected as 150.
    const RECT win = m_wnd->GetWindowRect();
    // -120 as 16 bits is 0xFF88, shifted into wParam's high word. The double click posted at (80,
    // 180) at scale 2 comes back as (40, 90). An lParam of -1 means "not compared".
    const TCase cases[] = {
        {"wheel down", [&] { return ProbePostWheel(m_hWnd, (win.left + 50) * s, (win.top + 60) * s, -120); },
         WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16,
         MAKELPARAM(win.left + 50, win.top + 60)},
        {"double click", [&] { return ProbePostDoubleClick(m_hWnd, 40 * s, 90 * s); }, WM_LBUTTONDBLCLK, MK_LBUTTON,
         MAKELPARAM(40, 90)},
        {"leave", [&] { return ProbePostMouseLeave(m_hWnd); }, WM_MOUSELEAVE, 0, -1},
    };
    for (const TCase& c : cases) {
        seen.clear();
        ASSERT_TRUE(c.post()) << c.name;
        EXPECT_TRUE(PumpUntil([&] {
            for (const TSeen& m : seen)
                if (m.msg == c.msg) return true;
            return false;
        }, 3000)) << c.name;
        // Every matching message is checked, including repeats.
        for (const TSeen& m : seen) {
            if (m.msg != c.msg) continue;
            EXPECT_EQ(m.wParam, c.wParam) << c.name;
            if (c.lParam != -1) {
                EXPECT_EQ(m.lParam, c.lParam) << c.name;
            }
        }
    }
}

TEST_F(Win32ShellTest, IconAndPointerFollowTheToolkit)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellIconWindow"));
    // The same 16 px picture must serve as both the big and the small icon.
    m_wnd->SetIcon(129);  // icon129.png: 16 px, without a 2x variant: one picture for both sizes
    EXPECT_TRUE(ProbeHasIcons(m_hWnd, 16, 16));
    auto* shell = m_wnd->GetShell();
    struct TCase {
        E_UICURSOR cursor;
        int shown;
    };
    for (const TCase& c : {TCase{UICURSOR_HAND, 1}, TCase{UICURSOR_IBEAM, 2}, TCase{UICURSOR_ARROW, 0}}) {
        // The probe sends WM_SETCURSOR, so the pointer the shell chooses is read back at once.
        shell->SetCursor(c.cursor);
        EXPECT_EQ(ProbeClientCursor(m_hWnd), c.shown) << c.cursor;
    }
}

TEST_F(Win32ShellTest, FolderPickerIsOwnedAndAnswersTheChosenFolder)
{
    // Fonts are registered for GDI before the picker opens. If none was added, the test stops
    // here.
    ASSERT_GT(ProbeAddGdiFonts(Utf8ToWide(TOOLKIT_TEST_FONTS)), 0);
    ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellPickerWindow"));
    // The data folder as the system spells it, typed with a trailing separator.
    std::wstring folder = Utf8ToWide(TOOLKIT_TEST_DATA);
    // The path uses backslashes. expected also drops trailing separators, so "C:\data\" is
    // expected back as "C:\data".
    for (wchar_t& ch : folder)
        if (ch == L'/') ch = L'\\';
    std::wstring expected = folder;
    while (!expected.empty() && expected.back() == L'\\') expected.pop_back();
    struct TCase {
        const char* name;
        std::wstring answer;
        std::wstring result;
    };
    const TCase cases[] = {
        {"cancelled", L"", L""},
        {"folder", folder, expected},
        {"drive root keeps its separator", folder.substr(0, 3), folder.substr(0, 3)},
    };
    for (const TCase& c : cases) {
        bool answered = false, ownerDisabled = false;
        // PickFolder blocks, so this timer runs inside the picker's loop and tries every 100 ms
        // until it answers.
        uintptr_t timer = GetUIBackend().AddTimer(100, [&] {
            if (!answered) answered = ProbeAnswerFolderPicker(m_hWnd, c.answer, ownerDisabled);
        });
        // The cancelled case expects an empty result.
        std::wstring result = m_wnd->PickFolder(L"Pick a folder");
        GetUIBackend().RemoveTimer(timer);
        EXPECT_TRUE(answered) << c.name;
        EXPECT_TRUE(ownerDisabled) << c.name;
        EXPECT_TRUE(ProbeIsEnabled(m_hWnd)) << c.name;
        // Compared without case: the picker gives the folder as the file system spells it.
        EXPECT_EQ(Narrow(LowerCase(result)), Narrow(LowerCase(c.result))) << c.name;
    }
}

TEST_F(Win32ShellTest, DraggingTheCaptionMovesTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellDragWindow"));  // caption: the top 30 units
    const int s = GetUIBackend().GetWindowScale();
    const TProbeBox before = ProbeWindowRect(m_hWnd);
    int x = 0, y = 0;
    ASSERT_TRUE(Centre(L"captionfill", x, y));
    // Screen pixels: the window's origin plus the scaled centre of the caption fill, moved by 60
    // by 40 units.
    ProbeStartDrag(before.left + x * s, before.top + y * s, 60 * s, 40 * s);
    // The system's move loop runs inside the press; the window follows the pointer.
    bool moved = PumpUntil([&] { return ProbeWindowRect(m_hWnd).left == before.left + 60 * s; }, 5000);
    // The drag thread is joined before any assertion, even when the wait timed out.
    ProbeWaitDrag();
    Pump(100);
    EXPECT_TRUE(moved);
    TProbeBox after = ProbeWindowRect(m_hWnd);
    EXPECT_EQ(after.left, before.left + 60 * s);
    EXPECT_EQ(after.top, before.top + 40 * s);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The toolkit sees the new place, and the drag was no click.
    RECT rc = m_wnd->GetWindowRect();
    EXPECT_EQ(rc.left, kLeft + 60);
    EXPECT_EQ(rc.top, kTop + 40);
    // rfind with position 0 tests for a prefix, so no entry may start with "click:".
    for (const std::string& entry : m_wnd->m_log) EXPECT_EQ(entry.rfind("click:", 0), std::string::npos) << entry;
}

TEST_F(Win32ShellTest, DpiChangeRedrawsAtTheNewScaleWithTheLayoutKept)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"all.xml", L"ShellDpiWindow"));
    auto* shell = dynamic_cast<CWin32Shell*>(m_wnd->GetShell());
    ASSERT_NE(shell, nullptr);
    // To the other scale: 96 -> 192 dpi, or 192 -> 96 in the doubled run.
    const int before = shell->GetWindow().GetScale();
    // Switches to the other scale: 1 becomes 2, and 2 becomes 1.
    const int after = before == 1 ? 2 : 1;
    // Device pixels at the new scale. With after 2 this is (80, 60, 680, 460).
    const TProbeBox suggested{40 * after, 30 * after, 40 * after + 300 * after, 30 * after + 200 * after};
    ProbeSendDpiChanged(m_hWnd, 96 * after, suggested);
    // The message was sent, so the new scale must already hold when the call returns.
    EXPECT_EQ(shell->GetWindow().GetScale(), after);
    TProbeBox rc = ProbeWindowRect(m_hWnd);
    EXPECT_EQ(rc.left, suggested.left);
    EXPECT_EQ(rc.top, suggested.top);
    EXPECT_EQ(rc.right - rc.left, 300 * after);
    EXPECT_EQ(rc.bottom - rc.top, 200 * after);
    RECT layout = m_wnd->GetWindowRect();
    // 80 device pixels at scale 2 give 40 layout units.
    EXPECT_EQ(layout.left, 40);
    EXPECT_EQ(layout.right - layout.left, 300);
    // The round corners follow the new size.
    EXPECT_EQ(ProbeRegionHit(m_hWnd, 300 * after - 1, 200 * after - 1), 0);
    EXPECT_EQ(ProbeRegionHit(m_hWnd, 300 * after - 1, 100 * after), 1);
    // The red box is drawn at its layout place in the new scale's pixels.
    const int w = rc.right - rc.left;
    std::vector<uint32_t> px;
    // Same mapping as in the painting test, but with the new scale.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y * after) * w + x * after]; };
    EXPECT_TRUE(PumpUntil(
        [&] {
            px = ProbeGrabScreen(rc);
            return !px.empty() && at(20, 50) == 0xFF0000u && at(250, 190) == 0x2878C8u;
        },
        5000));
}

TEST_F(Win32ShellTest, InputMethodIsPlacedAtTheCaret)
{
    ASSERT_NO_FATAL_FAILURE(Open(L"keys.xml", L"ShellImeWindow"));
    const int s = GetUIBackend().GetWindowScale();
    // The caret rectangle is in layout units. The composition point is expected at its top-left,
    // in device pixels.
    m_wnd->GetShell()->SetImeArea(true, RECT{30, 12, 31, 28});
    int x = -1, y = -1;
    // Skipped rather than failed when the system gives the window no input context.
    if (!ProbeImeCompositionPoint(m_hWnd, x, y)) GTEST_SKIP() << "the system gives this window no input context";
    EXPECT_EQ(x, 30 * s);
    EXPECT_EQ(y, 12 * s);
}

TEST(Win32Clipboard, TextRoundTripsBothWays)
{
    IUIBackend& backend = GetUIBackend();
    // Latin-1, CJK and a surrogate pair test the text conversion both ways.
    const std::wstring text = L"Gr\u00FC\u00DFe \u65E5\u672C \U0001F600";
    backend.SetClipboardText(text);
    // Text the backend set must read back through the system's own calls.
    EXPECT_EQ(Narrow(ProbeGetClipboard()), Narrow(text));
    ASSERT_TRUE(ProbeSetClipboard(L"from the system"));
    EXPECT_EQ(Narrow(backend.GetClipboardText()), "from the system");
    // An empty string must round-trip as empty.
    backend.SetClipboardText(L"");
    EXPECT_EQ(Narrow(backend.GetClipboardText()), "");
}
