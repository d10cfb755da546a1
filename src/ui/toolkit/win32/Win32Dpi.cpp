// DPI awareness and DPI look-ups, loaded by name: wine 8 and older Windows
// lack some of these functions, and a static import would stop the program loading.
#include "ui/toolkit/win32/Win32System.h"

namespace {

// Returns null when the module or the export is missing. GetModuleHandleW reuses a module that is
// already loaded; otherwise the DLL is loaded from the system folder only. The cast through void*
// turns GetProcAddress's generic pointer into the requested function type.
template <typename F>
F Load(const wchar_t* pszModule, const char* pszName)
{
    HMODULE module = GetModuleHandleW(pszModule);
    if (module == nullptr) module = LoadLibraryExW(pszModule, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, pszName)));
}

// The values of the system headers, spelt out: mingw's headers may lack them.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-3));
const int kProcessPerMonitorDpiAware = 2;
const int kMonitorDpiEffective = 0;

}  // namespace

void W32MakeDpiAware()
{
    using FnContext = BOOL(WINAPI*)(HANDLE);
    if (auto fn = Load<FnContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        // The v2 context is tried first. If the system refuses it, the v1 per-monitor context is
        // tried, and the function returns as soon as either is accepted.
        if (fn(kPerMonitorAwareV2) || fn(kPerMonitorAware)) return;
    }
    using FnAwareness = HRESULT(WINAPI*)(int);
    if (auto fn = Load<FnAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
        // Reached only when SetProcessDpiAwarenessContext is missing or refused both contexts.
        if (SUCCEEDED(fn(kProcessPerMonitorDpiAware))) return;
    }
    // Last resort: system-wide awareness, with one DPI for every monitor.
    SetProcessDPIAware();
}

int W32SystemDpi()
{
    using FnSystem = UINT(WINAPI*)();
    // Looked up once, on the first call; later calls reuse the pointer, which may be null.
    static const FnSystem s_fn = Load<FnSystem>(L"user32.dll", "GetDpiForSystem");
    if (s_fn != nullptr) {
        // A zero result falls through to the screen's device context.
        if (UINT dpi = s_fn()) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(nullptr);
    int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc != nullptr) ReleaseDC(nullptr, dc);
    // Falls back to 96 when no device context is available or it reports a non-positive value.
    return dpi > 0 ? dpi : 96;
}

int W32DpiForWindow(HWND hWnd)
{
    using FnWindow = UINT(WINAPI*)(HWND);
    static const FnWindow s_fn = Load<FnWindow>(L"user32.dll", "GetDpiForWindow");
    if (s_fn != nullptr && hWnd != nullptr) {
        // A null window skips the call, and a zero answer falls back as well; both end at the
        // system DPI.
        if (UINT dpi = s_fn(hWnd)) return static_cast<int>(dpi);
    }
    return W32SystemDpi();
}

int W32DpiForPoint(POINT pt)
{
    using FnMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const FnMonitor s_fn = Load<FnMonitor>(L"shcore.dll", "GetDpiForMonitor");
    if (s_fn != nullptr) {
        UINT x = 0, y = 0;
        // MONITOR_DEFAULTTONEAREST maps a point that is off every monitor to the nearest one. Only
        // the horizontal DPI is returned, and it must be above zero.
        if (SUCCEEDED(s_fn(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), kMonitorDpiEffective, &x, &y)) && x > 0)
            return static_cast<int>(x);
    }
    return W32SystemDpi();
}
