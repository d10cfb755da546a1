// CWindowWnd: window registry, posted-message queue, quit flag, timers, modal
// loop and the translation of shell input into window messages.
#include "ui/toolkit/WindowWnd.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/TextHelpers.h"
#include "ui/toolkit/PaintManagerUI.h"

namespace {

// One queued message. It owns its payload while it has a deleter: dropping
// the record without Release() deletes the payload.
struct TPosted {
    HWND hWnd = nullptr;
    UINT uMsg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // A null deleter marks lParam as a plain value, so Drop frees nothing.
    FnPayloadDeleter fnDelete = nullptr;

    TPosted() = default;
    TPosted(HWND h, UINT m, WPARAM w, LPARAM l, FnPayloadDeleter d)
        : hWnd(h), uMsg(m), wParam(w), lParam(l), fnDelete(d)
    {
    }
    TPosted(const TPosted&) = delete;
    TPosted& operator=(const TPosted&) = delete;
    // The deleter moves to the new record and is cleared in the source, so only one record ever
    // deletes the payload and the source's destructor does nothing.
    TPosted(TPosted&& o) noexcept
        : hWnd(o.hWnd), uMsg(o.uMsg), wParam(o.wParam), lParam(o.lParam), fnDelete(o.fnDelete)
    {
        o.fnDelete = nullptr;
    }
    // Drop runs first, so assigning over a record that still owns a payload frees that payload
    // instead of losing it.
    TPosted& operator=(TPosted&& o) noexcept
    {
        if (this != &o) {
            Drop();
            hWnd = o.hWnd;
            uMsg = o.uMsg;
            wParam = o.wParam;
            lParam = o.lParam;
            fnDelete = o.fnDelete;
            o.fnDelete = nullptr;
        }
        return *this;
    }
    ~TPosted() { Drop(); }
    // The receiving window takes the payload over.
    void Release() { fnDelete = nullptr; }
    void Drop()
    {
        // The deleter is cleared before it runs, so a later Drop from the destructor cannot free
        // the same payload twice.
        if (FnPayloadDeleter fn = fnDelete) {
            fnDelete = nullptr;
            fn(lParam);
        }
    }
};

// Live windows by handle. The map is read by PostMessage on any thread, so it
// is guarded; the pointers are only dereferenced on the window thread.
std::mutex g_mtxWindows;
// Handles are counter values cast to HWND. Numbering starts at 1, so no window ever gets a null
// handle, and a handle is not handed out again while the counter grows.
std::unordered_map<uintptr_t, CWindowWnd*> g_mapWindows;
uintptr_t g_nNextHandle = 1;

std::mutex g_mtxQueue;
// Posting order is kept: PostMessage appends at the back and the drain takes from the front.
std::deque<TPosted> g_queue;

std::atomic<bool> g_bQuit{false};
// Each SetTimer takes a new generation. A timer callback dispatches only while its window's entry
// still carries that generation, so a callback of a killed or re-armed id does nothing.
std::atomic<uint64_t> g_nTimerGeneration{1};

// The window thread: the first thread that made a window call. The check runs
// in every build; a call from another thread is a fault that would corrupt the
// window state, so it is reported and the process ends.
std::atomic<std::thread::id> g_uiThread{};

void CheckWindowThread(const char* pszCall)
{
    std::thread::id self = std::this_thread::get_id();
    std::thread::id owner{};
    // The first caller claims the thread: compare_exchange_strong stores its id only while none is
    // recorded. On failure owner receives the recorded id, which must then equal this thread.
    if (g_uiThread.compare_exchange_strong(owner, self) || owner == self) return;
    std::fprintf(stderr, "toolkit: %s called off the window thread\n", pszCall);
    std::abort();
}

// Modifiers of the key press being dispatched (window thread).
UINT g_uKeyModifiers = 0;

// Takes the queued messages of a window out of the queue; their payloads are
// deleted when the caller drops the result (outside the lock).
std::vector<TPosted> TakeQueuedMessages(HWND hWnd)
{
    // Matching records are moved out while the lock is held. Their deleters run later, when the
    // caller drops the vector, so no deleter runs while g_mtxQueue is held.
    std::vector<TPosted> taken;
    std::lock_guard<std::mutex> lock(g_mtxQueue);
    for (auto it = g_queue.begin(); it != g_queue.end();) {
        if (it->hWnd == hWnd) {
            taken.push_back(std::move(*it));
            it = g_queue.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

}  // namespace

// Grants the loop helpers below access to the private dispatch path.
struct CWindowWndAccess {
    static LRESULT Dispatch(CWindowWnd* p, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        return p->Dispatch(uMsg, wParam, lParam);
    }
    static void SetCloseCode(CWindowWnd* p, UINT nCode) { p->m_nCloseCode = nCode; }
    // True only while the id is still armed with the same generation. KillTimer erases the entry
    // and SetTimer re-arms it with a newer generation.
    static bool TimerIsCurrent(CWindowWnd* p, UINT id, uint64_t gen)
    {
        auto it = p->m_mapTimers.find(id);
        return it != p->m_mapTimers.end() && it->second.second == gen;
    }
};

namespace {

// Takes posted messages one at a time so that a handler may run a nested loop.
void DrainPostedMessages()
{
    // Each message is popped under the lock and handled after the lock is released. A handler may
    // therefore post, or run RunLoopUntil (which drains again), and messages posted meanwhile are
    // handled in this same call.
    for (;;) {
        TPosted msg;
        {
            std::lock_guard<std::mutex> lock(g_mtxQueue);
            if (g_queue.empty()) return;
            msg = std::move(g_queue.front());
            g_queue.pop_front();
        }
        CWindowWnd* p = CWindowWnd::FromHandle(msg.hWnd);
        if (p == nullptr) continue;  // the window is gone: the message (and its payload) is dropped
        // From here the handler owns lParam, even if it destroys the window while handling it.
        msg.Release();
        // A posted WM_CLOSE carries Close's code in wParam. Storing it lets DestroyWindow hand it
        // to ShowModal; a WM_CLOSE sent through SC_CLOSE leaves the stored code as it was.
        if (msg.uMsg == WM_CLOSE) CWindowWndAccess::SetCloseCode(p, static_cast<UINT>(msg.wParam));
        CWindowWndAccess::Dispatch(p, msg.uMsg, msg.wParam, msg.lParam);
    }
}

struct TDrainRegistration {
    // This static object's constructor installs the drain, so RunPostedMessageDrain reaches this
    // queue without the backend knowing CWindowWnd.
    TDrainRegistration() { SetPostedMessageDrain(&DrainPostedMessages); }
} g_drainRegistration;

}  // namespace

void PostQuitMessage(int)
{
    // The exit code is not kept. The flag stays set until ClearQuitRequest, and Wake makes a
    // blocked Iterate return so each running loop re-checks its condition.
    g_bQuit.store(true);
    GetUIBackend().Wake();
}

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd()
{
    // A window object deleted while its window still exists must not leave a
    // dangling registry entry behind.
    if (m_hWnd != nullptr) {
        {
            std::lock_guard<std::mutex> lock(g_mtxWindows);
            g_mapWindows.erase(reinterpret_cast<uintptr_t>(m_hWnd));
        }
        // The returned records are dropped at once, which deletes the payloads of this window's
        // pending messages.
        TakeQueuedMessages(m_hWnd);
    }
    // DestroyWindow empties m_mapTimers, so this only removes timers of a window that still
    // exists.
    for (auto& kv : m_mapTimers) GetUIBackend().RemoveTimer(kv.second.first);
    if (m_pShell) m_pShell->Destroy();
}

CWindowWnd* CWindowWnd::FromHandle(HWND hWnd)
{
    // A null handle is never registered, because numbering starts at 1.
    if (hWnd == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(g_mtxWindows);
    auto it = g_mapWindows.find(reinterpret_cast<uintptr_t>(hWnd));
    return it == g_mapWindows.end() ? nullptr : it->second;
}

const wchar_t* CWindowWnd::GetWindowClassName() const { return L"TarnwickWindow"; }

HWND CWindowWnd::Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle,
                        const RECT& rc)
{
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, RectWidth(rc), RectHeight(rc));
}

HWND CWindowWnd::Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle, int x,
                        int y, int cx, int cy)
{
    CheckWindowThread("CWindowWnd::Create");
    // A second Create on the same object returns null and leaves the existing window alone.
    if (m_hWnd != nullptr) return nullptr;
    IUIBackend& backend = GetUIBackend();
    m_pShell = backend.CreateShell(this);
    // A parent handle that is not a live window counts as no parent, and m_hWndParent then stays
    // null.
    CWindowWnd* pParent = FromHandle(hwndParent);
    // Non-positive sizes become 100, so Create(nullptr, L"x", 0, 0) makes a 100×100 window at 0,0.
    if (cx <= 0) cx = 100;
    if (cy <= 0) cy = 100;
    std::wstring title = pstrName != nullptr ? pstrName : L"";
    if (!m_pShell || !m_pShell->Create(pParent != nullptr ? pParent->GetShell() : nullptr, title,
                                       RECT{x, y, x + cx, y + cy})) {
        // m_hWnd is still null on this path, so the object can try Create again.
        std::fprintf(stderr, "toolkit: cannot create window \"%s\"\n", WideToUtf8(title).c_str());
        m_pShell.reset();
        return nullptr;
    }
    m_pShell->SetRole(GetWindowClassName());
    m_sTitle = title;
    m_sShownTitle = title;
    m_bShownModal = false;
    m_hWndParent = pParent != nullptr ? hwndParent : nullptr;
    m_dwStyle = dwStyle;
    m_dwExStyle = dwExStyle;
    m_bDestroying = false;
    m_nCloseCode = 0;
    m_pModal = std::make_shared<TModalState>();
    {
        std::lock_guard<std::mutex> lock(g_mtxWindows);
        // The window is registered before WM_CREATE, so its handlers can post to their own handle
        // and FromHandle finds them.
        m_hWnd = reinterpret_cast<HWND>(g_nNextHandle++);
        g_mapWindows[reinterpret_cast<uintptr_t>(m_hWnd)] = this;
    }
    HWND hWnd = m_hWnd;
    // A -1 from WM_CREATE refuses the window. It is destroyed here unless a handler has already
    // destroyed it.
    if (Dispatch(WM_CREATE, 0, 0) == -1) {
        if (FromHandle(hWnd) == this) DestroyWindow();
        return nullptr;
    }
    // A handler may destroy the window and still return success; the caller then gets null.
    if (FromHandle(hWnd) != this) return nullptr;
    // The caption is set only after WM_CREATE, because the layout built there may give the window
    // a different name.
    RefreshTitle();
    Dispatch(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
    if (dwStyle & WS_VISIBLE) ShowWindow(true, true);
    return m_hWnd;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus)
{
    if (!m_pShell) return;
    // The caption is refreshed before the shell shows the window, so the first title shown is the
    // current one.
    if (bShow) RefreshTitle();
    m_pShell->Show(bShow, bTakeFocus);
    if (bShow)
        m_dwStyle |= WS_VISIBLE;
    else
        m_dwStyle &= ~WS_VISIBLE;
    if (bShow && m_pManager != nullptr) m_pManager->OnWindowShown();
}

UINT CWindowWnd::ShowModal()
{
    CheckWindowThread("CWindowWnd::ShowModal");
    if (m_hWnd == nullptr) return 0;
    // The local copy keeps the modal state alive even if OnFinalMessage deletes this object during
    // the loop.
    std::shared_ptr<TModalState> state = m_pModal;
    HWND hWnd = m_hWnd;
    HWND hParent = m_hWndParent;
    if (CWindowWnd* p = FromHandle(hParent)) p->EnableWindow(false);
    if (m_pShell) m_pShell->SetModal(true);
    m_bShownModal = true;
    ShowWindow(true, true);
    // This object may be deleted by OnFinalMessage while the loop runs; only
    // the shared state is read afterwards unless the window still lives.
    RunLoopUntil([state]() { return state->bDone || g_bQuit.load(); });
    // The owner is looked up by handle again, so an owner destroyed during the loop is skipped.
    if (CWindowWnd* p = FromHandle(hParent)) p->EnableWindow(true);
    if (FromHandle(hWnd) == this) m_bShownModal = false;
    if (!state->bDone && FromHandle(hWnd) == this) {
        // The loop was asked to quit: the dialog does not outlive its loop.
        // The quit request stays set for the loops outside this one.
        if (m_nCloseCode == 0) m_nCloseCode = IDCANCEL;
        DestroyWindow();
    }
    // nCode is the close code as DestroyWindow recorded it. Close(IDOK) posts WM_CLOSE with wParam
    // IDOK; the drain stores IDOK, DefWindowProc destroys the window, and IDOK is returned.
    return state->nCode;
}

void CWindowWnd::Close(UINT nRet) { PostMessage(WM_CLOSE, static_cast<WPARAM>(nRet), 0); }

void CWindowWnd::DestroyWindow()
{
    CheckWindowThread("CWindowWnd::DestroyWindow");
    // m_bDestroying stops a WM_DESTROY handler that calls DestroyWindow from running the teardown
    // twice.
    if (m_hWnd == nullptr || m_bDestroying) return;
    m_bDestroying = true;
    HWND hWnd = m_hWnd;
    // Timers are removed first, so no WM_TIMER arrives during or after WM_DESTROY.
    for (auto& kv : m_mapTimers) GetUIBackend().RemoveTimer(kv.second.first);
    m_mapTimers.clear();
    // WM_DESTROY is sent while the shell exists and the handle is still registered, so handlers
    // can still use both.
    Dispatch(WM_DESTROY, 0, 0);
    if (m_pShell) {
        m_pShell->Destroy();
        m_pShell.reset();
    }
    {
        // The erase takes g_mtxWindows, which PostMessage holds while it queues. A post either
        // sees the window gone, or its message is already queued and TakeQueuedMessages below
        // removes it.
        std::lock_guard<std::mutex> lock(g_mtxWindows);
        g_mapWindows.erase(reinterpret_cast<uintptr_t>(hWnd));
    }
    // No post reaches the window any more; what still waits for it is dropped.
    TakeQueuedMessages(hWnd);
    if (m_pModal) {
        m_pModal->nCode = m_nCloseCode;
        m_pModal->bDone = true;
    }
    m_pManager = nullptr;
    m_hWnd = nullptr;
    m_bDestroying = false;
    // Wake lets a blocked ShowModal loop see bDone.
    GetUIBackend().Wake();
    // OnFinalMessage is the last step because it may delete this object; nothing after it touches
    // members.
    OnFinalMessage(hWnd);
}

void CWindowWnd::CenterWindow()
{
    if (!m_pShell) return;
    RECT rc = m_pShell->GetRect();
    RECT work = m_pShell->GetWorkArea();
    RECT area = work;
    CWindowWnd* pParent = FromHandle(m_hWndParent);
    if (pParent != nullptr && pParent->IsWindowVisible() && !pParent->IsMinimized())
        area = pParent->GetWindowRect();
    int w = RectWidth(rc), h = RectHeight(rc);
    // Example: a 400×300 window over the work area 0,0,1920,1040 gets x = 760 and y = 370. Only
    // left and top are clamped, so centring over an owner near the screen edge cannot push the
    // window above or left of the work area.
    int x = area.left + (RectWidth(area) - w) / 2;
    int y = area.top + (RectHeight(area) - h) / 2;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    SetWindowPos(x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::KeepInWorkArea()
{
    if (!m_pShell) return;
    const RECT rc = m_pShell->GetRect();
    const RECT work = m_pShell->GetWorkArea();
    int x = rc.left, y = rc.top;
    // Example: with work area 0,0,1920,1040, a 400×300 window at 1700,900 moves to 1520,740. The
    // left and top clamps run last, so they win for a window larger than the work area.
    if (x + RectWidth(rc) > work.right) x = work.right - RectWidth(rc);
    if (y + RectHeight(rc) > work.bottom) y = work.bottom - RectHeight(rc);
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    if (x != rc.left || y != rc.top) SetWindowPos(x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes)
{
    if (!m_pShell) return;
    std::wstring folder = CPaintManagerUI::GetResourcePath();
    std::wstring path = folder + L"icon" + std::to_wstring(nRes) + L".png";
    // The file is opened only to test that it exists. For nRes 3 the shell gets "icon3.png" if
    // present, else "icon.png".
    if (FILE* f = std::fopen(WideToUtf8(path).c_str(), "rb")) {
        std::fclose(f);
    } else {
        path = folder + L"icon.png";
    }
    m_pShell->SetIcon(path);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CheckWindowThread("CWindowWnd::SendMessage");
    if (m_hWnd == nullptr) return 0;
    // The message is handled synchronously on the calling window thread. The result is 0 when no
    // window exists.
    return Dispatch(uMsg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(m_hWnd, uMsg, wParam, lParam);
}

bool CWindowWnd::PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(hWnd, uMsg, wParam, lParam, nullptr);
}

bool CWindowWnd::PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, FnPayloadDeleter fnDelete)
{
    // The record owns the payload from here, so on the refused return below its destructor deletes
    // it.
    TPosted msg(hWnd, uMsg, wParam, lParam, fnDelete);
    {
        // The locks are always taken windows first, then queue, and the windows lock is held while
        // pushing; see DestroyWindow for why.
        std::lock_guard<std::mutex> lockWindows(g_mtxWindows);
        // Refused: msg deletes the payload on the way out, outside the locks.
        if (hWnd == nullptr || g_mapWindows.count(reinterpret_cast<uintptr_t>(hWnd)) == 0) return false;
        std::lock_guard<std::mutex> lockQueue(g_mtxQueue);
        g_queue.push_back(std::move(msg));
    }
    // Wake is called after both locks are released.
    GetUIBackend().Wake();
    return true;
}

UINT CWindowWnd::GetKeyModifiers() { return g_uKeyModifiers; }

bool CWindowWnd::IsQuitRequested() { return g_bQuit.load(); }

void CWindowWnd::ClearQuitRequest() { g_bQuit.store(false); }

void CWindowWnd::RunLoopUntil(const std::function<bool()>& fnDone)
{
    CheckWindowThread("CWindowWnd::RunLoopUntil");
    IUIBackend& backend = GetUIBackend();
    for (;;) {
        // Draining comes before the check, so a posted message that completes the condition (for
        // example WM_CLOSE) is handled before the loop returns. All windows share the queue, so
        // any running loop delivers posts for every window.
        DrainPostedMessages();
        if (fnDone()) return;
        backend.Iterate(true);
    }
}

bool CWindowWnd::SetWindowPos(int x, int y, int cx, int cy, UINT uFlags)
{
    if (!m_pShell) return false;
    RECT rc = m_pShell->GetRect();
    // Only SWP_NOMOVE, SWP_NOSIZE, SWP_SHOWWINDOW and SWP_NOACTIVATE are read; other flags have no
    // effect.
    int nx = (uFlags & SWP_NOMOVE) ? rc.left : x;
    int ny = (uFlags & SWP_NOMOVE) ? rc.top : y;
    int ncx = (uFlags & SWP_NOSIZE) ? RectWidth(rc) : cx;
    int ncy = (uFlags & SWP_NOSIZE) ? RectHeight(rc) : cy;
    // Sizes are kept at least 1×1, so SetWindowPos(0, 0, 0, 0, SWP_NOMOVE) makes a 1×1 window.
    if (ncx < 1) ncx = 1;
    if (ncy < 1) ncy = 1;
    bool resized = ncx != RectWidth(rc) || ncy != RectHeight(rc);
    m_pShell->SetRect(RECT{nx, ny, nx + ncx, ny + ncy});
    // A resize sends WM_SIZE directly through OnShellSize; a move alone sends nothing.
    if (resized) OnShellSize(ncx, ncy);
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(true, !(uFlags & SWP_NOACTIVATE));
    return true;
}

void CWindowWnd::ResizeClient(int cx, int cy)
{
    RECT rc = GetWindowRect();
    // A negative size keeps that side, so ResizeClient(640) changes only the width. The client
    // area equals the window rect, since GetClientRect is derived from it.
    SetWindowPos(0, 0, cx < 0 ? RectWidth(rc) : cx, cy < 0 ? RectHeight(rc) : cy, SWP_NOMOVE | SWP_NOZORDER);
}

RECT CWindowWnd::GetWindowRect() const { return m_pShell ? m_pShell->GetRect() : RECT{}; }

RECT CWindowWnd::GetClientRect() const
{
    RECT rc = GetWindowRect();
    return RECT{0, 0, RectWidth(rc), RectHeight(rc)};
}

bool CWindowWnd::IsWindowVisible() const { return m_pShell && m_pShell->IsVisible(); }
bool CWindowWnd::IsMinimized() const { return m_pShell && m_pShell->IsMinimized(); }
bool CWindowWnd::IsMaximized() const { return m_pShell && m_pShell->IsMaximized(); }

void CWindowWnd::EnableWindow(bool bEnable)
{
    // Only the flag and the style change, and the shell is not told. The OnShell input handlers
    // read m_bEnabled and drop input while it is false.
    m_bEnabled = bEnable;
    if (bEnable)
        m_dwStyle &= ~WS_DISABLED;
    else
        m_dwStyle |= WS_DISABLED;
}

void CWindowWnd::SetRoundCorner(int cx, int cy)
{
    if (m_pShell) m_pShell->SetRoundCorner(cx, cy);
}

void CWindowWnd::UpdateWindow()
{
    if (m_pShell) m_pShell->UpdateNow();
}

bool CWindowWnd::SetTimer(UINT nIDEvent, UINT uElapse)
{
    CheckWindowThread("CWindowWnd::SetTimer");
    if (m_hWnd == nullptr) return false;
    // Arming an id that is already armed replaces its timer.
    KillTimer(nIDEvent);
    uint64_t gen = g_nTimerGeneration.fetch_add(1);
    HWND hWnd = m_hWnd;
    // An interval of 0 becomes 1 ms. The callback captures the handle, not this, so after the
    // window is gone FromHandle returns null and nothing is dispatched.
    uintptr_t id = GetUIBackend().AddTimer(uElapse == 0 ? 1 : uElapse, [hWnd, nIDEvent, gen]() {
        CWindowWnd* p = CWindowWnd::FromHandle(hWnd);
        if (p != nullptr && CWindowWndAccess::TimerIsCurrent(p, nIDEvent, gen))
            CWindowWndAccess::Dispatch(p, WM_TIMER, nIDEvent, 0);
    });
    // A backend id of 0 means no timer was made, so no entry is stored.
    if (id == 0) return false;
    m_mapTimers[nIDEvent] = std::make_pair(id, gen);
    return true;
}

bool CWindowWnd::KillTimer(UINT nIDEvent)
{
    CheckWindowThread("CWindowWnd::KillTimer");
    auto it = m_mapTimers.find(nIDEvent);
    if (it == m_mapTimers.end()) return false;
    GetUIBackend().RemoveTimer(it->second.first);
    m_mapTimers.erase(it);
    return true;
}

std::wstring CWindowWnd::PickFolder(const std::wstring& sTitle)
{
    // Before Create or after destruction the shell is null, and the picker gets no owner.
    return GetUIBackend().PickFolder(m_pShell.get(), sTitle);
}

LRESULT CWindowWnd::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A pending layout is applied before every message, so each handler sees an up-to-date tree.
    if (m_pManager != nullptr) m_pManager->UpdateLayout();
    return HandleMessage(uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(uMsg, wParam, lParam);
}

LRESULT CWindowWnd::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are masked off, as with Win32 SC_ codes.
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE:
                    if (m_pShell) m_pShell->Minimize();
                    // A minimized window reports size 0×0 with SIZE_MINIMIZED.
                    Dispatch(WM_SIZE, SIZE_MINIMIZED, 0);
                    return 0;
                case SC_MAXIMIZE:
                    if (m_pShell) {
                        m_pShell->Maximize(m_pShell->GetWorkArea());
                        RECT rc = m_pShell->GetRect();
                        // IsMaximized is true by now, so OnShellSize reports SIZE_MAXIMIZED with
                        // the new size.
                        OnShellSize(RectWidth(rc), RectHeight(rc));
                    }
                    return 0;
                case SC_RESTORE:
                    if (m_pShell) {
                        m_pShell->Restore();
                        RECT rc = m_pShell->GetRect();
                        OnShellSize(RectWidth(rc), RectHeight(rc));
                    }
                    return 0;
                case SC_CLOSE:
                    // SC_CLOSE goes through WM_CLOSE, so an override of HandleMessage can refuse
                    // the close.
                    return Dispatch(WM_CLOSE, 0, 0);
                default:
                    return 0;
            }
        case WM_NCHITTEST: {
            if (m_pManager == nullptr) return HTCLIENT;
            RECT rc = GetWindowRect();
            // The hit test gets screen coordinates; they are made relative to the window before
            // CaptionHitTest decides between caption and client.
            POINT pt{GET_X_LPARAM(lParam) - rc.left, GET_Y_LPARAM(lParam) - rc.top};
            return m_pManager->CaptionHitTest(pt);
        }
        default:
            return 0;
    }
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::OnShellMouse(UINT msg, POINT ptClient, POINT ptScreen, int wheelDelta)
{
    // A disabled window, such as the owner of a modal dialog, drops all mouse input.
    if (m_hWnd == nullptr || !m_bEnabled) return;
    LPARAM lp = MAKELPARAM(ptClient.x, ptClient.y);
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            HWND hWnd = m_hWnd;
            // The handle is saved because the hit-test handler may destroy the window.
            LRESULT hit = Dispatch(WM_NCHITTEST, 0, MAKELPARAM(ptScreen.x, ptScreen.y));
            if (FromHandle(hWnd) != this) return;
            if (hit == HTCAPTION) {
                // A press on the caption is not a client press, so the matching WM_LBUTTONUP will
                // be dropped.
                m_bLeftDownInClient = false;
                if (msg == WM_LBUTTONDBLCLK) {
                    Dispatch(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(ptScreen.x, ptScreen.y));
                } else {
                    Dispatch(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(ptScreen.x, ptScreen.y));
                    // The move drag starts only if the window survived WM_NCLBUTTONDOWN.
                    if (FromHandle(hWnd) == this && m_pShell) m_pShell->BeginMoveDrag(ptScreen);
                }
                return;
            }
            m_bLeftDownInClient = true;
            Dispatch(msg, MK_LBUTTON, lp);
            return;
        }
        case WM_LBUTTONUP:
            // A release that ends a caption drag is not a click.
            if (!m_bLeftDownInClient) return;
            m_bLeftDownInClient = false;
            Dispatch(msg, 0, lp);
            return;
        case WM_MOUSEWHEEL:
            // The delta goes in the high word of wParam as a signed 16-bit value: -120 becomes
            // 0xFF88 shifted left by 16. lParam holds screen coordinates.
            Dispatch(msg, static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(wheelDelta))) << 16,
                     MAKELPARAM(ptScreen.x, ptScreen.y));
            return;
        default:
            // Moves and leaves carry MK_LBUTTON while a client press is held, so handlers can tell
            // a drag from a hover.
            Dispatch(msg, m_bLeftDownInClient ? static_cast<WPARAM>(MK_LBUTTON) : static_cast<WPARAM>(0), lp);
    }
}

void CWindowWnd::OnShellKey(UINT vk, UINT uModifiers)
{
    if (m_hWnd == nullptr || !m_bEnabled) return;
    // Kept for the handlers of this key press; a nested loop inside one
    // (a modal dialog) sees its own key presses' modifiers.
    UINT outer = g_uKeyModifiers;
    // The value is restored after the key is handled, so GetKeyModifiers is 0 outside a key press.
    g_uKeyModifiers = uModifiers;
    Dispatch(WM_KEYDOWN, vk, 0);
    g_uKeyModifiers = outer;
}

void CWindowWnd::OnShellChar(const std::wstring& text)
{
    HWND hWnd = m_hWnd;
    for (wchar_t c : text) {
        // The check runs before each character, because a handler may destroy or disable the
        // window; the remaining characters are then dropped.
        if (FromHandle(hWnd) != this || !m_bEnabled) return;
        Dispatch(WM_CHAR, static_cast<WPARAM>(c), 0);
    }
}

void CWindowWnd::OnShellPaint(IUIRender& render, const RECT& rcPaint)
{
    if (m_hWnd == nullptr || m_pManager == nullptr) return;
    // The render target exists only while WM_PAINT is handled, and is cleared afterwards if the
    // window survived.
    m_pManager->SetRenderTarget(&render, rcPaint);
    HWND hWnd = m_hWnd;
    Dispatch(WM_PAINT, 0, 0);
    if (FromHandle(hWnd) == this && m_pManager != nullptr) m_pManager->SetRenderTarget(nullptr, RECT{});
}

void CWindowWnd::OnShellSize(int cx, int cy)
{
    if (m_hWnd == nullptr) return;
    Dispatch(WM_SIZE, IsMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(cx, cy));
}

void CWindowWnd::OnShellFocus(bool bFocus)
{
    if (m_hWnd == nullptr) return;
    Dispatch(bFocus ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

void CWindowWnd::OnShellCloseRequest()
{
    if (m_hWnd == nullptr || !m_bEnabled) return;
    // The close request goes through SC_CLOSE and on to WM_CLOSE, so overrides see it. A disabled
    // window ignores it, so the owner of a modal dialog stays open.
    Dispatch(WM_SYSCOMMAND, SC_CLOSE, 0);
}

_tagAccessibleNode CWindowWnd::OnShellAccessibleTree() { return GetAccessibleTree(*this); }

CControlUI* CWindowWnd::FindAccessibleControl(const CControlUI* pControl) const
{
    if (pControl == nullptr || m_hWnd == nullptr) return nullptr;
    // The whole tree is rebuilt on each call. The caller's pointer is used only as a key to find a
    // node, and the returned pointer comes from that node.
    const _tagAccessibleNode tree = GetAccessibleTree(*this);
    const _tagAccessibleNode* node = FindAccessible(tree, pControl);
    return node != nullptr ? node->info.pControl : nullptr;
}

bool CWindowWnd::OnShellAccessibleAction(const CControlUI* pControl, E_ACCACTION eAction)
{
    CControlUI* control = FindAccessibleControl(pControl);
    return control != nullptr && control->DoAccessibleAction(eAction);
}

bool CWindowWnd::OnShellAccessibleSetText(const CControlUI* pControl, const std::wstring& sText)
{
    CControlUI* control = FindAccessibleControl(pControl);
    return control != nullptr && control->SetAccessibleText(sText);
}

std::wstring CWindowWnd::GetCaption() const
{
    std::wstring caption;
    if (m_pManager != nullptr) caption = m_pManager->GetAccessibleWindowName();
    // The layout's name wins whenever it is not empty.
    return caption.empty() ? m_sTitle : caption;
}

void CWindowWnd::RefreshTitle()
{
    CheckWindowThread("CWindowWnd::RefreshTitle");
    if (!m_pShell) return;
    std::wstring caption = GetCaption();
    // Create records the given title as shown, so the shell gets SetTitle only when the caption
    // differs from what it already shows.
    if (caption == m_sShownTitle) return;
    m_pShell->SetTitle(caption);
    m_sShownTitle = std::move(caption);
}

void CWindowWnd::GetAccessible(_tagAccessible& acc) const
{
    // The fields are reset first, so a stale description never leaks into the result. Name and
    // description are filled even without a window.
    acc = _tagAccessible{};
    acc.eRole = (m_hWndParent != nullptr || m_bShownModal) ? ACCROLE_DIALOG : ACCROLE_WINDOW;
    acc.sName = GetCaption();
    if (m_pManager != nullptr) acc.sDescription = m_pManager->GetAccessibleWindowDescription();
    if (m_hWnd == nullptr) return;
    acc.rcBounds = GetWindowRect();
    if (m_bEnabled) acc.uStates |= ACCSTATE_ENABLED;
    if (IsWindowVisible()) {
        acc.uStates |= ACCSTATE_VISIBLE;
        // SHOWING is set only for a visible window that is not minimized.
        if (!IsMinimized()) acc.uStates |= ACCSTATE_SHOWING;
    }
    if (m_bShownModal) acc.uStates |= ACCSTATE_MODAL;
}
