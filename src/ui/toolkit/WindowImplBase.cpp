// WindowImplBase: message dispatch to the OnXxx handlers and the paint manager.
#include "ui/toolkit/WindowImplBase.h"

#include "ui/toolkit/ControlUI.h"

// Does nothing here, so the object is not deleted; a subclass overrides this to free it.
void WindowImplBase::OnFinalMessage(HWND) {}

// Only click notifications are acted on; all other types are ignored here.
void WindowImplBase::Notify(TNotifyUI& msg)
{
    if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

// SendMessage routes the command through HandleMessage to OnSysCommand, which also swaps the max
// and restore buttons.
void WindowImplBase::OnClick(TNotifyUI& msg)
{
    if (msg.pSender == nullptr) return;
    const std::wstring& name = msg.pSender->GetName();
    if (name == L"minbtn")
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name == L"maxbtn")
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (name == L"restorebtn")
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

// Returning 1 makes OnKeyDown mark the key handled, so it never reaches the paint manager.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam)
{
    if (wParam == VK_ESCAPE) {
        Close(IDCANCEL);
        return 1;
    }
    return 0;
}

// By default nothing is handled, so messages go on to the paint manager and then to CWindowWnd.
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

// The paint manager is bound to the handle before the layout is built. The window also acts as
// builder callback, creating no custom controls. If building fails, -1 is returned as handled. The
// client size changes only when both initial dimensions are positive. InitWindow runs last, once
// the controls exist and are attached.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    m_PaintManager.Init(GetHWND());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFolder() + GetSkinFile(), nullptr, this, &m_PaintManager);
    if (root == nullptr) {
        bHandled = TRUE;
        return -1;
    }
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    SIZE init = m_PaintManager.GetInitSize();
    if (init.cx > 0 && init.cy > 0) ResizeClient(init.cx, init.cy);
    InitWindow();
    bHandled = TRUE;
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    bHandled = TRUE;
    // lParam carries screen coordinates; subtracting the window origin gives window coordinates.
    // For example, a point at (110,205) in a window at (100,200) becomes (10,5).
    RECT rc = GetWindowRect();
    return m_PaintManager.CaptionHitTest(
        POINT{GET_X_LPARAM(lParam) - rc.left, GET_Y_LPARAM(lParam) - rc.top});
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    SIZE corner = m_PaintManager.GetRoundCorner();
    // The rounded corners are set again for every non-minimised size. bHandled is FALSE, so the
    // paint manager still sees WM_SIZE.
    if (wParam != SIZE_MINIMIZED && (corner.cx > 0 || corner.cy > 0)) SetRoundCorner(corner.cx, corner.cy);
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = TRUE;
    // The state and handle are recorded before default processing, because afterwards the object
    // may be gone.
    bool wasMaximized = IsMaximized();
    HWND hWnd = GetHWND();
    LRESULT r = DefWindowProc(uMsg, wParam, lParam);
    // SC_CLOSE may have destroyed the window and this object with it.
    if (CWindowWnd::FromHandle(hWnd) != this || wasMaximized == IsMaximized()) return r;
    CControlUI* maxBtn = m_PaintManager.FindControl(L"maxbtn");
    CControlUI* restoreBtn = m_PaintManager.FindControl(L"restorebtn");
    if (maxBtn != nullptr) maxBtn->SetVisible(!IsMaximized());
    if (restoreBtn != nullptr) restoreBtn->SetVisible(IsMaximized());
    return r;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    // Escape and Enter close an open pop-up (a combo box's list) first.
    if (m_PaintManager.GetPopupControl() != nullptr && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
        // The key is left unhandled, so it reaches the paint manager, which closes the pop-up.
        bHandled = FALSE;
        return 0;
    }
    bHandled = ResponseDefaultKeyEvent(wParam) != 0 ? TRUE : FALSE;
    return 0;
}

// The order is: the built-in handlers, then HandleCustomMessage, then the paint manager, then
// CWindowWnd. A handler that sets bHandled to FALSE passes the message on to the next step.
LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lRes = 0;
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CLOSE:
            lRes = OnClose(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DESTROY:
            lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCHITTEST:
            lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCLBUTTONDBLCLK:
            // This is handled with 0 and never reaches the default handling, so double-clicking
            // the caption does not maximise the window.
            lRes = 0;
            break;
        case WM_SIZE:
            lRes = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SYSCOMMAND:
            lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KEYDOWN:
            lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
            break;
        default:
            bHandled = FALSE;
            break;
    }
    if (bHandled) return lRes;
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    // The paint manager sets lRes itself when it returns true.
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
