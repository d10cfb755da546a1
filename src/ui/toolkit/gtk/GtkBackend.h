// CGtkBackend: the GTK 3 window system: shells, the GLib main loop, timers
// and the native folder picker.
#pragma once

#include <atomic>

#include "ui/toolkit/WindowShell.h"

// Made on the window thread after gtk_init_check succeeded; Wake may be called
// from any thread.
class CGtkBackend : public IUIBackend {
public:
    bool IsHeadless() const override { return false; }
    std::unique_ptr<IWindowShell> CreateShell(IWindowShellSink* pSink) override;
    void Iterate(bool bBlock) override;
    void Wake() override;
    uintptr_t AddTimer(UINT uElapse, std::function<void()> fn) override;
    void RemoveTimer(uintptr_t id) override;
    RECT GetWorkArea() override;
    std::wstring PickFolder(IWindowShell* pOwner, const std::wstring& sTitle) override;

private:
    std::atomic<bool> m_bDrainScheduled{false};
};

// A GTK backend when a display can be opened, else null.
IUIBackend* CreateGtkBackend();
