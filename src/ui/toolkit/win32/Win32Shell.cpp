// CWin32Shell: toolkit rectangles, keys and cursors in the plain terms of
// CW32Window, and its events back as the sink's.
#include "ui/toolkit/win32/Win32Shell.h"

#include "ui/toolkit/PictureVariant.h"
#include "ui/toolkit/d2d/D2DRender.h"

namespace {

// Copies the four edges one to one, with no change of units.
TD2DBox Box(const RECT& rc) { return TD2DBox{rc.left, rc.top, rc.right, rc.bottom}; }
RECT Rect(const TD2DBox& box) { return RECT{box.left, box.top, box.right, box.bottom}; }

}  // namespace

bool CWin32Shell::Create(IWindowShell* pParent, const std::wstring& sTitle, const RECT& rcScreen)
{
    // A parent that is not a CWin32Shell yields a window with no owner.
    auto* parent = dynamic_cast<CWin32Shell*>(pParent);
    // The class (the role) comes with SetRole, right after.
    return m_window.Create(parent != nullptr ? &parent->m_window : nullptr, std::wstring(), sTitle, Box(rcScreen));
}

void CWin32Shell::Show(bool bShow, bool bActivate) { m_window.Show(bShow, bActivate); }

void CWin32Shell::SetRect(const RECT& rcScreen) { m_window.SetBox(Box(rcScreen)); }

RECT CWin32Shell::GetRect() const { return Rect(m_window.GetBox()); }

// The restore rectangle is saved only when the shell is not already marked maximized, so repeated
// calls keep the first one.
void CWin32Shell::Maximize(const RECT& rcWorkArea)
{
    // Over the work area, not the whole monitor: the task bar stays visible.
    if (!m_bMaximized) m_rcRestore = GetRect();
    m_bMaximized = true;
    // A minimized window is shown again first, so the work-area rectangle applies to a visible
    // window.
    if (m_window.IsIconified()) m_window.Show(true, true);
    SetRect(rcWorkArea);
}

void CWin32Shell::Restore()
{
    if (m_window.IsIconified()) m_window.Show(true, true);
    // Un-minimizing always happens. The saved rectangle is put back only if Maximize marked the
    // shell maximized.
    if (m_bMaximized) {
        m_bMaximized = false;
        SetRect(m_rcRestore);
    }
}

void CWin32Shell::Invalidate(const RECT& rc)
{
    // An empty rectangle skips the repaint request, but the accessibility change is still
    // reported.
    if (!RectIsEmpty(rc)) m_window.Invalidate(Box(rc));
    // Every visible change repaints: the accessible tree may have changed too.
    m_window.OnUiaChanged();
}

void CWin32Shell::SetIcon(const std::wstring& sPngPath)
{
    // A missing icon file leaves the window's default.
    m_window.SetIconPng(sPngPath, HighResolutionName(sPngPath));
}

void CWin32Shell::SetImeArea(bool bActive, const RECT& rcCaret) { m_window.SetImeArea(bActive, Box(rcCaret)); }

// Hand and I-beam map directly; every other value gets the arrow.
void CWin32Shell::SetCursor(E_UICURSOR eCursor)
{
    switch (eCursor) {
        case UICURSOR_HAND:
            m_window.SetCursor(W32CURSOR_HAND);
            break;
        case UICURSOR_IBEAM:
            m_window.SetCursor(W32CURSOR_IBEAM);
            break;
        default:
            m_window.SetCursor(W32CURSOR_ARROW);
            break;
    }
}

RECT CWin32Shell::GetWorkArea() const { return Rect(m_window.GetWorkArea()); }

// Each kind maps to the matching left-button or mouse message. A move keeps the WM_MOUSEMOVE
// default, and the wheel delta is passed on unchanged.
void CWin32Shell::OnW32Mouse(E_W32MOUSE eKind, int x, int y, int screenX, int screenY, int wheelDelta)
{
    UINT msg = WM_MOUSEMOVE;
    switch (eKind) {
        case W32MOUSE_DOWN:
            msg = WM_LBUTTONDOWN;
            break;
        case W32MOUSE_UP:
            msg = WM_LBUTTONUP;
            break;
        case W32MOUSE_DOUBLE:
            msg = WM_LBUTTONDBLCLK;
            break;
        case W32MOUSE_LEAVE:
            msg = WM_MOUSELEAVE;
            break;
        case W32MOUSE_WHEEL:
            msg = WM_MOUSEWHEEL;
            break;
        case W32MOUSE_MOVE:
            break;
    }
    m_pSink->OnShellMouse(msg, POINT{x, y}, POINT{screenX, screenY}, wheelDelta);
}

// Each modifier bit sets one MK_ flag; Shift with Control gives MK_SHIFT|MK_CONTROL.
void CWin32Shell::OnW32Key(unsigned vk, unsigned uModifiers)
{
    UINT mods = 0;
    if (uModifiers & W32MOD_SHIFT) mods |= MK_SHIFT;
    if (uModifiers & W32MOD_CONTROL) mods |= MK_CONTROL;
    if (uModifiers & W32MOD_ALT) mods |= MK_ALT;
    m_pSink->OnShellKey(vk, mods);
}

void CWin32Shell::OnW32Paint(ID2D1RenderTarget* pTarget, int iScale, const TD2DBox& box)
{
    // The renderer wraps the target at this paint's scale and lasts only for the sink's call.
    CD2DRender render(pTarget, iScale);
    m_pSink->OnShellPaint(render, Rect(box));
}
