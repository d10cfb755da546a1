// CWin32Backend: the Win32 window system: shells, the message loop, timers,
// the clipboard and the system folder picker.
#pragma once

#include "ui/toolkit/WindowShell.h"

// Made on the window thread (the first window's); Wake may be called from any thread.
class CWin32Backend : public IUIBackend {
public:
    CWin32Backend();
    bool IsHeadless() const override { return false; }
    std::unique_ptr<IWindowShell> CreateShell(IWindowShellSink* pSink) override;
    void Iterate(bool bBlock) override;
    void Wake() override;
    uintptr_t AddTimer(UINT uElapse, std::function<void()> fn) override;
    void RemoveTimer(uintptr_t id) override;
    RECT GetWorkArea() override;
    std::wstring PickFolder(IWindowShell* pOwner, const std::wstring& sTitle) override;
    void SetClipboardText(const std::wstring& sText) override;
    std::wstring GetClipboardText() override;
    IUIRenderDevice& GetRenderDevice() override;
    // The primary monitor's: 2 from 150 % up, else 1. Each window draws at
    // its own monitor's scale.
    int GetWindowScale() override;

private:
    bool m_bLoop = false;
};

// Chooses the Win32 backend for this process; call at start-up, before the
// first window. False when a backend was already made.
bool UseWin32Backend();
