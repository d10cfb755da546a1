// CW32Window: the borderless Win32 window, its Direct2D target, input
// translation, round-rectangle region, icon, cursor and input-method area.
#include "ui/toolkit/win32/Win32Window.h"

#include "ui/toolkit/win32/Win32System.h"

#include <imm.h>
#include <windowsx.h>

#include "ui/toolkit/win32/Win32UiaBridge.h"
#include "ui/toolkit/win32/Win32UiaProvider.h"

struct CW32Window::TTarget {
    ComPtr<ID2D1HwndRenderTarget> p;
};

namespace {

const wchar_t kDefaultClass[] = L"TarnwickWindow";
const UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED, absent from older headers

HWND Hwnd(void* h) { return static_cast<HWND>(h); }

// Layout units from device pixels; rounds down, also below zero.
int ToLayout(int px, int scale) { return px >= 0 ? px / scale : -((-px + scale - 1) / scale); }

LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* window = reinterpret_cast<CW32Window*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (window == nullptr || window->GetHandle() != hWnd) {
        // During CreateWindowEx the handle is not stored yet; a message then
        // gets the default handling.
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    return static_cast<LRESULT>(window->OnMessage(uMsg, wParam, lParam));
}

bool RegisterWindowClass(const std::wstring& sClass)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (GetClassInfoExW(instance, sClass.c_str(), &wc)) return true;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = sClass.c_str();
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

unsigned HeldModifiers()
{
    unsigned mods = 0;
    if (GetKeyState(VK_SHIFT) < 0) mods |= W32MOD_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) mods |= W32MOD_CONTROL;
    if (GetKeyState(VK_MENU) < 0) mods |= W32MOD_ALT;
    return mods;
}

// The keys the toolkit handles; other keys come as text (WM_CHAR) or not at all.
unsigned ToolkitKey(WPARAM vk, unsigned mods)
{
    switch (vk) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_SPACE:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_DELETE:
        case VK_F4:
            return static_cast<unsigned>(vk);
        default:
            // Ctrl+letter is a command key (Ctrl+A, Ctrl+C, ...), never text.
            if ((mods & W32MOD_CONTROL) && vk >= 'A' && vk <= 'Z') return static_cast<unsigned>(vk);
            return 0;
    }
}

LPCWSTR CursorId(E_W32CURSOR eCursor)
{
    switch (eCursor) {
        case W32CURSOR_HAND:
            return reinterpret_cast<LPCWSTR>(IDC_HAND);
        case W32CURSOR_IBEAM:
            return reinterpret_cast<LPCWSTR>(IDC_IBEAM);
        default:
            return reinterpret_cast<LPCWSTR>(IDC_ARROW);
    }
}

}  // namespace

CW32Window::CW32Window(IW32WindowEvents* pEvents) : m_pEvents(pEvents), m_pTarget(std::make_unique<TTarget>()) {}

CW32Window::~CW32Window()
{
    *m_pAlive = false;
    Destroy();
    if (m_hIcon != nullptr) DestroyIcon(static_cast<HICON>(m_hIcon));
    if (m_hIconSmall != nullptr) DestroyIcon(static_cast<HICON>(m_hIconSmall));
}

bool CW32Window::Create(CW32Window* pOwner, const std::wstring& sClass, const std::wstring& sTitle,
                        const TD2DBox& box)
{
    if (m_hWnd != nullptr) return false;
    m_hOwner = pOwner != nullptr ? pOwner->m_hWnd : nullptr;
    m_sTitle = sTitle;
    m_box = box;
    m_iScale = W32ScaleForDpi(W32DpiForPoint(POINT{box.left, box.top}));
    return MakeWindow(sClass.empty() ? std::wstring(kDefaultClass) : sClass);
}

bool CW32Window::MakeWindow(const std::wstring& sClass)
{
    if (!RegisterWindowClass(sClass)) return false;
    m_sClassName = sClass;
    // A task-bar button for the main windows; a dialog goes with its owner.
    DWORD exStyle = m_hOwner == nullptr ? WS_EX_APPWINDOW : 0;
    DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    const int s = m_iScale;
    HWND hWnd = CreateWindowExW(exStyle, sClass.c_str(), m_sTitle.c_str(), style, m_box.left * s, m_box.top * s,
                                (m_box.right - m_box.left) * s, (m_box.bottom - m_box.top) * s, Hwnd(m_hOwner),
                                nullptr, GetModuleHandleW(nullptr), this);
    if (hWnd == nullptr) return false;
    m_hWnd = hWnd;
    // The monitor's DPI as the system sees it once the window exists.
    int scale = W32ScaleForDpi(W32DpiForWindow(hWnd));
    if (scale != m_iScale) {
        m_iScale = scale;
        SetWindowPos(hWnd, nullptr, m_box.left * scale, m_box.top * scale, (m_box.right - m_box.left) * scale,
                     (m_box.bottom - m_box.top) * scale, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ApplyShape();
    if (m_hIcon != nullptr) SendMessageW(hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    if (m_hIconSmall != nullptr)
        SendMessageW(hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIconSmall));
    return true;
}

void CW32Window::Destroy()
{
    if (m_hWnd == nullptr) return;
    HWND hWnd = Hwnd(m_hWnd);
    // Enabled before the modal window goes, the owner takes the activation
    // back instead of another program's window.
    if (m_bModal && m_hOwner != nullptr) EnableWindow(Hwnd(m_hOwner), TRUE);
    m_bModal = false;
    ReleaseTarget();
    // Clients are told while the handle is still valid.
    m_pUia.reset();
    // Messages sent while the window goes away must not reach the events.
    m_hWnd = nullptr;
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    DestroyWindow(hWnd);
}

bool CW32Window::IsCreated() const { return m_hWnd != nullptr; }

void CW32Window::SetRole(const std::wstring& sRole)
{
    if (m_hWnd == nullptr || sRole.empty() || sRole == m_sClassName) return;
    // Only an unshown window is made again: nothing of it was seen yet.
    if (IsWindowVisible(Hwnd(m_hWnd))) return;
    HWND old = Hwnd(m_hWnd);
    m_pUia.reset();
    m_hWnd = nullptr;
    SetWindowLongPtrW(old, GWLP_USERDATA, 0);
    ReleaseTarget();
    if (MakeWindow(sRole)) {
        DestroyWindow(old);
        return;
    }
    // The role cannot name a class: the window keeps its first class.
    m_hWnd = old;
    SetWindowLongPtrW(old, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void CW32Window::Show(bool bShow, bool bActivate)
{
    if (m_hWnd == nullptr) return;
    HWND hWnd = Hwnd(m_hWnd);
    if (!bShow) {
        ShowWindow(hWnd, SW_HIDE);
        return;
    }
    if (IsIconic(hWnd)) {
        ShowWindow(hWnd, bActivate ? SW_RESTORE : SW_SHOWNOACTIVATE);
    } else {
        ShowWindow(hWnd, bActivate ? SW_SHOW : SW_SHOWNOACTIVATE);
    }
    if (bActivate) {
        SetForegroundWindow(hWnd);
        SetFocus(hWnd);
    }
}

bool CW32Window::IsVisible() const { return m_hWnd != nullptr && IsWindowVisible(Hwnd(m_hWnd)); }

void CW32Window::SetBox(const TD2DBox& box)
{
    // Set first: the WM_SIZE this causes is the toolkit's own change, not news to report.
    m_box = box;
    if (m_hWnd == nullptr) return;
    const int s = m_iScale;
    SetWindowPos(Hwnd(m_hWnd), nullptr, box.left * s, box.top * s, (box.right - box.left) * s,
                 (box.bottom - box.top) * s, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CW32Window::Minimize()
{
    if (m_hWnd != nullptr) ShowWindow(Hwnd(m_hWnd), SW_MINIMIZE);
}

bool CW32Window::IsIconified() const { return m_hWnd != nullptr && IsIconic(Hwnd(m_hWnd)); }

void CW32Window::SetModal(bool bModal)
{
    if (bModal == m_bModal) return;
    m_bModal = bModal;
    if (m_hOwner != nullptr) EnableWindow(Hwnd(m_hOwner), bModal ? FALSE : TRUE);
}

void CW32Window::Invalidate(const TD2DBox& box)
{
    if (m_hWnd == nullptr || box.right <= box.left || box.bottom <= box.top) return;
    const int s = m_iScale;
    RECT rc{box.left * s, box.top * s, box.right * s, box.bottom * s};
    InvalidateRect(Hwnd(m_hWnd), &rc, FALSE);
}

void CW32Window::UpdateNow()
{
    if (m_hWnd != nullptr) UpdateWindow(Hwnd(m_hWnd));
}

void CW32Window::BeginMoveDrag()
{
    if (m_hWnd == nullptr) return;
    // The system's move loop follows the pressed button until it is let
    // go; a click that is no longer held (or was only posted) starts none.
    if (GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) >= 0) return;
    POINT pt{};
    GetCursorPos(&pt);
    ReleaseCapture();
    SendMessageW(Hwnd(m_hWnd), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
}

void CW32Window::SetRoundCorner(int cx, int cy)
{
    m_iRoundX = cx;
    m_iRoundY = cy;
    ApplyShape();
}

void CW32Window::ApplyShape()
{
    if (m_hWnd == nullptr) return;
    HWND hWnd = Hwnd(m_hWnd);
    if (m_iRoundX <= 0 || m_iRoundY <= 0) {
        SetWindowRgn(hWnd, nullptr, TRUE);
        return;
    }
    RECT rc{};
    GetWindowRect(hWnd, &rc);
    // The corner size is the size of the ellipse that rounds each corner;
    // the region's right and bottom edges are exclusive.
    HRGN region = CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, m_iRoundX * m_iScale,
                                     m_iRoundY * m_iScale);
    if (region != nullptr && !SetWindowRgn(hWnd, region, TRUE)) DeleteObject(region);
}

bool CW32Window::SetIconPng(const std::wstring& sPath, const std::wstring& sPath2x)
{
    HICON small = W32IconFromPng(sPath);
    HICON big = W32IconFromPng(sPath2x);
    if (small == nullptr && big == nullptr) return false;
    if (big == nullptr) big = CopyIcon(small);
    if (small == nullptr) small = CopyIcon(big);
    if (m_hWnd != nullptr) {
        SendMessageW(Hwnd(m_hWnd), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SendMessageW(Hwnd(m_hWnd), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
    // The window uses the icons until it is given others: freed only then.
    if (m_hIcon != nullptr) DestroyIcon(static_cast<HICON>(m_hIcon));
    if (m_hIconSmall != nullptr) DestroyIcon(static_cast<HICON>(m_hIconSmall));
    m_hIcon = big;
    m_hIconSmall = small;
    return true;
}

void CW32Window::SetTitle(const std::wstring& sTitle)
{
    m_sTitle = sTitle;
    if (m_hWnd != nullptr) SetWindowTextW(Hwnd(m_hWnd), sTitle.c_str());
}

void CW32Window::SetImeArea(bool bActive, const TD2DBox& caret)
{
    if (m_hWnd == nullptr || !bActive) return;
    HIMC imc = ImmGetContext(Hwnd(m_hWnd));
    if (imc == nullptr) return;
    const int s = m_iScale;
    COMPOSITIONFORM composition{};
    composition.dwStyle = CFS_POINT;
    composition.ptCurrentPos = POINT{caret.left * s, caret.top * s};
    ImmSetCompositionWindow(imc, &composition);
    // The candidate list opens below the caret and never covers it.
    CANDIDATEFORM candidate{};
    candidate.dwIndex = 0;
    candidate.dwStyle = CFS_EXCLUDE;
    candidate.ptCurrentPos = POINT{caret.left * s, caret.bottom * s};
    candidate.rcArea = RECT{caret.left * s, caret.top * s, caret.right * s, caret.bottom * s};
    ImmSetCandidateWindow(imc, &candidate);
    ImmReleaseContext(Hwnd(m_hWnd), imc);
}

void CW32Window::SetCursor(E_W32CURSOR eCursor)
{
    if (eCursor == m_eCursor) return;
    m_eCursor = eCursor;
    if (m_hWnd == nullptr) return;
    // Shown at once when the pointer is over the window; else at its next WM_SETCURSOR.
    POINT pt{};
    if (GetCursorPos(&pt) && WindowFromPoint(pt) == Hwnd(m_hWnd)) ::SetCursor(LoadCursorW(nullptr, CursorId(eCursor)));
}

TD2DBox CW32Window::GetWorkArea() const
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor = m_hWnd != nullptr ? MonitorFromWindow(Hwnd(m_hWnd), MONITOR_DEFAULTTONEAREST)
                                         : MonitorFromPoint(POINT{m_box.left * m_iScale, m_box.top * m_iScale},
                                                            MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return TD2DBox{0, 0, 1024, 768};
    const int s = m_iScale;
    return TD2DBox{ToLayout(info.rcWork.left, s), ToLayout(info.rcWork.top, s), ToLayout(info.rcWork.right, s),
                   ToLayout(info.rcWork.bottom, s)};
}

void CW32Window::ReleaseTarget() { m_pTarget->p.Reset(); }

CW32UiaBridge* CW32Window::UiaBridge()
{
    if (m_pUia == nullptr && m_pUiaSource != nullptr && m_hWnd != nullptr)
        m_pUia = std::make_unique<CW32UiaBridge>(Hwnd(m_hWnd), m_pUiaSource, [this] { return m_iScale; });
    return m_pUia.get();
}

void CW32Window::OnUiaChanged()
{
    // Nothing to compare before a client asked for the window.
    if (m_pUia != nullptr) m_pUia->OnChanged();
}

void* CW32Window::GetUiaRoot()
{
    CW32UiaBridge* bridge = UiaBridge();
    return bridge != nullptr ? static_cast<IRawElementProviderSimple*>(bridge->Provider(0)) : nullptr;
}

void CW32Window::Paint()
{
    HWND hWnd = Hwnd(m_hWnd);
    PAINTSTRUCT ps;
    if (BeginPaint(hWnd, &ps) == nullptr) return;
    RECT client{};
    GetClientRect(hWnd, &client);
    const int s = m_iScale;
    D2D1_SIZE_U size = D2D1::SizeU(static_cast<UINT32>(client.right), static_cast<UINT32>(client.bottom));
    if (!m_pTarget->p && D2DFactory() != nullptr && size.width > 0 && size.height > 0) {
        D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE),
            96.0f * s, 96.0f * s);
        D2DFactory()->CreateHwndRenderTarget(props, D2D1::HwndRenderTargetProperties(hWnd, size),
                                             &m_pTarget->p);
    }
    // Held here: the paint may destroy the window, and with it this object.
    ComPtr<ID2D1HwndRenderTarget> target = m_pTarget->p;
    if (target) {
        std::shared_ptr<bool> alive = m_pAlive;
        // The whole window is drawn each time: the target's buffer is not
        // kept between frames everywhere, so a partial frame could show
        // stale or blank parts.
        TD2DBox box{0, 0, (client.right + s - 1) / s, (client.bottom + s - 1) / s};
        target->BeginDraw();
        target->SetDpi(96.0f * s, 96.0f * s);
        target->SetTransform(D2D1::Matrix3x2F::Identity());
        target->Clear(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f));
        m_pEvents->OnW32Paint(target.Get(), s, box);
        HRESULT hr = target->EndDraw();
        if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET) && *alive && m_pTarget->p == target) {
            // The device was lost: a new target draws the next frame.
            ReleaseTarget();
            InvalidateRect(hWnd, nullptr, FALSE);
        }
    }
    EndPaint(hWnd, &ps);
}

intptr_t CW32Window::OnMessage(unsigned uMsg, uintptr_t wParam, intptr_t lParam)
{
    HWND hWnd = Hwnd(m_hWnd);
    const int s = m_iScale;
    if (uMsg == WM_GETOBJECT && static_cast<LONG>(lParam) == W32UIA_ROOT_OBJECT_ID) UiaBridge();
    if (m_pUia != nullptr) {
        LRESULT result = 0;
        if (m_pUia->OnMessage(uMsg, wParam, lParam, result)) return static_cast<intptr_t>(result);
    }
    switch (uMsg) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers the whole window
        case WM_SIZE: {
            if (wParam == SIZE_MINIMIZED) return 0;
            int cx = LOWORD(lParam), cy = HIWORD(lParam);
            if (m_pTarget->p) m_pTarget->p->Resize(D2D1::SizeU(static_cast<UINT32>(cx), static_cast<UINT32>(cy)));
            ApplyShape();
            int w = ToLayout(cx, s), h = ToLayout(cy, s);
            if (w == m_box.right - m_box.left && h == m_box.bottom - m_box.top) return 0;
            m_box.right = m_box.left + w;
            m_box.bottom = m_box.top + h;
            m_pEvents->OnW32Size(w, h);
            return 0;
        }
        case WM_MOVE: {
            if (IsIconic(hWnd)) return 0;
            RECT rc{};
            GetWindowRect(hWnd, &rc);
            int w = m_box.right - m_box.left, h = m_box.bottom - m_box.top;
            m_box.left = ToLayout(rc.left, s);
            m_box.top = ToLayout(rc.top, s);
            m_box.right = m_box.left + w;
            m_box.bottom = m_box.top + h;
            return 0;
        }
        case kDpiChanged: {
            // The layout keeps its size: the window takes the suggested
            // place and the new scale's number of pixels.
            m_iScale = W32ScaleForDpi(LOWORD(wParam));
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            int w = m_box.right - m_box.left, h = m_box.bottom - m_box.top;
            m_box.left = ToLayout(suggested->left, m_iScale);
            m_box.top = ToLayout(suggested->top, m_iScale);
            m_box.right = m_box.left + w;
            m_box.bottom = m_box.top + h;
            SetWindowPos(hWnd, nullptr, suggested->left, suggested->top, w * m_iScale, h * m_iScale,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            ApplyShape();
            InvalidateRect(hWnd, nullptr, FALSE);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            POINT screen = pt;
            ClientToScreen(hWnd, &screen);
            E_W32MOUSE kind = W32MOUSE_MOVE;
            if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK) {
                // The release comes here even when the pointer leaves the window.
                SetCapture(hWnd);
                SetFocus(hWnd);
                kind = uMsg == WM_LBUTTONDOWN ? W32MOUSE_DOWN : W32MOUSE_DOUBLE;
            } else if (uMsg == WM_LBUTTONUP) {
                if (GetCapture() == hWnd) ReleaseCapture();
                kind = W32MOUSE_UP;
            } else if (!m_bTrackingLeave) {
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof(track);
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = hWnd;
                m_bTrackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            m_pEvents->OnW32Mouse(kind, ToLayout(pt.x, s), ToLayout(pt.y, s), ToLayout(screen.x, s),
                                  ToLayout(screen.y, s), 0);
            return 0;
        }
        case WM_MOUSELEAVE: {
            m_bTrackingLeave = false;
            POINT screen{};
            GetCursorPos(&screen);
            POINT pt = screen;
            ScreenToClient(hWnd, &pt);
            m_pEvents->OnW32Mouse(W32MOUSE_LEAVE, ToLayout(pt.x, s), ToLayout(pt.y, s), ToLayout(screen.x, s),
                                  ToLayout(screen.y, s), 0);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            POINT pt = screen;
            ScreenToClient(hWnd, &pt);
            m_pEvents->OnW32Mouse(W32MOUSE_WHEEL, ToLayout(pt.x, s), ToLayout(pt.y, s), ToLayout(screen.x, s),
                                  ToLayout(screen.y, s), GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(LoadCursorW(nullptr, CursorId(m_eCursor)));
                return TRUE;
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            unsigned mods = HeldModifiers();
            if (uMsg == WM_SYSKEYDOWN) mods |= W32MOD_ALT;  // Alt is down for every system key
            unsigned vk = ToolkitKey(wParam, mods);
            if (vk == VK_F4 && (mods & W32MOD_ALT)) {
                m_pEvents->OnW32CloseRequest();
                return 0;
            }
            if (vk != 0) {
                m_pEvents->OnW32Key(vk, mods);
                return 0;
            }
            break;
        }
        case WM_SYSCHAR:
            return 0;  // no menu bar to open, and no beep
        case WM_CHAR: {
            wchar_t c = static_cast<wchar_t>(wParam);
            if (c >= 0xD800 && c <= 0xDBFF) {
                m_chHighSurrogate = c;
                return 0;
            }
            std::wstring text;
            if (c >= 0xDC00 && c <= 0xDFFF) {
                if (m_chHighSurrogate == 0) return 0;  // a low half alone is no character
                text.push_back(m_chHighSurrogate);
            }
            m_chHighSurrogate = 0;
            // Control characters come from keys already handled (Tab, Enter, Backspace, Ctrl+letter).
            if (c < 0x20 || c == 0x7F) return 0;
            text.push_back(c);
            m_pEvents->OnW32Char(text);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            m_chHighSurrogate = 0;
            if (m_pUia != nullptr) m_pUia->OnFocus(uMsg == WM_SETFOCUS);
            m_pEvents->OnW32Focus(uMsg == WM_SETFOCUS);
            return 0;
        case WM_CLOSE:
            m_pEvents->OnW32CloseRequest();
            return 0;
        case WM_NCDESTROY:
            m_pUia.reset();
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            m_hWnd = nullptr;
            ReleaseTarget();
            break;
        default:
            break;
    }
    return static_cast<intptr_t>(DefWindowProcW(hWnd, uMsg, wParam, lParam));
}
