// CGtkBackend: the GTK 3 window system: shells, the GLib main loop, timers
// and the native folder picker.
#pragma once

#include <atomic>

#include "ui/toolkit/WindowShell.h"

// Made on the window thread; Wake may be called from any thread. Without a
// display (gtk_init_check failed) the GLib loop, timers and posted messages
// still run, but no window can be created.
class CGtkBackend : public IUIBackend {
public:
    explicit CGtkBackend(bool bDisplay) : m_bDisplay(bDisplay) {}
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
    // The primary monitor's scale factor (GDK_SCALE=2 doubles it); 1 without a display.
    int GetWindowScale() override;

private:
    const bool m_bDisplay;
    std::atomic<bool> m_bDrainScheduled{false};
};

// Chooses the GTK backend for this process; call at start-up, before the
// first window. False when a backend was already made.
bool UseGtkBackend();
