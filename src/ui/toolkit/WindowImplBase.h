// WindowImplBase: a window built from one layout file, listening to its own
// notifications, with the usual handling of caption, size, keys and system commands.
#pragma once

#include <string>

#include "ui/toolkit/DialogBuilder.h"
#include "ui/toolkit/INotifyUI.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/WindowWnd.h"

enum E_UILIB_RESOURCETYPE { UILIB_FILE = 1 };

// Window thread only. The object is created by its caller; OnFinalMessage
// (empty here) may delete it.
class WindowImplBase : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    virtual void InitWindow() {}
    void OnFinalMessage(HWND hWnd) override;
    void Notify(TNotifyUI& msg) override;
    // "minbtn", "maxbtn" and "restorebtn" send the matching system command.
    virtual void OnClick(TNotifyUI& msg);
    CPaintManagerUI& GetPaintManager() { return m_PaintManager; }

protected:
    virtual std::wstring GetSkinFolder() { return std::wstring(); }
    virtual std::wstring GetSkinFile() = 0;
    virtual E_UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
    CControlUI* CreateControl(const wchar_t*) override { return nullptr; }

    // Escape closes the window with IDCANCEL; other keys are not handled.
    // Returns non-zero when the key was handled. Not asked while a pop-up is
    // open: Escape and Enter then close the pop-up. Unhandled keys go to the
    // paint manager (Tab moves the focus, Enter clicks the default button).
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // Builds GetSkinFolder() + GetSkinFile(), attaches it, listens, InitWindow.
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // The caption rule of the paint manager.
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    CPaintManagerUI m_PaintManager;
};
