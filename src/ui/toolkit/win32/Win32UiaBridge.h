// CW32UiaBridge: a window's UI Automation providers, made when a client
// first asks the window (WM_GETOBJECT) and disconnected when it goes; calls
// from clients' threads are carried to the window thread. System side.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "ui/toolkit/win32/Win32System.h"
#include "ui/toolkit/win32/Win32UiaApi.h"

class CW32UiaBridge;
class CW32UiaProvider;

// What a provider keeps of its window: the handle and thread (fixed), the
// bridge (read and cleared on the window thread only), and the calls waiting
// for the window thread.
struct _tagW32UiaLink {
    HWND hWnd = nullptr;
    DWORD dwThread = 0;
    CW32UiaBridge* pBridge = nullptr;
    struct TCall {
        const std::function<HRESULT(CW32UiaBridge&)>* pFn = nullptr;
        HRESULT hr = static_cast<HRESULT>(W32UIA_E_ELEMENTNOTAVAILABLE);
        bool bDone = false;
    };
    std::mutex mutex;
    std::deque<TCall*> queue;
};

// Runs fn with the bridge on the window thread (at once when called there)
// and returns its result; UIA_E_ELEMENTNOTAVAILABLE once the window is gone.
HRESULT W32UiaOnWindowThread(_tagW32UiaLink& link, const std::function<HRESULT(CW32UiaBridge&)>& fn);

// Owned by its CW32Window; window thread only (providers reach it through
// W32UiaOnWindowThread). pfnScale gives the window's device pixels per unit.
class CW32UiaBridge {
public:
    CW32UiaBridge(HWND hWnd, IW32UiaSource* pSource, std::function<int()> fnScale);
    ~CW32UiaBridge();
    CW32UiaBridge(const CW32UiaBridge&) = delete;
    CW32UiaBridge& operator=(const CW32UiaBridge&) = delete;

    // The window procedure's share: WM_GETOBJECT, the calls, the queued
    // actions and the refresh timer. True when the message was the bridge's.
    bool OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The window's drawing changed; the window gained or lost the focus.
    void OnChanged();
    void OnFocus(bool bIn);

    // For the providers.
    const _tagW32UiaNode* Node(int iId);
    // The provider of a node (a new reference), or null when it left.
    CW32UiaProvider* Provider(int iId);
    bool QueueAction(int iId, E_W32UIAACT eAction);
    bool SetText(int iId, const std::wstring& sText);
    // A node's rectangle in screen pixels.
    UiaRect ScreenRect(const _tagW32UiaNode& node) const;
    // The deepest node at a screen pixel, -1 outside the window.
    int NodeAt(double x, double y);
    bool IsWindowFocused() const;
    HWND Hwnd() const { return m_pLink->hWnd; }

private:
    void Sync();
    void ScheduleRefresh(UINT uDelayMs);
    void RefreshAndRaise();
    void RunActions();
    void DropVanished();

    std::shared_ptr<_tagW32UiaLink> m_pLink;
    IW32UiaSource* m_pSource;
    std::function<int()> m_fnScale;
    std::map<int, CW32UiaProvider*> m_mapProviders;  // owned references
    std::vector<_tagW32UiaEvent> m_vecPending;
    std::vector<std::pair<int, E_W32UIAACT>> m_vecActions;
    bool m_bTimer = false;
    bool m_bActionsPosted = false;
    // Cleared when the bridge goes: an action may destroy the window.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
