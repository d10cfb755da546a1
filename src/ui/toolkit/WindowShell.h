// The seam between the toolkit and a window system: a shell per window, the
// sink through which a shell reports input, and the backend that runs the loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/toolkit/Accessible.h"
#include "ui/toolkit/UIDefs.h"
#include "ui/toolkit/UIRender.h"

// Implemented by CWindowWnd. Called by its shell on the window thread.
class IWindowShellSink {
public:
    virtual ~IWindowShellSink() = default;
    // msg: WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE,
    // WM_MOUSELEAVE or WM_MOUSEWHEEL (wheelDelta in 120ths, positive up).
    virtual void OnShellMouse(UINT msg, POINT ptClient, POINT ptScreen, int wheelDelta) = 0;
    // A key press: vk is a VK_* code, uModifiers MK_SHIFT / MK_CONTROL.
    virtual void OnShellKey(UINT vk, UINT uModifiers) = 0;
    virtual void OnShellChar(const std::wstring& text) = 0;
    // The shell has already cleared rcPaint to white.
    virtual void OnShellPaint(IUIRender& render, const RECT& rcPaint) = 0;
    virtual void OnShellSize(int cx, int cy) = 0;
    virtual void OnShellFocus(bool bFocus) = 0;
    // The window system asks to close the window (Alt+F4, window menu).
    virtual void OnShellCloseRequest() = 0;
    // For a screen-reader bridge: the window's accessible tree now, and the
    // window's own description alone (cheap: no control is asked).
    virtual _tagAccessibleNode OnShellAccessibleTree() = 0;
    virtual void OnShellAccessibleWindow(_tagAccessible& acc) = 0;
    // An assistive tool's action on a control, or an edit box's new text;
    // false when the control is no longer in the window's tree. Either may
    // destroy the window, as a click may.
    virtual bool OnShellAccessibleAction(const CControlUI* pControl, E_ACCACTION eAction) = 0;
    virtual bool OnShellAccessibleSetText(const CControlUI* pControl, const std::wstring& sText) = 0;
};

// One top-level borderless window. Owned by its CWindowWnd; window thread only.
class IWindowShell {
public:
    virtual ~IWindowShell() = default;
    virtual bool Create(IWindowShell* pParent, const std::wstring& sTitle, const RECT& rcScreen) = 0;
    virtual void Destroy() = 0;
    virtual void Show(bool bShow, bool bActivate) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetRect(const RECT& rcScreen) = 0;
    virtual RECT GetRect() const = 0;
    virtual void Minimize() = 0;
    virtual void Maximize(const RECT& rcWorkArea) = 0;
    virtual void Restore() = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool IsMaximized() const = 0;
    virtual void SetModal(bool bModal) = 0;
    virtual void Invalidate(const RECT& rc) = 0;
    // Paints invalid areas now instead of on the next loop iteration.
    virtual void UpdateNow() = 0;
    virtual void BeginMoveDrag(POINT ptScreen) = 0;
    // Clips the window to a rounded rectangle (0,0: no clipping); kept across resizes.
    virtual void SetRoundCorner(int cx, int cy) = 0;
    virtual void SetIcon(const std::wstring& sPngPath) = 0;
    // The title the window system shows (task bar, window switcher) and
    // hands to screen readers: the window's translated caption.
    virtual void SetTitle(const std::wstring& sTitle) = 0;
    // A fixed name of the window that does not change with its title or
    // language (on X the WM_WINDOW_ROLE property): what test drivers and
    // session tools find the window by.
    virtual void SetRole(const std::wstring& sRole) = 0;
    // Where an input method may place its candidate window; bActive false when no edit box has the focus.
    virtual void SetImeArea(bool bActive, const RECT& rcCaret) = 0;
    // The mouse pointer shown over the window from now on.
    virtual void SetCursor(E_UICURSOR eCursor) = 0;
    // Work area (screen less panels) of the monitor the window is on.
    virtual RECT GetWorkArea() const = 0;
};

// The window system: shells, the event loop, timers, the folder picker.
// Wake may be called from any thread; everything else on the window thread.
class IUIBackend {
public:
    virtual ~IUIBackend() = default;
    virtual bool IsHeadless() const = 0;
    virtual std::unique_ptr<IWindowShell> CreateShell(IWindowShellSink* pSink) = 0;
    // Handles pending events; with bBlock waits for at least one (or a Wake).
    virtual void Iterate(bool bBlock) = 0;
    // Thread-safe: makes a blocked Iterate return and runs fnDrain on the window thread soon.
    virtual void Wake() = 0;
    virtual uintptr_t AddTimer(UINT uElapse, std::function<void()> fn) = 0;
    virtual void RemoveTimer(uintptr_t id) = 0;
    // Work area of the primary monitor.
    virtual RECT GetWorkArea() = 0;
    // Chosen folder with a trailing '/' stripped, or empty when cancelled.
    virtual std::wstring PickFolder(IWindowShell* pOwner, const std::wstring& sTitle) = 0;
    // The system clipboard's text (empty when it holds none).
    virtual void SetClipboardText(const std::wstring& sText) = 0;
    virtual std::wstring GetClipboardText() = 0;
    // Off-screen drawing and text measuring.
    virtual IUIRenderDevice& GetRenderDevice() = 0;
    // Device pixels per layout unit of the windows (1, or 2 on a doubled
    // display): layouts keep their coordinates, the window is drawn at this
    // many pixels per unit.
    virtual int GetWindowScale() = 0;
};

// Makes the backend of this process; called once, on the window thread.
using FnMakeUIBackend = IUIBackend* (*)();

// Chooses the window-system backend: a backend library's UseXxxBackend()
// calls this at start-up, before the first window. False once the backend
// was made (the first choice stays).
bool SetUIBackendFactory(FnMakeUIBackend fnMake);
// The backend of this process, made on first use by the chosen factory. A
// process that uses windows without choosing a backend is a build mistake:
// reported on stderr, then abort().
IUIBackend& GetUIBackend();
// Set by the toolkit: drains the posted-message queue on the window thread.
void SetPostedMessageDrain(void (*fnDrain)());
void RunPostedMessageDrain();
