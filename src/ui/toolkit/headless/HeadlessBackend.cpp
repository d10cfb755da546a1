// CHeadlessBackend: condition-variable loop, timer list on a real or virtual clock.
#include "ui/toolkit/headless/HeadlessBackend.h"

#include <chrono>

#include "ui/toolkit/headless/HeadlessRenderDevice.h"
#include "ui/toolkit/headless/HeadlessShell.h"

namespace {

uint64_t SteadyMs()
{
    // The steady clock never goes backwards, so setting the wall clock cannot move timer due
    // times.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

CHeadlessBackend::CHeadlessBackend() = default;

bool UseHeadlessBackend()
{
    // Only registers a factory and passes on SetUIBackendFactory's answer; no backend is made
    // here.
    return SetUIBackendFactory([]() -> IUIBackend* { return new CHeadlessBackend(); });
}

IUIRenderDevice& CHeadlessBackend::GetRenderDevice() { return HeadlessRenderDevice(); }

CHeadlessBackend* CHeadlessBackend::Current()
{
    IUIBackend& b = GetUIBackend();
    // The downcast is chosen by IsHeadless, not by a runtime type check.
    return b.IsHeadless() ? static_cast<CHeadlessBackend*>(&b) : nullptr;
}

std::unique_ptr<IWindowShell> CHeadlessBackend::CreateShell(IWindowShellSink* pSink)
{
    if (m_bRefuseShells) return nullptr;
    return std::make_unique<CHeadlessShell>(pSink, this);
}

void CHeadlessBackend::SetVirtualClock(bool bVirtual)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (bVirtual == m_bVirtual) return;
    // Timers keep their remaining time across the switch.
    uint64_t oldNow = m_bVirtual ? m_nVirtualNow : SteadyMs();
    m_bVirtual = bVirtual;
    // Going virtual starts the virtual clock at the current real time. newNow then equals oldNow
    // and due times stay as they were.
    uint64_t newNow = m_bVirtual ? (m_nVirtualNow = oldNow) : SteadyMs();
    for (auto& kv : m_timers) kv.second.due = kv.second.due - oldNow + newNow;
}

uint64_t CHeadlessBackend::NowMs() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_bVirtual ? m_nVirtualNow : SteadyMs();
}

void CHeadlessBackend::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The flag is set under the lock, so a waiter checking its predicate cannot miss it. The
        // notify comes after the lock is released.
        m_bWoken = true;
    }
    m_cv.notify_all();
}

uintptr_t CHeadlessBackend::AddTimer(UINT uElapse, std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    uint64_t now = m_bVirtual ? m_nVirtualNow : SteadyMs();
    // Ids start at 1 and only grow. 0 never names a timer, and map order is arming order.
    uintptr_t id = m_nNextTimer++;
    // The first firing comes uElapse ms from now. With 0 the timer is due at once and fires on the
    // next Iterate.
    m_timers[id] = TTimer{uElapse, now + uElapse, std::move(fn)};
    return id;
}

void CHeadlessBackend::RemoveTimer(uintptr_t id)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_timers.erase(id);
}

void CHeadlessBackend::Iterate(bool bBlock)
{
    std::function<void()> fire;
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        for (;;) {
            uint64_t now = m_bVirtual ? m_nVirtualNow : SteadyMs();
            // The earliest due timer fires (ties: the one armed first).
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (next == m_timers.end() || it->second.due < next->second.due) next = it;
            if (next != m_timers.end() && next->second.due <= now) {
                // The timer is re-armed from now, not from its old due time. A late loop fires it
                // once instead of in a catch-up burst, and it repeats until removed.
                next->second.due = now + next->second.uElapse;
                // The handler is copied so it can run after the lock is released, even if the
                // timer is removed meanwhile.
                fire = next->second.fn;
                break;
            }
            // A due timer is served before a pending wake. A wake, or a non-blocking call with
            // nothing due, returns and clears the flag.
            if (m_bWoken || !bBlock) {
                m_bWoken = false;
                return;
            }
            if (next == m_timers.end()) {
                // With no timers, only Wake can end the wait.
                m_cv.wait(lock, [this] { return m_bWoken; });
            } else if (m_bVirtual) {
                // Time jumps with no waiting. If now is 100 and the next timer is due at 250, now
                // becomes 250 and the next pass fires that timer.
                m_nVirtualNow = next->second.due;
            } else {
                uint64_t due = next->second.due;
                // Here due > now, so the wait is positive. A wake or timeout loops back to check
                // the timers again.
                m_cv.wait_for(lock, std::chrono::milliseconds(due - now), [this] { return m_bWoken; });
            }
        }
    }
    // Outside the lock: the handler may add or remove timers or post messages.
    fire();
}

std::wstring CHeadlessBackend::PickFolder(IWindowShell*, const std::wstring& sTitle)
{
    // The owner is ignored; the title is recorded for tests and the preset answer is returned.
    m_sLastPickerTitle = sTitle;
    return m_sPickerAnswer;
}
