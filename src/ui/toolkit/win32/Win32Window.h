// CW32Window and the Win32 loop functions with plain types only: the toolkit
// side (whose RECT, DWORD and message names clash with windows.h) calls them
// without a system header, the system side never includes the toolkit's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/toolkit/d2d/D2DCanvas.h"
#include "ui/toolkit/win32/Win32UiaTypes.h"

class CW32UiaBridge;

// Modifier bits of a key press; the toolkit side turns them into its MK_* flags.
enum : unsigned { W32MOD_SHIFT = 1, W32MOD_CONTROL = 2, W32MOD_ALT = 4 };

enum E_W32MOUSE { W32MOUSE_DOWN, W32MOUSE_UP, W32MOUSE_DOUBLE, W32MOUSE_MOVE, W32MOUSE_LEAVE, W32MOUSE_WHEEL };

enum E_W32CURSOR { W32CURSOR_ARROW, W32CURSOR_HAND, W32CURSOR_IBEAM };

// What a window reports, on the window thread. Coordinates and sizes are in
// layout units (device pixels divided by the window's scale); screen points too.
class IW32WindowEvents {
public:
    virtual ~IW32WindowEvents() = default;
    virtual void OnW32Mouse(E_W32MOUSE eKind, int x, int y, int screenX, int screenY, int wheelDelta) = 0;
    // vk: the system's virtual-key code of a key the toolkit knows (editing,
    // arrows, Enter, Escape, F4, and letters with Ctrl); the toolkit's VK_*
    // constants have the system's values.
    virtual void OnW32Key(unsigned vk, unsigned uModifiers) = 0;
    virtual void OnW32Char(const std::wstring& sText) = 0;
    // The target is in BeginDraw, its DPI 96 * iScale, box cleared to white.
    virtual void OnW32Paint(ID2D1RenderTarget* pTarget, int iScale, const TD2DBox& box) = 0;
    virtual void OnW32Size(int cx, int cy) = 0;
    virtual void OnW32Focus(bool bFocus) = 0;
    virtual void OnW32CloseRequest() = 0;
};

// One borderless top-level window, painted with a Direct2D target of its own.
// Window thread only. Any event may destroy the window's owner; the window
// touches nothing of itself after an event that did.
class CW32Window {
public:
    explicit CW32Window(IW32WindowEvents* pEvents);
    ~CW32Window();
    CW32Window(const CW32Window&) = delete;
    CW32Window& operator=(const CW32Window&) = delete;

    // sClass: the window's fixed role; it names its window class.
    bool Create(CW32Window* pOwner, const std::wstring& sClass, const std::wstring& sTitle, const TD2DBox& box);
    void Destroy();
    bool IsCreated() const;
    void Show(bool bShow, bool bActivate);
    bool IsVisible() const;
    // Layout units; position and size scale by the window's scale.
    void SetBox(const TD2DBox& box);
    TD2DBox GetBox() const { return m_box; }
    void Minimize();
    bool IsIconified() const;
    // The owner is disabled while this window is modal, and enabled again
    // before this window goes away (so that activation returns to it).
    void SetModal(bool bModal);
    void Invalidate(const TD2DBox& box);
    void UpdateNow();
    // Hands the left button to the system's move loop (the caption drag).
    void BeginMoveDrag();
    void SetRoundCorner(int cx, int cy);
    bool SetIconPng(const std::wstring& sPath, const std::wstring& sPath2x);
    void SetTitle(const std::wstring& sTitle);
    // The role names the window class, so FindWindow finds the window by
    // it: a window made before its role is made again, hidden, under it.
    void SetRole(const std::wstring& sRole);
    void SetImeArea(bool bActive, const TD2DBox& caret);
    void SetCursor(E_W32CURSOR eCursor);
    // Work area of the window's monitor, in layout units of this window.
    TD2DBox GetWorkArea() const;
    // Device pixels per layout unit, from the DPI of the window's monitor.
    int GetScale() const { return m_iScale; }
    // The system's window handle (HWND), for tests and owners.
    void* GetHandle() const { return m_hWnd; }
    // Where UI Automation's providers read the window's tree (set before
    // Create; null: the window answers no client). Not owned.
    void SetUiaSource(IW32UiaSource* pSource) { m_pUiaSource = pSource; }
    // Something drawn changed: clients hear of the tree's changes.
    void OnUiaChanged();
    // The window's UI Automation root (an IRawElementProviderSimple with a
    // new reference), made on first use; null without a source. For tests.
    void* GetUiaRoot();

    // Called by the system side's window procedure.
    intptr_t OnMessage(unsigned uMsg, uintptr_t wParam, intptr_t lParam);

private:
    struct TTarget;
    void ApplyShape();
    void Paint();
    void ReleaseTarget();
    bool MakeWindow(const std::wstring& sClass);
    CW32UiaBridge* UiaBridge();

    IW32WindowEvents* m_pEvents;
    void* m_hWnd = nullptr;
    void* m_hOwner = nullptr;
    std::wstring m_sTitle;
    void* m_hIcon = nullptr;
    void* m_hIconSmall = nullptr;
    std::unique_ptr<TTarget> m_pTarget;
    IW32UiaSource* m_pUiaSource = nullptr;
    // Made when a client first asks; gone with the system's window.
    std::unique_ptr<CW32UiaBridge> m_pUia;
    TD2DBox m_box;
    int m_iScale = 1;
    int m_iRoundX = 0;
    int m_iRoundY = 0;
    bool m_bModal = false;
    bool m_bTrackingLeave = false;
    E_W32CURSOR m_eCursor = W32CURSOR_ARROW;
    std::wstring m_sClassName;
    // A high surrogate waiting for its low half (WM_CHAR sends them apart).
    wchar_t m_chHighSurrogate = 0;
    // Cleared when the window object goes: an event may delete it.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};

// Device pixels per layout unit for a DPI: 2 from 150 % (144 dpi) up, else 1.
inline int W32ScaleForDpi(int iDpi) { return iDpi >= 144 ? 2 : 1; }

// The loop of the window thread. W32Init (once, on the window thread, before
// the first window) makes the process per-monitor DPI aware and creates the
// hidden window that wakes, timers and drains run on.
bool W32Init(std::function<void()> fnDrain);
// Handles pending messages; with bBlock waits for at least one first.
void W32Iterate(bool bBlock);
// Any thread: the drain runs on the window thread soon; one pending wake at a time.
void W32Wake();
// Periodic timers on the window thread; 0 when the system refuses one.
uintptr_t W32AddTimer(unsigned uElapse, std::function<void()> fn);
void W32RemoveTimer(uintptr_t id);
// Work area of the primary monitor, in layout units of the primary scale.
TD2DBox W32PrimaryWorkArea();
int W32PrimaryScale();
// The system folder picker owned by pOwner (may be null); the chosen folder
// without a trailing separator, empty when cancelled or refused.
std::wstring W32PickFolder(const CW32Window* pOwner, const std::wstring& sTitle);
bool W32SetClipboardText(const std::wstring& sText);
std::wstring W32GetClipboardText();
