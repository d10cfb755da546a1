// CUiEffectCallback: the function table handed to the effect library and the
// frame timer on the window backend.
#include "ui/UiEffectCallback.h"

#include "ui/toolkit/WindowShell.h"

// The slots, in order, are begin, end, draw, set timer and kill timer; each lambda gets the owning
// object back from the C pointer through Owner and forwards the call, so the library only ever
// sees plain function pointers.
const UiEffectCallbackVtbl CUiEffectCallback::s_vtbl = {
    [](UiEffectCallback* self, uint32_t effect, uint32_t frames) {
        Owner(self)->OnEffectBegin(effect, frames);
    },
    [](UiEffectCallback* self, int32_t finished, uint32_t effect) {
        Owner(self)->OnEffectEnd(finished, effect);
    },
    [](UiEffectCallback* self) { Owner(self)->OnEffectDraw(); },
    [](UiEffectCallback* self, uint32_t intervalMs, void (*tick)(void*), void* context) -> int32_t {
        // The bool becomes the library's int32_t: 1 when the backend gave back a non-zero timer
        // id, else 0.
        return Owner(self)->SetFrameTimer(intervalMs, tick, context) ? 1 : 0;
    },
    [](UiEffectCallback* self) { Owner(self)->KillFrameTimer(); },
};

// The bridge pairs the callback, which points at the shared table, with this, which Owner reads
// back.
CUiEffectCallback::CUiEffectCallback() : m_bridge{UiEffectCallback{&s_vtbl}, this} {}

CUiEffectCallback::~CUiEffectCallback() { KillFrameTimer(); }

CUiEffectCallback* CUiEffectCallback::Owner(UiEffectCallback* self)
{
    // The callback is the first member of its bridge.
    return reinterpret_cast<TBridge*>(self)->pOwner;
}

bool CUiEffectCallback::SetFrameTimer(uint32_t intervalMs, void (*tick)(void*), void* context)
{
    // Any earlier timer is removed first, so a second call replaces the old timer instead of
    // adding one; a null tick therefore disarms and returns false.
    KillFrameTimer();
    if (tick == nullptr) return false;
    m_nTimer = GetUIBackend().AddTimer(intervalMs, [tick, context] { tick(context); });
    return m_nTimer != 0;
}

void CUiEffectCallback::KillFrameTimer()
{
    // Zero means no timer, so repeated calls, and the one from the destructor, do nothing.
    if (m_nTimer == 0) return;
    GetUIBackend().RemoveTimer(m_nTimer);
    m_nTimer = 0;
}
