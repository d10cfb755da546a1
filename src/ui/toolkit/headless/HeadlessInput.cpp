// CHeadlessInput: mouse, keyboard and close requests fed to a window's shell sink.
#include "ui/toolkit/headless/HeadlessInput.h"

#include "ui/toolkit/ControlUI.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/WindowWnd.h"

namespace {

POINT ToScreen(CWindowWnd& wnd, POINT pt)
{
    // Client points are offset by the window's top-left corner. A window at (100, 50) turns client
    // (10, 20) into screen (110, 70).
    RECT rc = wnd.GetWindowRect();
    return POINT{rc.left + pt.x, rc.top + pt.y};
}

}  // namespace

void CHeadlessInput::MoveMouse(CWindowWnd& wnd, POINT ptClient)
{
    wnd.OnShellMouse(WM_MOUSEMOVE, ptClient, ToScreen(wnd, ptClient), 0);
}

void CHeadlessInput::Click(CWindowWnd& wnd, POINT ptClient)
{
    // The handle is taken first. Any sink call may destroy the window, so before each further call
    // the handle must still map to this object, or wnd is left alone.
    HWND h = wnd.GetHWND();
    MoveMouse(wnd, ptClient);
    if (CWindowWnd::FromHandle(h) != &wnd) return;
    wnd.OnShellMouse(WM_LBUTTONDOWN, ptClient, ToScreen(wnd, ptClient), 0);
    if (CWindowWnd::FromHandle(h) != &wnd) return;
    wnd.OnShellMouse(WM_LBUTTONUP, ptClient, ToScreen(wnd, ptClient), 0);
}

void CHeadlessInput::DoubleClick(CWindowWnd& wnd, POINT ptClient)
{
    HWND h = wnd.GetHWND();
    Click(wnd, ptClient);
    if (CWindowWnd::FromHandle(h) != &wnd) return;
    // After the plain click comes double-click then up, the order Win32 delivers for a second
    // press.
    wnd.OnShellMouse(WM_LBUTTONDBLCLK, ptClient, ToScreen(wnd, ptClient), 0);
    if (CWindowWnd::FromHandle(h) != &wnd) return;
    wnd.OnShellMouse(WM_LBUTTONUP, ptClient, ToScreen(wnd, ptClient), 0);
}

bool CHeadlessInput::ClickControl(CControlUI* pControl)
{
    if (pControl == nullptr || pControl->GetManager() == nullptr) return false;
    CPaintManagerUI* pm = pControl->GetManager();
    CWindowWnd* wnd = CWindowWnd::FromHandle(pm->GetPaintWindow());
    if (wnd == nullptr) return false;
    // The layout is updated so GetPos is current. The centre uses integer division: left 10 and
    // right 21 give x 15.
    pm->UpdateLayout();
    const RECT& rc = pControl->GetPos();
    Click(*wnd, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    return true;
}

// The modifiers go to the sink as given, with no separate press for the modifier keys.
void CHeadlessInput::PressKey(CWindowWnd& wnd, UINT vk, UINT uModifiers) { wnd.OnShellKey(vk, uModifiers); }

void CHeadlessInput::Drag(CWindowWnd& wnd, POINT ptFrom, POINT ptTo)
{
    HWND h = wnd.GetHWND();
    MoveMouse(wnd, ptFrom);
    if (CWindowWnd::FromHandle(h) != &wnd) return;
    wnd.OnShellMouse(WM_LBUTTONDOWN, ptFrom, ToScreen(wnd, ptFrom), 0);
    if (CWindowWnd::FromHandle(h) != &wnd) return;
    // The pointer jumps straight to ptTo, with no points in between.
    MoveMouse(wnd, ptTo);
    if (CWindowWnd::FromHandle(h) != &wnd) return;
    wnd.OnShellMouse(WM_LBUTTONUP, ptTo, ToScreen(wnd, ptTo), 0);
}

void CHeadlessInput::TypeText(CWindowWnd& wnd, const std::wstring& sText) { wnd.OnShellChar(sText); }

void CHeadlessInput::RequestClose(CWindowWnd& wnd) { wnd.OnShellCloseRequest(); }
