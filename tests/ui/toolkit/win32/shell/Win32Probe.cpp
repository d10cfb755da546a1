// The system calls of the real-window tests' probe.
#include "Win32Probe.h"

#include "platform/SystemHeaders.h"

#include <imm.h>

#include <cwctype>
#include <thread>

namespace {

// Each probe takes the handle as void* so its header needs no windows.h; this turns it back into
// an HWND.
HWND H(void* h) { return static_cast<HWND>(h); }

}  // namespace

void* ProbeFindWindow(const std::wstring& sClass) { return FindWindowW(sClass.c_str(), nullptr); }

std::wstring ProbeClassName(void* hWnd)
{
    wchar_t name[257] = {};
    // The 257 slots leave room for the terminator. GetClassNameW returns 0 on failure, and the
    // clamp then gives an empty string instead of a negative length.
    int n = GetClassNameW(H(hWnd), name, 257);
    return std::wstring(name, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring ProbeWindowText(void* hWnd)
{
    wchar_t text[512] = {};
    // A title longer than 511 characters comes back cut short. A failed call or an empty title
    // gives an empty string.
    int n = GetWindowTextW(H(hWnd), text, 512);
    return std::wstring(text, n > 0 ? static_cast<size_t>(n) : 0);
}

TProbeBox ProbeWindowRect(void* hWnd)
{
    RECT rc{};
    // The box is in screen device pixels, including any frame.
    GetWindowRect(H(hWnd), &rc);
    return TProbeBox{rc.left, rc.top, rc.right, rc.bottom};
}

bool ProbeIsBorderless(void* hWnd)
{
    LONG_PTR style = GetWindowLongPtrW(H(hWnd), GWL_STYLE);
    // All three tests must hold: a WS_POPUP window that also has a caption or a sizing frame
    // counts as bordered.
    return (style & WS_POPUP) && !(style & WS_CAPTION) && !(style & WS_THICKFRAME);
}

// Only the WS_EX_APPWINDOW extended style is read. Visibility and ownership are not checked.
bool ProbeHasTaskbarButton(void* hWnd) { return (GetWindowLongPtrW(H(hWnd), GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0; }

bool ProbeIsEnabled(void* hWnd) { return IsWindowEnabled(H(hWnd)) != FALSE; }

// Either one is enough, because a window can hold the keyboard focus without being the foreground
// window.
bool ProbeIsForegroundOrFocus(void* hWnd) { return GetForegroundWindow() == H(hWnd) || GetFocus() == H(hWnd); }

int ProbeRegionHit(void* hWnd, int x, int y)
{
    // An empty region is made only to receive a copy; GetWindowRgn fills it and returns its kind.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    int kind = GetWindowRgn(H(hWnd), region);
    int result = -1;
    // ERROR (no region set) and NULLREGION both leave -1, so callers can tell "no region" from
    // "outside". (x, y) is relative to the window's top-left corner, as window regions are.
    if (kind != ERROR && kind != NULLREGION) result = PtInRegion(region, x, y) ? 1 : 0;
    // The copy belongs to this function and is deleted on every path, which is why the result is
    // stored first.
    DeleteObject(region);
    return result;
}

std::vector<uint32_t> ProbeGrabScreen(const TProbeBox& box)
{
    const int w = box.right - box.left, h = box.bottom - box.top;
    std::vector<uint32_t> pixels;
    // An empty or inverted box, for example left 100 and right 100, returns an empty vector before
    // any GDI object exists.
    if (w <= 0 || h <= 0) return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so pixel (x, y) of the box sits at index y*w + x.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    // 32 bits with BI_RGB gives exactly one uint32_t per pixel.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib != nullptr && memory != nullptr) {
        // The DIB must be selected into the memory DC for BitBlt to write into bits. The old
        // object goes back in before anything is deleted.
        HGDIOBJ old = SelectObject(memory, dib);
        if (BitBlt(memory, 0, 0, w, h, screen, box.left, box.top, SRCCOPY)) {
            // Pending GDI work must finish before the CPU reads the DIB memory directly.
            GdiFlush();
            const auto* p = static_cast<const uint32_t*>(bits);
            pixels.assign(p, p + static_cast<size_t>(w) * h);
            // The top byte is cleared so tests can compare against 0xRRGGBB literals whatever the
            // copy left there.
            for (uint32_t& px : pixels) px &= 0x00FFFFFF;
        }
        SelectObject(memory, old);
    }
    // A failed BitBlt or allocation leaves pixels empty. Each object that was created is still
    // freed, and the screen DC is released.
    if (dib != nullptr) DeleteObject(dib);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TProbeBox ProbePrimaryWorkArea()
{
    RECT rc{};
    // The primary monitor's work area in screen pixels, which excludes the task bar.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return TProbeBox{rc.left, rc.top, rc.right, rc.bottom};
}

bool ProbePostClick(void* hWnd, int x, int y)
{
    // MAKELPARAM puts x in the low word and y in the high word. Both are client device pixels.
    LPARAM at = MAKELPARAM(x, y);
    // The move comes first so the window sees the pointer over the point before the press. &&
    // stops at the first post that fails.
    return PostMessageW(H(hWnd), WM_MOUSEMOVE, 0, at) && PostMessageW(H(hWnd), WM_LBUTTONDOWN, MK_LBUTTON, at) &&
           PostMessageW(H(hWnd), WM_LBUTTONUP, 0, at);
}

bool ProbePostKey(void* hWnd, unsigned vk, bool bSystemKey)
{
    // Bit 29 of a system key is the Alt state.
    LPARAM flags = bSystemKey ? (1 | (1 << 29)) : 1;
    // The low bits give a repeat count of 1. Only a key-down is posted, never a key-up.
    return PostMessageW(H(hWnd), bSystemKey ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, flags) != FALSE;
}

// One UTF-16 unit per call, with a repeat count of 1, so a surrogate pair takes two calls.
bool ProbePostChar(void* hWnd, wchar_t ch) { return PostMessageW(H(hWnd), WM_CHAR, ch, 1) != FALSE; }

bool ProbePostClose(void* hWnd) { return PostMessageW(H(hWnd), WM_CLOSE, 0, 0) != FALSE; }

bool ProbePostWheel(void* hWnd, int screenX, int screenY, int delta)
{
    // The signed delta goes in wParam's high word, so -120 becomes 0xFF88. The key-state low word
    // is 0. Unlike the click posts, the coordinates here are screen pixels.
    return PostMessageW(H(hWnd), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
                        MAKELPARAM(screenX, screenY)) != FALSE;
}

bool ProbePostDoubleClick(void* hWnd, int x, int y)
{
    LPARAM at = MAKELPARAM(x, y);
    // Only the double-click and the release are posted, with no first click before them.
    return PostMessageW(H(hWnd), WM_LBUTTONDBLCLK, MK_LBUTTON, at) && PostMessageW(H(hWnd), WM_LBUTTONUP, 0, at);
}

bool ProbePostMouseLeave(void* hWnd) { return PostMessageW(H(hWnd), WM_MOUSELEAVE, 0, 0) != FALSE; }

bool ProbeHasIcons(void* hWnd, int bigWidth, int smallWidth)
{
    // Gives -1 when the window has no icon of that kind or its bitmaps can't be read.
    auto width = [hWnd](WPARAM kind) {
        auto icon = reinterpret_cast<HICON>(SendMessageW(H(hWnd), WM_GETICON, kind, 0));
        ICONINFO info{};
        if (icon == nullptr || !GetIconInfo(icon, &info)) return -1;
        BITMAP bm{};
        // A monochrome icon has no colour bitmap, so its mask bitmap gives the width instead.
        GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
        // GetIconInfo hands back bitmaps the caller owns; both are deleted here so that none leak.
        if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
        if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
        return static_cast<int>(bm.bmWidth);
    };
    // && means the small icon is only queried when the big one matches.
    return width(ICON_BIG) == bigWidth && width(ICON_SMALL) == smallWidth;
}

int ProbeClientCursor(void* hWnd)
{
    // This sends WM_SETCURSOR as if the pointer had moved over the client area, so the window's
    // own handler picks a pointer. GetCursor then reads the pointer it chose.
    SendMessageW(H(hWnd), WM_SETCURSOR, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    HCURSOR now = GetCursor();
    // With a null instance, LoadCursorW returns the shared system cursors, so comparing handles
    // identifies the standard shapes.
    if (now == LoadCursorW(nullptr, IDC_ARROW)) return 0;
    if (now == LoadCursorW(nullptr, IDC_HAND)) return 1;
    if (now == LoadCursorW(nullptr, IDC_IBEAM)) return 2;
    return -1;
}

namespace {

// Passed through EnumThreadWindows' LPARAM: hOwner is the owner to match, and hDialog receives the
// window found.
struct TPickerSearch {
    HWND hOwner;
    HWND hDialog;
};

BOOL CALLBACK FindPicker(HWND hWnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<TPickerSearch*>(lParam);
    wchar_t name[64] = {};
    GetClassNameW(hWnd, name, 64);
    // A match must be visible, owned by hOwner and of the dialog class named here. Returning FALSE
    // stops the enumeration at the first match.
    if (IsWindowVisible(hWnd) && GetWindow(hWnd, GW_OWNER) == search->hOwner && lstrcmpW(name, L"#32770") == 0) {
        search->hDialog = hWnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindEdit(HWND hWnd, LPARAM lParam)
{
    wchar_t name[64] = {};
    GetClassNameW(hWnd, name, 64);
    // The class name is compared without case. The first visible edit child is written through
    // lParam, and the enumeration stops there.
    if (lstrcmpiW(name, L"Edit") == 0 && IsWindowVisible(hWnd)) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

namespace {

// A drag must be joined by ProbeWaitDrag before the next one starts, because assigning to a
// joinable std::thread terminates the program.
std::thread g_dragThread;

void SendMouse(DWORD flags, int x, int y)
{
    // Absolute coordinates are 0..65535 over the primary screen.
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Maps 0..cx-1 onto 0..65535 with rounding, in 64-bit arithmetic. For example, cx 1920 and x
    // 960 give (62913600 + 960) / 1919 = 32785.
    input.mi.dx = static_cast<LONG>((x * 65535LL + cx / 2) / (cx - 1));
    input.mi.dy = static_cast<LONG>((y * 65535LL + cy / 2) / (cy - 1));
    // Every event also moves the pointer, so each press and release happens at its own point.
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof(input));
}

}  // namespace

void ProbeStartDrag(int x, int y, int dx, int dy)
{
    // The thread captures by value because it outlives this call. The pauses give the receiving
    // window time to react between steps.
    g_dragThread = std::thread([=] {
        SendMouse(0, x, y);
        Sleep(100);
        SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
        Sleep(300);
        for (int i = 1; i <= 5; ++i) {
            // Five equal steps with integer division. dx 60 gives offsets 12, 24, 36, 48, 60, so
            // the last step lands exactly on x + dx.
            SendMouse(0, x + dx * i / 5, y + dy * i / 5);
            Sleep(60);
        }
        Sleep(200);
        SendMouse(MOUSEEVENTF_LEFTUP, x + dx, y + dy);
    });
}

void ProbeWaitDrag()
{
    // The joinable check makes this do nothing when no drag was started or the drag was already
    // joined.
    if (g_dragThread.joinable()) g_dragThread.join();
}

void ProbeSendDpiChanged(void* hWnd, int dpi, const TProbeBox& suggested)
{
    // rc lives on this stack frame. It stays valid only because SendMessageW waits until the
    // window has handled the message.
    RECT rc{suggested.left, suggested.top, suggested.right, suggested.bottom};
    const UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED
    // The same DPI goes into both halves of wParam.
    SendMessageW(H(hWnd), kDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rc));
}

bool ProbeImeCompositionPoint(void* hWnd, int& x, int& y)
{
    HIMC imc = ImmGetContext(H(hWnd));
    if (imc == nullptr) return false;
    COMPOSITIONFORM form{};
    // CFS_DEFAULT means the window never placed the composition window, so it counts as no place.
    // x and y are written either way.
    bool ok = ImmGetCompositionWindow(imc, &form) && form.dwStyle != CFS_DEFAULT;
    x = form.ptCurrentPos.x;
    y = form.ptCurrentPos.y;
    // Each context obtained past the null check is released here.
    ImmReleaseContext(H(hWnd), imc);
    return ok;
}

int ProbeAddGdiFonts(const std::wstring& sFolder)
{
    std::wstring folder = sFolder;
    // A separator is added so that both "dir" and "dir\" give the pattern "dir\*" and correct full
    // paths.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    int added = 0;
    WIN32_FIND_DATAW data;
    // The listing also returns "." and ".." and subfolders. None of them passes the extension
    // test.
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        std::wstring name = data.cFileName;
        size_t dot = name.rfind(L'.');
        // The extension runs from the last dot and is lower-cased, so "A.TTF" counts. A name
        // without a dot gets an empty extension.
        std::wstring ext = dot == std::wstring::npos ? L"" : name.substr(dot);
        for (wchar_t& ch : ext) ch = static_cast<wchar_t>(towlower(ch));
        // FR_PRIVATE registers the font for this process only. The count is of files, so a .ttc
        // file that holds several faces adds 1.
        if (ext == L".ttf" || ext == L".otf" || ext == L".ttc")
            added += AddFontResourceExW((folder + name).c_str(), FR_PRIVATE, nullptr) > 0 ? 1 : 0;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return added;
}

bool ProbeAnswerFolderPicker(void* hOwner, const std::wstring& sFolder, bool& bOwnerDisabled)
{
    TPickerSearch search{H(hOwner), nullptr};
    // Only the calling thread's windows are searched. The picker must therefore run on this
    // thread, as it does when this is called from a timer inside the picker's loop.
    EnumThreadWindows(GetCurrentThreadId(), &FindPicker, reinterpret_cast<LPARAM>(&search));
    if (search.hDialog == nullptr) return false;
    // The owner's state is read now, while the picker is still open.
    bOwnerDisabled = !IsWindowEnabled(H(hOwner));
    if (sFolder.empty()) {
        // IDCANCEL is posted rather than sent, so the dialog closes in its own loop after the
        // caller returns.
        PostMessageW(search.hDialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    }
    HWND edit = nullptr;
    EnumChildWindows(search.hDialog, &FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (edit == nullptr) return false;
    // The text is sent first so the name box already holds it when the posted IDOK is handled.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(sFolder.c_str()));
    PostMessageW(search.hDialog, WM_COMMAND, IDOK, 0);
    return true;
}

bool ProbeSetClipboard(const std::wstring& sText)
{
    // A window of its own owns what it puts there: the clipboard refuses data without an owner.
    static HWND s_owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // The message-only owner window is created on the first call and kept for the whole process.
    if (!OpenClipboard(s_owner)) return false;
    // EmptyClipboard makes the opening window the clipboard owner, which SetClipboardData
    // requires.
    EmptyClipboard();
    // The size includes the terminator: "ab" takes 3 * 2 = 6 bytes.
    size_t bytes = (sText.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool ok = false;
    if (memory != nullptr) {
        memcpy(GlobalLock(memory), sText.c_str(), bytes);
        GlobalUnlock(memory);
        // On success the system owns the memory. It is freed here only when the call fails.
        ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!ok) GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

std::wstring ProbeGetClipboard()
{
    // Reading needs no owner. The bracketed placeholder strings let a failed comparison show which
    // step went wrong.
    if (!OpenClipboard(nullptr)) return L"(not opened)";
    std::wstring text = L"(no text)";
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        // The text is copied up to its terminator before unlocking. The handle stays the
        // clipboard's and is not freed.
        text = static_cast<const wchar_t*>(GlobalLock(memory));
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return text;
}
