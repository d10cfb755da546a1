// CWindowWnd: one top-level window with Windows-style messages, timers, modal
// showing and the shared message loop, running on a window shell.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/toolkit/Accessible.h"
#include "ui/toolkit/UIDefs.h"
#include "ui/toolkit/WindowShell.h"

class CPaintManagerUI;

// Frees the payload of a posted message that no window received.
using FnPayloadDeleter = void (*)(LPARAM lParam);

// Created and used on the window thread (the thread that created the first
// window); only PostMessage may be called from other threads. The object
// outlives its window: OnFinalMessage, the last call, may delete it.
class CWindowWnd : public IWindowShellSink {
public:
    CWindowWnd();
    ~CWindowWnd() override;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The live window of a handle, or null.
    static CWindowWnd* FromHandle(HWND hWnd);

    // Creates the window (WM_CREATE is sent before this returns); null on failure.
    // WS_VISIBLE in dwStyle shows it at once. Other styles are stored only.
    HWND Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle, int x = 0,
                int y = 0, int cx = 0, int cy = 0);
    HWND Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT& rc);
    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Shows the window with its owner disabled and runs a nested loop until the
    // window is destroyed; returns the code of the last Close(). When the
    // message loop is asked to quit (PostQuitMessage) meanwhile, the window is
    // destroyed and IDCANCEL returned unless a Close() had given a code.
    UINT ShowModal();
    // Posts WM_CLOSE carrying the code.
    void Close(UINT nRet = IDOK);
    void DestroyWindow();
    // Centres over the owner when it is visible, else over the screen's work area.
    void CenterWindow();
    // Moves the window (size unchanged, not activated) so that it lies inside
    // the work area of its monitor: up or left when it reaches past the
    // bottom or right edge, down or right when it starts above or left of
    // it; a window larger than the work area keeps its top-left corner at
    // the work area's.
    void KeepInWorkArea();
    // Icon by resource number: "icon<N>.png" in the resource folder, else "icon.png".
    void SetIcon(UINT nRes);

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Thread-safe; false when the window is gone.
    bool PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    static bool PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Thread-safe. lParam is a payload owned by the message: a handler that
    // receives it takes it over; when the message is never handed to a window
    // (the window is gone at posting or delivery, is destroyed while the
    // message waits, or the queue ends with the process) fnDelete(lParam) is
    // called instead, on the posting thread or the window thread. False when
    // the window is gone (the payload is then already deleted).
    static bool PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, FnPayloadDeleter fnDelete);
    // Posts an owned object; the handler takes it back with TakePayload<T>(lParam).
    template <typename T>
    static bool PostOwned(HWND hWnd, UINT uMsg, WPARAM wParam, std::unique_ptr<T> pPayload)
    {
        return PostMessage(hWnd, uMsg, wParam, reinterpret_cast<LPARAM>(pPayload.release()),
                           [](LPARAM lp) { delete reinterpret_cast<T*>(lp); });
    }
    template <typename T>
    static std::unique_ptr<T> TakePayload(LPARAM lParam)
    {
        return std::unique_ptr<T>(reinterpret_cast<T*>(lParam));
    }

    bool SetWindowPos(int x, int y, int cx, int cy, UINT uFlags);
    void ResizeClient(int cx = -1, int cy = -1);
    RECT GetWindowRect() const;
    RECT GetClientRect() const;
    DWORD GetStyle() const { return m_dwStyle; }
    void SetStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
    DWORD GetExStyle() const { return m_dwExStyle; }
    void SetExStyle(DWORD dwExStyle) { m_dwExStyle = dwExStyle; }
    bool IsWindow() const { return m_hWnd != nullptr; }
    bool IsWindowVisible() const;
    bool IsMinimized() const;
    bool IsMaximized() const;
    void EnableWindow(bool bEnable);
    bool IsWindowEnabled() const { return m_bEnabled; }
    HWND GetParentHWND() const { return m_hWndParent; }
    void SetRoundCorner(int cx, int cy);
    // Paints the invalid parts of the window at once.
    void UpdateWindow();

    // Timers by id: WM_TIMER with wParam = id every uElapse ms until killed.
    bool SetTimer(UINT nIDEvent, UINT uElapse);
    bool KillTimer(UINT nIDEvent);

    // The system folder picker owned by this window; empty when cancelled.
    std::wstring PickFolder(const std::wstring& sTitle);

    // The title given to Create: the window's fixed identity in the code
    // (never shown once the layout names the window).
    const std::wstring& GetTitle() const { return m_sTitle; }
    // What the user reads as the window's title, in the current language:
    // the layout's name of the window (see
    // CPaintManagerUI::GetAccessibleWindowName), else the title given to
    // Create.
    std::wstring GetCaption() const;
    // Gives the shell the caption as the shown title when it changed since
    // the last time. Create does it once the layout is built and ShowWindow
    // before showing; a window whose caption text changes later (a language
    // switch) calls it after changing its texts.
    void RefreshTitle();
    // Whether ShowModal is running for this window.
    bool IsShownModal() const { return m_bShownModal; }
    // The window's own accessible description: a dialog when it has an owner
    // or runs modal, else a window; named by its caption, described by the
    // texts the layout lists (CPaintManagerUI::GetAccessibleWindowDescription).
    virtual void GetAccessible(_tagAccessible& acc) const;

    IWindowShell* GetShell() const { return m_pShell.get(); }
    CPaintManagerUI* GetAttachedManager() const { return m_pManager; }
    void AttachManager(CPaintManagerUI* pManager) { m_pManager = pManager; }

    // Shell input (IWindowShellSink); headless tests call these to inject input.
    void OnShellMouse(UINT msg, POINT ptClient, POINT ptScreen, int wheelDelta) override;
    void OnShellKey(UINT vk, UINT uModifiers) override;
    void OnShellChar(const std::wstring& text) override;
    void OnShellPaint(IUIRender& render, const RECT& rcPaint) override;
    void OnShellSize(int cx, int cy) override;
    void OnShellFocus(bool bFocus) override;
    void OnShellCloseRequest() override;
    _tagAccessibleNode OnShellAccessibleTree() override;
    void OnShellAccessibleWindow(_tagAccessible& acc) override { GetAccessible(acc); }
    bool OnShellAccessibleAction(const CControlUI* pControl, E_ACCACTION eAction) override;
    bool OnShellAccessibleSetText(const CControlUI* pControl, const std::wstring& sText) override;

    // Runs the loop until fnDone() holds; posted messages are dispatched in order.
    static void RunLoopUntil(const std::function<bool()>& fnDone);
    // The quit request of PostQuitMessage; MessageLoop clears it when it returns.
    static bool IsQuitRequested();
    static void ClearQuitRequest();
    // MK_SHIFT / MK_CONTROL held with the key press being handled (0 outside one).
    static UINT GetKeyModifiers();

protected:
    // Also the window's role (IWindowShell::SetRole), set at Create.
    virtual const wchar_t* GetWindowClassName() const;
    virtual const wchar_t* GetSuperClassName() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);
    // The default handling of a message (closing, system commands, hit tests).
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

private:
    struct TModalState {
        bool bDone = false;
        UINT nCode = 0;
    };
    friend struct CWindowWndAccess;
    // The control as a node of the window's current tree, or null: a
    // bridge's pointer may outlive its control.
    CControlUI* FindAccessibleControl(const CControlUI* pControl) const;
    // Lays out a pending tree, then HandleMessage.
    LRESULT Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    HWND m_hWndParent = nullptr;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    bool m_bEnabled = true;
    bool m_bDestroying = false;
    bool m_bLeftDownInClient = false;
    std::unique_ptr<IWindowShell> m_pShell;
    CPaintManagerUI* m_pManager = nullptr;
    std::shared_ptr<TModalState> m_pModal;
    UINT m_nCloseCode = 0;
    std::wstring m_sTitle;
    // The title the shell shows now (RefreshTitle).
    std::wstring m_sShownTitle;
    bool m_bShownModal = false;
    // Timer id -> backend timer and the generation that armed it.
    std::map<UINT, std::pair<uintptr_t, uint64_t>> m_mapTimers;
};

// Asks every running message loop to end; CPaintManagerUI::MessageLoop returns.
// Thread-safe.
void PostQuitMessage(int nExitCode);
