// The system calls of the real-window tests' probe.
#include "Win32Probe.h"

#include "platform/SystemHeaders.h"

namespace {

HWND H(void* h) { return static_cast<HWND>(h); }

}  // namespace

void* ProbeFindWindow(const std::wstring& sClass) { return FindWindowW(sClass.c_str(), nullptr); }

std::wstring ProbeClassName(void* hWnd)
{
    wchar_t name[257] = {};
    int n = GetClassNameW(H(hWnd), name, 257);
    return std::wstring(name, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring ProbeWindowText(void* hWnd)
{
    wchar_t text[512] = {};
    int n = GetWindowTextW(H(hWnd), text, 512);
    return std::wstring(text, n > 0 ? static_cast<size_t>(n) : 0);
}

TProbeBox ProbeWindowRect(void* hWnd)
{
    RECT rc{};
    GetWindowRect(H(hWnd), &rc);
    return TProbeBox{rc.left, rc.top, rc.right, rc.bottom};
}

bool ProbeIsBorderless(void* hWnd)
{
    LONG_PTR style = GetWindowLongPtrW(H(hWnd), GWL_STYLE);
    return (style & WS_POPUP) && !(style & WS_CAPTION) && !(style & WS_THICKFRAME);
}

bool ProbeHasTaskbarButton(void* hWnd) { return (GetWindowLongPtrW(H(hWnd), GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0; }

bool ProbeIsEnabled(void* hWnd) { return IsWindowEnabled(H(hWnd)) != FALSE; }

bool ProbeIsForegroundOrFocus(void* hWnd) { return GetForegroundWindow() == H(hWnd) || GetFocus() == H(hWnd); }

int ProbeRegionHit(void* hWnd, int x, int y)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    int kind = GetWindowRgn(H(hWnd), region);
    int result = -1;
    if (kind != ERROR && kind != NULLREGION) result = PtInRegion(region, x, y) ? 1 : 0;
    DeleteObject(region);
    return result;
}

std::vector<uint32_t> ProbeGrabScreen(const TProbeBox& box)
{
    const int w = box.right - box.left, h = box.bottom - box.top;
    std::vector<uint32_t> pixels;
    if (w <= 0 || h <= 0) return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib != nullptr && memory != nullptr) {
        HGDIOBJ old = SelectObject(memory, dib);
        if (BitBlt(memory, 0, 0, w, h, screen, box.left, box.top, SRCCOPY)) {
            GdiFlush();
            const auto* p = static_cast<const uint32_t*>(bits);
            pixels.assign(p, p + static_cast<size_t>(w) * h);
            for (uint32_t& px : pixels) px &= 0x00FFFFFF;
        }
        SelectObject(memory, old);
    }
    if (dib != nullptr) DeleteObject(dib);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TProbeBox ProbePrimaryWorkArea()
{
    RECT rc{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return TProbeBox{rc.left, rc.top, rc.right, rc.bottom};
}

bool ProbePostClick(void* hWnd, int x, int y)
{
    LPARAM at = MAKELPARAM(x, y);
    return PostMessageW(H(hWnd), WM_MOUSEMOVE, 0, at) && PostMessageW(H(hWnd), WM_LBUTTONDOWN, MK_LBUTTON, at) &&
           PostMessageW(H(hWnd), WM_LBUTTONUP, 0, at);
}

bool ProbePostKey(void* hWnd, unsigned vk, bool bSystemKey)
{
    // Bit 29 of a system key is the Alt state.
    LPARAM flags = bSystemKey ? (1 | (1 << 29)) : 1;
    return PostMessageW(H(hWnd), bSystemKey ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, flags) != FALSE;
}

bool ProbePostChar(void* hWnd, wchar_t ch) { return PostMessageW(H(hWnd), WM_CHAR, ch, 1) != FALSE; }

bool ProbePostClose(void* hWnd) { return PostMessageW(H(hWnd), WM_CLOSE, 0, 0) != FALSE; }

bool ProbeSetClipboard(const std::wstring& sText)
{
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    size_t bytes = (sText.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool ok = false;
    if (memory != nullptr) {
        memcpy(GlobalLock(memory), sText.c_str(), bytes);
        GlobalUnlock(memory);
        ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!ok) GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

std::wstring ProbeGetClipboard()
{
    if (!OpenClipboard(nullptr)) return L"(not opened)";
    std::wstring text = L"(no text)";
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(memory));
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return text;
}
