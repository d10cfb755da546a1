// Windows on the headless shell: message loop and quit, messages (and owned
// payloads) posted from worker threads, timers on a virtual and a real clock,
// modal dialogs inside notification handlers and ended by a quit, close codes,
// placement, listeners that close the window, the window-thread check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/headless/HeadlessBackend.h"
#include "ui/toolkit/headless/HeadlessInput.h"
#include "ui/toolkit/headless/HeadlessShell.h"

namespace {

// Returns the headless backend that is current for the test, and records a failure if there is
// none.
CHeadlessBackend& Backend()
{
    CHeadlessBackend* b = CHeadlessBackend::Current();
    EXPECT_NE(b, nullptr);
    return *b;
}

// For its scope, VirtualClock makes the backend's clock virtual, so timer times come out exact, as
// in the 50/100/200 list below. On destruction it turns the virtual clock off again, so later
// tests run on real time.
class VirtualClock {
public:
    VirtualClock() { Backend().SetVirtualClock(true); }
    ~VirtualClock() { Backend().SetVirtualClock(false); }
};

// A dialog as the installer's message dialogs are: built from a layout, its
// answer buttons close it with a code.
class CAnswerDialog : public WindowImplBase {
public:
    // When set, Escape returns 1 before the base class sees the key, so Escape does not close the
    // dialog.
    bool m_bSwallowEscape = false;
    // Counts OnFinalMessage calls. The tests expect exactly one after the dialog has gone.
    int m_nFinal = 0;
    std::wstring GetSkinFile() override { return L"dialog.xml"; }
    // The Yesbtn and Nobtn clicks close with IDYES or IDNO. The base Notify still runs for every
    // notification, including those clicks.
    void Notify(TNotifyUI& msg) override
    {
        if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender->GetName() == L"Yesbtn")
            Close(IDYES);
        else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender->GetName() == L"Nobtn")
            Close(IDNO);
        WindowImplBase::Notify(msg);
    }
    void OnFinalMessage(HWND) override { ++m_nFinal; }

protected:
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override
    {
        if (m_bSwallowEscape && wParam == VK_ESCAPE) return 1;
        return WindowImplBase::ResponseDefaultKeyEvent(wParam);
    }
};

}  // namespace

TEST(WindowWnd, PostedMessagesFromWorkerThreadsArriveInOrder)
{
    CTestWindow wnd(L"dialog.xml");
    ASSERT_NE(wnd.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    // Four threads post 300 messages each. wParam carries the thread's index and lParam its
    // running number, so the order can be checked per sender.
    constexpr int kThreads = 4, kEach = 300;
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    // Posts from different threads may interleave, but each thread's own sequence must arrive in
    // order. The 1200th message posts the quit that ends MessageLoop.
    wnd.m_onMessage = [&](UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT&) {
        if (uMsg != WM_USER + 101) return false;
        seen[wParam].push_back(static_cast<int>(lParam));
        if (++total == kThreads * kEach) PostQuitMessage(0);
        return true;
    };
    std::vector<std::thread> workers;
    HWND h = wnd.GetHWND();
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([h, t] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(CWindowWnd::PostMessage(h, WM_USER + 101, t, i));
        });
    }
    CPaintManagerUI::MessageLoop();
    // Joined after the loop: every worker has posted its last message by then.
    for (auto& w : workers) w.join();
    EXPECT_EQ(total, kThreads * kEach);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
    }
    // Destroying the window makes its handle stale for the post that follows.
    wnd.DestroyWindow();
    // A window that is gone accepts no more messages.
    EXPECT_FALSE(CWindowWnd::PostMessage(h, WM_USER, 0, 0));
}

TEST(WindowWnd, TimersOnAVirtualClock)
{
    VirtualClock clock;
    CTestWindow wnd(L"dialog.xml");
    ASSERT_NE(wnd.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    // Each firing records the timer id and the virtual milliseconds elapsed since start.
    std::vector<std::pair<WPARAM, uint64_t>> fired;
    uint64_t start = Backend().NowMs();
    wnd.m_onMessage = [&](UINT uMsg, WPARAM wParam, LPARAM, LRESULT&) {
        if (uMsg != WM_TIMER) return false;
        fired.emplace_back(wParam, Backend().NowMs() - start);
        auto count = [&](WPARAM id) {
            return std::count_if(fired.begin(), fired.end(), [id](const auto& f) { return f.first == id; });
        };
        // Re-arming an id replaces the timer: 3 would be due again at 100 otherwise.
        if (wParam == 1 && count(1) == 1) wnd.SetTimer(3, 1000);
        // After its fifth firing (at 500) timer 1 is killed, which is why the later KillTimer(1)
        // returns false for an id that is no longer armed.
        if (wParam == 1 && count(1) == 5) wnd.KillTimer(1);
        // The second firing of timer 2 (at 500) stops what is left and ends the loop.
        if (wParam == 2 && count(2) == 2) {
            wnd.KillTimer(2);
            wnd.KillTimer(3);
            PostQuitMessage(0);
        }
        return true;
    };
    ASSERT_TRUE(wnd.SetTimer(1, 100));
    ASSERT_TRUE(wnd.SetTimer(2, 250));
    ASSERT_TRUE(wnd.SetTimer(3, 50));
    CPaintManagerUI::MessageLoop();
    // Trace: 3 fires at 50. Timer 1 at 100 re-arms 3 for 1000 ms, moving it past 1100, so it never
    // fires again. Timer 1 fires at 100 through 500, and 2 at 250 and 500. At 500 the list puts
    // timer 1 before timer 2.
    EXPECT_EQ(fired, (std::vector<std::pair<WPARAM, uint64_t>>{
                         {3, 50}, {1, 100}, {1, 200}, {2, 250}, {1, 300}, {1, 400}, {1, 500}, {2, 500}}));
    EXPECT_FALSE(wnd.KillTimer(1));
    wnd.DestroyWindow();
}

TEST(WindowWnd, TimerOnRealClockAndNoTimerAfterDestroy)
{
    auto wnd = std::make_unique<CTestWindow>(L"dialog.xml");
    ASSERT_NE(wnd->Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    int ticks = 0;
    wnd->m_onMessage = [&](UINT uMsg, WPARAM, LPARAM, LRESULT&) {
        if (uMsg == WM_TIMER && ++ticks == 3) PostQuitMessage(0);
        return uMsg == WM_TIMER;
    };
    auto t0 = std::chrono::steady_clock::now();
    // A 20 ms period means three ticks take at least 60 ms in theory. The check below requires at
    // least 55 ms, a little under that.
    wnd->SetTimer(7, 20);
    CPaintManagerUI::MessageLoop();
    EXPECT_EQ(ticks, 3);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(55));

    // The window goes away with a timer armed: the timer goes with it.
    wnd->SetTimer(8, 1);
    wnd->DestroyWindow();
    wnd.reset();
    CTestWindow other(L"dialog.xml");
    ASSERT_NE(other.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    other.SetTimer(1, 30);
    // Returning false passes the timer on to the default handling. The other window's 30 ms timer
    // only ends this loop, and ticks must still be 3, so timer 8 never fired.
    other.m_onMessage = [&](UINT uMsg, WPARAM, LPARAM, LRESULT&) {
        if (uMsg == WM_TIMER) PostQuitMessage(0);
        return false;
    };
    CPaintManagerUI::MessageLoop();
    EXPECT_EQ(ticks, 3);
    other.DestroyWindow();
}

TEST(WindowWnd, ModalDialogInsideANotificationHandler)
{
    VirtualClock clock;
    CTestWindow main(L"all.xml");
    // The owner's window rectangle starts at (100,100) and is 300 by 200.
    ASSERT_NE(main.Create(nullptr, L"main", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200), nullptr);
    std::vector<std::string> order;
    UINT modalResult = 0;
    bool parentEnabledDuringModal = true;
    size_t mainLogDuringModal = 0;
    // The click handler runs a whole modal loop before it returns. The order list checks that the
    // handler resumes only after the dialog has been answered and closed.
    main.m_onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender->GetName() != L"okbtn") return;
        order.push_back("handler start");
        CTestWindow dlg(L"dialog.xml");
        ASSERT_NE(dlg.Create(main.GetHWND(), L"dlg", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
        dlg.CenterWindow();
        RECT rc = dlg.GetWindowRect();
        // The dialog is centred over its owner: left = 100 + (300 - 200) / 2 = 150, top = 100 +
        // (200 - 100) / 2 = 150.
        EXPECT_EQ(rc.left, 100 + (300 - 200) / 2);
        EXPECT_EQ(rc.top, 100 + (200 - 100) / 2);
        dlg.m_onNotify = [&](TNotifyUI& m) {
            if (m.sType == DUI_MSGTYPE_CLICK && m.pSender->GetName() == L"Yesbtn") {
                order.push_back("dialog answered");
                dlg.Close(IDYES);
            }
        };
        // The dialog's timer drives the test from inside the modal loop. It records whether the
        // owner is enabled, clicks the disabled owner, then clicks Yesbtn, which closes the
        // dialog.
        dlg.m_onMessage = [&](UINT uMsg, WPARAM, LPARAM, LRESULT&) {
            if (uMsg != WM_TIMER) return false;
            dlg.KillTimer(1);
            parentEnabledDuringModal = main.IsWindowEnabled();
            // Input to the disabled owner goes nowhere.
            CHeadlessInput::Click(main, POINT{50, 85});
            mainLogDuringModal = main.m_log.size();
            CHeadlessInput::ClickControl(dlg.m_pm.FindControl(L"Yesbtn"));
            return true;
        };
        dlg.SetTimer(1, 100);
        modalResult = dlg.ShowModal();
        order.push_back("handler end");
    };
    // This click reaches okbtn, whose handler opens the modal dialog.
    CHeadlessInput::Click(main, POINT{50, 85});
    EXPECT_EQ(order, (std::vector<std::string>{"handler start", "dialog answered", "handler end"}));
    EXPECT_EQ(modalResult, static_cast<UINT>(IDYES));
    EXPECT_FALSE(parentEnabledDuringModal);
    // Once ShowModal returns, the owner is enabled again.
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_EQ(mainLogDuringModal, 2u);  // windowinit and the first click only
    main.DestroyWindow();
}

TEST(WindowWnd, CloseCodesAndRefusedClose)
{
    VirtualClock clock;
    CTestWindow wnd(L"dialog.xml");
    ASSERT_NE(wnd.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    int closeAttempts = 0;
    wnd.m_onMessage = [&](UINT uMsg, WPARAM, LPARAM, LRESULT&) {
        // The timer's two Close calls each send a WM_CLOSE. The first, IDABORT, is refused. The
        // second goes on to the default handling, so ShowModal returns IDRETRY after two attempts.
        if (uMsg == WM_CLOSE) return ++closeAttempts == 1;  // the first close is refused
        if (uMsg == WM_TIMER) {
            wnd.KillTimer(1);
            wnd.Close(IDABORT);
            wnd.Close(IDRETRY);
            return true;
        }
        return false;
    };
    wnd.SetTimer(1, 10);
    EXPECT_EQ(wnd.ShowModal(), static_cast<UINT>(IDRETRY));
    EXPECT_EQ(closeAttempts, 2);
    // Ending the modal loop also destroys the window.
    EXPECT_FALSE(wnd.IsWindow());
    // The system's close request (Alt+F4) reaches WM_CLOSE too.
    CTestWindow other(L"dialog.xml");
    ASSERT_NE(other.Create(nullptr, L"t", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100), nullptr);
    CHeadlessInput::RequestClose(other);
    EXPECT_FALSE(other.IsWindow());
}

TEST(WindowWnd, PlacementAndSize)
{
    CTestWindow wnd(L"all.xml");
    ASSERT_NE(wnd.Create(nullptr, L"t", WS_POPUP | WS_CAPTION, 0, 0, 0, 300, 200), nullptr);
    // Removing WS_CAPTION leaves exactly the WS_POPUP style that the window was created with.
    wnd.SetStyle(wnd.GetStyle() & ~WS_CAPTION);
    EXPECT_EQ(wnd.GetStyle(), static_cast<DWORD>(WS_POPUP));
    wnd.CenterWindow();  // over the 1024x768 work area
    RECT rc = wnd.GetWindowRect();
    // Centred over 1024x768: left = (1024 - 300) / 2 = 362, top = (768 - 200) / 2 = 284.
    EXPECT_EQ(rc.left, 362);
    EXPECT_EQ(rc.top, 284);
    // SWP_NOMOVE keeps the left edge at 362 while the height becomes 320.
    ASSERT_TRUE(wnd.SetWindowPos(0, 0, 300, 320, SWP_NOMOVE | SWP_NOACTIVATE));
    rc = wnd.GetWindowRect();
    EXPECT_EQ(rc.left, 362);
    EXPECT_EQ(RectHeight(rc), 320);
    // The tree follows the new size at once.
    EXPECT_EQ(wnd.m_pm.FindControl(L"root")->GetPos().bottom, 320);
    // The body inside the root is resized in the same step, to 290 in this layout.
    EXPECT_EQ(wnd.m_pm.FindControl(L"body")->GetHeight(), 290);
    wnd.DestroyWindow();
}

TEST(WindowWnd, DialogBaseHandlesKeysButtonsAndBadLayouts)
{
    VirtualClock clock;
    CAnswerDialog dlg;
    // The requested size is 454 by 242.
    ASSERT_NE(dlg.Create(nullptr, L"CWarnDialog", 0x96C80000, 0, 0, 0, 454, 242), nullptr);
    EXPECT_EQ(RectWidth(dlg.GetWindowRect()), 200);  // the layout's size wins
    // Escape is pressed before any modal loop runs.
    CHeadlessInput::PressKey(dlg, VK_ESCAPE);
    // Escape closes by default: the posted close is handled by the modal loop.
    EXPECT_EQ(dlg.ShowModal(), static_cast<UINT>(IDCANCEL));
    EXPECT_EQ(dlg.m_nFinal, 1);

    CAnswerDialog quiet;
    // Escape is swallowed here, so the dialog stays open. The only close code left is IDNO from
    // the Nobtn click.
    quiet.m_bSwallowEscape = true;
    ASSERT_NE(quiet.Create(nullptr, L"q", 0x96C80000, 0, 0, 0, 200, 100), nullptr);
    quiet.ShowWindow();
    CHeadlessInput::PressKey(quiet, VK_ESCAPE);
    CHeadlessInput::Click(quiet, POINT{120, 60});  // Nobtn
    EXPECT_EQ(quiet.ShowModal(), static_cast<UINT>(IDNO));

    // A caption over the whole dialog: texts drag, buttons click.
    CAnswerDialog drag;
    ASSERT_NE(drag.Create(nullptr, L"d", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100), nullptr);
    // The press at (50,15) falls on a text under the caption, so the shell starts a window move
    // instead of a click. The shell counts that move.
    CHeadlessInput::Click(drag, POINT{50, 15});
    EXPECT_EQ(static_cast<CHeadlessShell*>(drag.GetShell())->GetMoveDragCount(), 1);
    drag.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(drag.IsMinimized());
    drag.DestroyWindow();

    // A dialog whose layout cannot be built is not created.
    class CBroken : public CAnswerDialog {
        std::wstring GetSkinFile() override { return L"broken.xml"; }
    } broken;
    EXPECT_EQ(broken.Create(nullptr, L"b", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    EXPECT_FALSE(broken.IsWindow());
}

namespace {

// A window object that deletes itself in OnFinalMessage, so its owner must never delete it too.
class CSelfDeletingWindow : public CTestWindow {
public:
    using CTestWindow::CTestWindow;
    // s_nDeleted counts destructor runs. It is static and never reset, so each test compares
    // against the value it read before acting.
    static int s_nDeleted;
    ~CSelfDeletingWindow() override { ++s_nDeleted; }

protected:
    void OnFinalMessage(HWND) override { delete this; }
};
int CSelfDeletingWindow::s_nDeleted = 0;

// A listener that only counts the notifications it receives.
class CCountingListener : public INotifyUI {
public:
    int m_nCount = 0;
    void Notify(TNotifyUI&) override { ++m_nCount; }
};

}  // namespace

TEST(WindowWnd, ListenerMayDestroyTheWindowSynchronously)
{
    auto* wnd = new CSelfDeletingWindow(L"all.xml");
    ASSERT_NE(wnd->Create(nullptr, L"t", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200), nullptr);
    HWND h = wnd->GetHWND();
    CCountingListener later;
    // `later` is added as an extra notifier on the manager. Its count is read before the click and
    // compared after it.
    wnd->m_pm.AddNotifier(&later);
    wnd->m_onNotify = [wnd](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) wnd->DestroyWindow();  // deletes the window object
    };
    int before = later.m_nCount;
    CHeadlessInput::Click(*wnd, POINT{50, 85});
    // After the click, the handle no longer maps to a window, and exactly one object has been
    // deleted.
    EXPECT_EQ(CWindowWnd::FromHandle(h), nullptr);
    EXPECT_EQ(CSelfDeletingWindow::s_nDeleted, 1);
    // The listener after the one that destroyed everything is not called on a dead manager.
    EXPECT_EQ(later.m_nCount, before);
}

TEST(WindowWnd, IconByResourceNumberAndFolderPicker)
{
    CTestWindow wnd(L"dialog.xml");
    ASSERT_NE(wnd.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    auto* shell = static_cast<CHeadlessShell*>(wnd.GetShell());
    // Resource number 129 resolves to icon129.png in the test data folder.
    wnd.SetIcon(129);
    EXPECT_EQ(shell->GetIcon(), TestDataDir() + L"icon129.png");
    wnd.SetIcon(7);  // no icon7.png: the folder's general icon
    EXPECT_EQ(shell->GetIcon(), TestDataDir() + L"icon.png");

    // The backend answers the picker with this path. An empty answer is the cancelled case.
    Backend().SetFolderPickerAnswer(L"/home/user/Programs");
    EXPECT_EQ(wnd.PickFolder(L"Select the path:"), L"/home/user/Programs");
    // The prompt passed to PickFolder becomes the picker's title.
    EXPECT_EQ(Backend().GetLastPickerTitle(), L"Select the path:");
    Backend().SetFolderPickerAnswer(L"");
    EXPECT_EQ(wnd.PickFolder(L"again"), L"");  // cancelled
    wnd.DestroyWindow();
}

namespace {

// A payload that counts how many of its kind exist.
struct TCountedPayload {
    // s_nAlive rises in the constructor and falls in the destructor, and s_nDeleted counts
    // destructor runs. Both are atomic because payloads are made on worker threads and may be
    // freed there when a post is refused.
    static std::atomic<int> s_nAlive;
    static std::atomic<int> s_nDeleted;
    int iValue;
    explicit TCountedPayload(int v) : iValue(v) { ++s_nAlive; }
    ~TCountedPayload()
    {
        --s_nAlive;
        ++s_nDeleted;
    }
};
std::atomic<int> TCountedPayload::s_nAlive{0};
std::atomic<int> TCountedPayload::s_nDeleted{0};

// The deleter handed over with a raw LPARAM post. It frees the payload as a TCountedPayload.
void DeleteCounted(LPARAM lp) { delete reinterpret_cast<TCountedPayload*>(lp); }

}  // namespace

TEST(WindowWnd, PayloadsOfPostsThatNoWindowReceivesAreFreed)
{
    // Only s_nDeleted is reset for each test. s_nAlive is not, and each test ends by expecting it
    // to be 0.
    TCountedPayload::s_nDeleted = 0;
    CTestWindow wnd(L"dialog.xml");
    ASSERT_NE(wnd.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    HWND h = wnd.GetHWND();
    std::vector<int> received;
    wnd.m_onMessage = [&](UINT uMsg, WPARAM, LPARAM lParam, LRESULT&) {
        if (uMsg != WM_USER + 1) return false;
        // The handler takes the payload over.
        received.push_back(CWindowWnd::TakePayload<TCountedPayload>(lParam)->iValue);
        return true;
    };
    // Delivered: the handler owns and frees it; the deleter is not called twice.
    ASSERT_TRUE(CWindowWnd::PostOwned(h, WM_USER + 1, 0, std::make_unique<TCountedPayload>(1)));
    ASSERT_TRUE(CWindowWnd::PostMessage(h, WM_USER + 1, 0, reinterpret_cast<LPARAM>(new TCountedPayload(2)),
                                        &DeleteCounted));
    // The predicate is true from the start, yet both queued posts are delivered before the call
    // returns, as the received list shows.
    CWindowWnd::RunLoopUntil([] { return true; });
    EXPECT_EQ(received, (std::vector<int>{1, 2}));
    EXPECT_EQ(TCountedPayload::s_nDeleted, 2);

    // Still queued when the window goes: freed with the window.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(CWindowWnd::PostOwned(h, WM_USER + 1, 0, std::make_unique<TCountedPayload>(10 + i)));
    wnd.DestroyWindow();
    // 2 delivered + 5 freed with the window = 7.
    EXPECT_EQ(TCountedPayload::s_nDeleted, 7);
    // Posted to a window that is gone: refused and freed at once.
    EXPECT_FALSE(CWindowWnd::PostOwned(h, WM_USER + 1, 0, std::make_unique<TCountedPayload>(20)));
    EXPECT_FALSE(CWindowWnd::PostMessage(h, WM_USER + 1, 0, reinterpret_cast<LPARAM>(new TCountedPayload(21)),
                                         &DeleteCounted));
    // Both refused posts free their payloads at once: 7 + 2 = 9, and none are left alive.
    EXPECT_EQ(TCountedPayload::s_nDeleted, 9);
    EXPECT_EQ(TCountedPayload::s_nAlive, 0);
    // Nothing is left to deliver, so the received list still holds 2.
    CWindowWnd::RunLoopUntil([] { return true; });
    EXPECT_EQ(received.size(), 2u);
}

TEST(WindowWnd, WorkerHandOversLeakNothingWhenTheWindowClosesMidway)
{
    // Workers keep posting owned copies while the window closes after a few;
    // every copy ends up freed exactly once, received or not.
    TCountedPayload::s_nDeleted = 0;
    // The window is allocated on the heap so that it outlives its close. It is deleted only after
    // the workers have joined.
    auto* wnd = new CTestWindow(L"dialog.xml");
    ASSERT_NE(wnd->Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    HWND h = wnd->GetHWND();
    std::atomic<int> accepted{0};
    int received = 0;
    wnd->m_onMessage = [&](UINT uMsg, WPARAM, LPARAM lParam, LRESULT&) {
        if (uMsg != WM_USER + 2) return false;
        CWindowWnd::TakePayload<TCountedPayload>(lParam);
        // The window closes at the 50th message while the workers keep posting. Each later post is
        // either refused and freed at once, or queued and freed with the window.
        if (++received == 50) wnd->Close();
        return true;
    };
    constexpr int kThreads = 3, kEach = 400;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([h, &accepted] {
            for (int i = 0; i < kEach; ++i)
                if (CWindowWnd::PostOwned(h, WM_USER + 2, 0, std::make_unique<TCountedPayload>(i)))
                    ++accepted;
        });
    // The loop runs until the handle no longer maps to a window, that is, until the close has
    // finished.
    CWindowWnd::RunLoopUntil([h] { return CWindowWnd::FromHandle(h) == nullptr; });
    for (auto& w : workers) w.join();
    delete wnd;
    EXPECT_GE(received, 50);
    // Every received payload was first accepted, so accepted can only be larger. Every one of the
    // 3 * 400 = 1200 payloads is freed exactly once.
    EXPECT_GE(accepted.load(), received);
    EXPECT_EQ(TCountedPayload::s_nDeleted, kThreads * kEach);
    EXPECT_EQ(TCountedPayload::s_nAlive, 0);
}

TEST(WindowWnd, QuitDuringShowModalClosesTheDialog)
{
    VirtualClock clock;
    CTestWindow owner(L"all.xml");
    ASSERT_NE(owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200), nullptr);
    CAnswerDialog dlg;
    ASSERT_NE(dlg.Create(owner.GetHWND(), L"dlg", WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    // Another window's timer asks the whole program to quit while the dialog runs.
    bool quitPosted = false;
    CTestWindow ticker(L"dialog.xml");
    ASSERT_NE(ticker.Create(nullptr, L"ticker", WS_POPUP, 0, 0, 0, 100, 100), nullptr);
    ticker.m_onMessage = [&](UINT uMsg, WPARAM, LPARAM, LRESULT&) {
        if (uMsg != WM_TIMER) return false;
        ticker.KillTimer(1);
        quitPosted = true;
        PostQuitMessage(0);
        return true;
    };
    // A separate window's 30 ms timer posts the quit while dlg's modal loop is running.
    ticker.SetTimer(1, 30);
    // The quit ends ShowModal with IDCANCEL, destroys the dialog, calls OnFinalMessage once and
    // re-enables the owner.
    EXPECT_EQ(dlg.ShowModal(), static_cast<UINT>(IDCANCEL));
    EXPECT_TRUE(quitPosted);
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_EQ(dlg.m_nFinal, 1);
    EXPECT_TRUE(owner.IsWindowEnabled());
    // The quit still ends the loop outside (which clears it).
    EXPECT_TRUE(CWindowWnd::IsQuitRequested());
    // The quit request outlives ShowModal. The outer MessageLoop ends on it and clears it.
    CPaintManagerUI::MessageLoop();
    EXPECT_FALSE(CWindowWnd::IsQuitRequested());
    ticker.DestroyWindow();
    owner.DestroyWindow();
}

TEST(WindowWnd, CheckBoxAndOptionListenersMayCloseTheWindow)
{
    // Each case: the notification (type and sender) whose listener destroys
    // the window, and with it the control that is still sending.
    struct TCase {
        const wchar_t* control;
        const wchar_t* type;
        const wchar_t* sender;
        bool bByKey;
    };
    const TCase cases[] = {
        {L"chk", DUI_MSGTYPE_CLICK, L"chk", false},
        {L"chk", DUI_MSGTYPE_SELECTCHANGED, L"chk", false},
        {L"opt2", DUI_MSGTYPE_CLICK, L"opt2", false},
        {L"opt2", DUI_MSGTYPE_SELECTCHANGED, L"opt1", false},  // the other option of the group
        {L"opt2", DUI_MSGTYPE_SELECTCHANGED, L"opt2", false},
        {L"chk", DUI_MSGTYPE_CLICK, L"chk", true},  // Space on the focused box
        {L"opt2", DUI_MSGTYPE_SELECTCHANGED, L"opt1", true},
    };
    for (const TCase& c : cases) {
        // The static counter is read before each case, because every case deletes one more window.
        const int before = CSelfDeletingWindow::s_nDeleted;
        auto* wnd = new CSelfDeletingWindow(L"all.xml");
        ASSERT_NE(wnd->Create(nullptr, L"t", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200), nullptr);
        HWND h = wnd->GetHWND();
        // The listener keeps its own wstring copies, so it compares names as text.
        std::wstring type = c.type, sender = c.sender;
        wnd->m_onNotify = [wnd, type, sender](TNotifyUI& msg) {
            if (msg.sType == type && msg.pSender->GetName() == sender) wnd->DestroyWindow();
        };
        CControlUI* control = wnd->m_pm.FindControl(c.control);
        ASSERT_NE(control, nullptr);
        // The key cases focus the control and then press Space, instead of clicking.
        if (c.bByKey) {
            wnd->m_pm.SetFocus(control);
            CHeadlessInput::PressKey(*wnd, VK_SPACE);
        } else {
            CHeadlessInput::ClickControl(control);
        }
        // Each case must leave the handle dead and exactly one more object deleted, even though
        // the control was still sending.
        EXPECT_EQ(CWindowWnd::FromHandle(h), nullptr) << Narrow(c.control) << " " << Narrow(c.type);
        EXPECT_EQ(CSelfDeletingWindow::s_nDeleted, before + 1);
    }
}

TEST(WindowWnd, MaximiseFillsTheWorkAreaOfTheWindowsMonitor)
{
    // The work area starts 32 pixels down, so a maximised window must start at 32 and fill the
    // area out to 1280 by 1000.
    Backend().SetWorkArea(RECT{0, 32, 1280, 1000});
    CTestWindow wnd(L"all.xml");
    ASSERT_NE(wnd.Create(nullptr, L"t", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200), nullptr);
    wnd.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT rc = wnd.GetWindowRect();
    EXPECT_TRUE(wnd.IsMaximized());
    EXPECT_EQ(rc.top, 32);
    EXPECT_EQ(rc.right, 1280);
    EXPECT_EQ(rc.bottom, 1000);
    EXPECT_EQ(wnd.m_pm.FindControl(L"root")->GetPos().right, 1280);
    // Restoring brings back the 100 left edge and 300 width from before the maximise.
    wnd.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    rc = wnd.GetWindowRect();
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(RectWidth(rc), 300);
    wnd.DestroyWindow();
    // This puts back the 1024x768 work area that the placement test centres over.
    Backend().SetWorkArea(RECT{0, 0, 1024, 768});
}

TEST(WindowWndDeathTest, WindowCallsFromAnotherThreadAreStopped)
{
    // The "threadsafe" style runs the death test in a fresh process. There the extra thread calls
    // SendMessage and must abort with the quoted message.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CTestWindow wnd(L"dialog.xml");
            wnd.Create(nullptr, L"t", WS_POPUP, 0, 0, 0, 200, 100);
            std::thread([&wnd] { wnd.SendMessage(WM_USER); }).join();
        },
        "SendMessage called off the window thread");
}
