// CHeadlessBackend: a window system without a display, for tests: shells keep
// their state in memory, timers run on a real or a virtual clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "ui/toolkit/WindowShell.h"

// Iterate, timers and shells belong to the window thread; Wake may be called
// from any thread.
class CHeadlessBackend : public IUIBackend {
public:
    CHeadlessBackend();

    bool IsHeadless() const override { return true; }
    std::unique_ptr<IWindowShell> CreateShell(IWindowShellSink* pSink) override;
    void Iterate(bool bBlock) override;
    void Wake() override;
    uintptr_t AddTimer(UINT uElapse, std::function<void()> fn) override;
    void RemoveTimer(uintptr_t id) override;
    RECT GetWorkArea() override { return m_rcWorkArea; }
    std::wstring PickFolder(IWindowShell* pOwner, const std::wstring& sTitle) override;
    // An in-process clipboard.
    void SetClipboardText(const std::wstring& sText) override { m_sClipboard = sText; }
    std::wstring GetClipboardText() override { return m_sClipboard; }
    IUIRenderDevice& GetRenderDevice() override;
    int GetWindowScale() override { return m_iScale; }

    // Pixels per layout unit of the windows, as a doubled display would have
    // (1 or 2; below 1 counts as 1). RenderWindow follows it.
    void SetWindowScale(int iScale) { m_iScale = iScale < 1 ? 1 : iScale; }

    // With a virtual clock an idle loop jumps straight to the next timer.
    void SetVirtualClock(bool bVirtual);
    uint64_t NowMs() const;
    // The work area of the one monitor every headless window is on.
    void SetWorkArea(const RECT& rc) { m_rcWorkArea = rc; }
    // The answer the next folder pickers give (empty: cancelled).
    void SetFolderPickerAnswer(const std::wstring& sFolder) { m_sPickerAnswer = sFolder; }
    const std::wstring& GetLastPickerTitle() const { return m_sLastPickerTitle; }

    // Refused shells make window creation fail (used when no display opened).
    void SetShellsRefused(bool bRefuse) { m_bRefuseShells = bRefuse; }

    // The backend of this process when it is headless, else null.
    static CHeadlessBackend* Current();

private:
    struct TTimer {
        UINT uElapse;
        uint64_t due;
        std::function<void()> fn;
    };
    mutable std::mutex m_mtx;
    std::condition_variable m_cv;
    bool m_bWoken = false;
    bool m_bRefuseShells = false;
    bool m_bVirtual = false;
    uint64_t m_nVirtualNow = 0;
    uintptr_t m_nNextTimer = 1;
    std::map<uintptr_t, TTimer> m_timers;
    RECT m_rcWorkArea{0, 0, 1024, 768};
    int m_iScale = 1;
    std::wstring m_sPickerAnswer;
    std::wstring m_sLastPickerTitle;
    std::wstring m_sClipboard;
};

// Chooses the headless backend for this process (tests, runs without a
// display); call at start-up, before the first window. False when a backend
// was already made.
bool UseHeadlessBackend();
