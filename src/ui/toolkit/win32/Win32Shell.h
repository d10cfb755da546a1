// CWin32Shell: the toolkit's window shell on a borderless Win32 window,
// painted with Direct2D; the toolkit-side half (no system header).
#pragma once

#include "ui/toolkit/WindowShell.h"
#include "ui/toolkit/win32/Win32UiaSource.h"
#include "ui/toolkit/win32/Win32Window.h"

// Owned by its CWindowWnd; window thread only. Rectangles are in layout units.
class CWin32Shell : public IWindowShell, private IW32WindowEvents {
public:
    // Members are built in declaration order: the sink, then the UIA source, then the window. The
    // window receives this object as its event receiver, and the UIA source is attached before
    // Create can run.
    explicit CWin32Shell(IWindowShellSink* pSink) : m_pSink(pSink), m_uia(pSink), m_window(this)
    {
        m_window.SetUiaSource(&m_uia);
    }
    CWin32Shell(const CWin32Shell&) = delete;
    CWin32Shell& operator=(const CWin32Shell&) = delete;

    bool Create(IWindowShell* pParent, const std::wstring& sTitle, const RECT& rcScreen) override;
    void Destroy() override { m_window.Destroy(); }
    void Show(bool bShow, bool bActivate) override;
    bool IsVisible() const override { return m_window.IsVisible(); }
    void SetRect(const RECT& rcScreen) override;
    RECT GetRect() const override;
    void Minimize() override { m_window.Minimize(); }
    void Maximize(const RECT& rcWorkArea) override;
    void Restore() override;
    bool IsMinimized() const override { return m_window.IsIconified(); }
    // Reports the shell's own flag, set by Maximize and cleared by Restore, not any maximized
    // state of the system window.
    bool IsMaximized() const override { return m_bMaximized; }
    void SetModal(bool bModal) override { m_window.SetModal(bModal); }
    void Invalidate(const RECT& rc) override;
    void UpdateNow() override { m_window.UpdateNow(); }
    // The point is ignored; the window starts the drag on its own.
    void BeginMoveDrag(POINT) override { m_window.BeginMoveDrag(); }
    void SetRoundCorner(int cx, int cy) override { m_window.SetRoundCorner(cx, cy); }
    void SetIcon(const std::wstring& sPngPath) override;
    void SetTitle(const std::wstring& sTitle) override
    {
        m_window.SetTitle(sTitle);
        // A new title also changes the accessible tree, so the change is reported.
        m_window.OnUiaChanged();
    }
    void SetRole(const std::wstring& sRole) override { m_window.SetRole(sRole); }
    void SetImeArea(bool bActive, const RECT& rcCaret) override;
    void SetCursor(E_UICURSOR eCursor) override;
    RECT GetWorkArea() const override;

    const CW32Window& GetWindow() const { return m_window; }
    CW32Window& GetWindow() { return m_window; }
    CW32UiaSource& GetUiaSource() { return m_uia; }

private:
    // Events from CW32Window: these translate kinds, keys and paints into the sink's terms; the
    // rest forward directly.
    void OnW32Mouse(E_W32MOUSE eKind, int x, int y, int screenX, int screenY, int wheelDelta) override;
    void OnW32Key(unsigned vk, unsigned uModifiers) override;
    void OnW32Char(const std::wstring& sText) override { m_pSink->OnShellChar(sText); }
    void OnW32Paint(ID2D1RenderTarget* pTarget, int iScale, const TD2DBox& box) override;
    void OnW32Size(int cx, int cy) override { m_pSink->OnShellSize(cx, cy); }
    void OnW32Focus(bool bFocus) override { m_pSink->OnShellFocus(bFocus); }
    void OnW32CloseRequest() override { m_pSink->OnShellCloseRequest(); }

    // Not deleted here; every event handler dereferences it without a null check.
    IWindowShellSink* m_pSink;
    // Before the window: the window's providers read it until the window goes.
    CW32UiaSource m_uia;
    CW32Window m_window;
    // Together with m_rcRestore: the saved rectangle is valid only while this flag is true.
    bool m_bMaximized = false;
    RECT m_rcRestore{};
};
