// The Win32 loop of the window thread: message pumping, wakes from other
// threads and timers through a hidden message window, work area and scale of
// the primary monitor.
#include <atomic>
#include <map>
#include <memory>

#include "ui/toolkit/win32/Win32Window.h"
#include "ui/toolkit/win32/Win32System.h"

namespace {

const wchar_t kLoopClass[] = L"TarnwickLoop";
const UINT kWakeMessage = WM_APP + 1;

// Written once by W32Init before any other thread can wake the loop.
std::atomic<HWND> g_hLoop{nullptr};
std::atomic<bool> g_bWakePending{false};
std::function<void()> g_fnDrain;
// Window thread only. Shared so that a timer may remove itself while it runs.
std::map<uintptr_t, std::shared_ptr<std::function<void()>>> g_timers;
uintptr_t g_nNextTimer = 1;

LRESULT CALLBACK LoopProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == kWakeMessage) {
        // Cleared first: a wake that comes while the drain runs posts again.
        g_bWakePending.store(false);
        if (g_fnDrain) g_fnDrain();
        return 0;
    }
    if (uMsg == WM_TIMER) {
        auto it = g_timers.find(static_cast<uintptr_t>(wParam));
        if (it != g_timers.end()) {
            std::shared_ptr<std::function<void()>> fn = it->second;
            (*fn)();
        }
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void DispatchPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;  // the toolkit has its own quit request
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

bool W32Init(std::function<void()> fnDrain)
{
    if (g_hLoop.load() != nullptr) return true;
    // Before any window: the awareness decides how the system sizes them.
    W32MakeDpiAware();
    // A single-threaded apartment for the folder picker; the pictures' WIC
    // use works in it as well.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    g_fnDrain = std::move(fnDrain);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &LoopProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kLoopClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    HWND hWnd = CreateWindowExW(0, kLoopClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    g_hLoop.store(hWnd);
    return hWnd != nullptr;
}

void W32Iterate(bool bBlock)
{
    MSG msg;
    if (!bBlock || PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        DispatchPending();
        return;
    }
    // Returns for input already in the queue too (MWMO_INPUTAVAILABLE), not
    // only for what arrives after the call.
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    DispatchPending();
}

void W32Wake()
{
    HWND hWnd = g_hLoop.load();
    if (hWnd == nullptr) return;
    if (!g_bWakePending.exchange(true) && !PostMessageW(hWnd, kWakeMessage, 0, 0)) g_bWakePending.store(false);
}

uintptr_t W32AddTimer(unsigned uElapse, std::function<void()> fn)
{
    HWND hWnd = g_hLoop.load();
    if (hWnd == nullptr) return 0;
    uintptr_t id = g_nNextTimer++;
    if (SetTimer(hWnd, id, uElapse, nullptr) == 0) return 0;
    g_timers[id] = std::make_shared<std::function<void()>>(std::move(fn));
    return id;
}

void W32RemoveTimer(uintptr_t id)
{
    auto it = g_timers.find(id);
    if (it == g_timers.end()) return;
    KillTimer(g_hLoop.load(), id);
    g_timers.erase(it);
}

HWND W32LoopWindow() { return g_hLoop.load(); }

int W32PrimaryScale() { return W32ScaleForDpi(W32SystemDpi()); }

TD2DBox W32PrimaryWorkArea()
{
    RECT rc{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    const int s = W32PrimaryScale();
    return TD2DBox{rc.left / s, rc.top / s, rc.right / s, rc.bottom / s};
}
