// CUiEffectCallback: the host side of the effect library's callback, turning
// its C function table into virtual calls and running its frame clock on the
// window's timers.
#pragma once

#include <cstdint>

#include "../../effects/UiFeatureEffect.h"

// Base of a control that the effect library animates. GetEffectCallback() is
// what the library is handed; its slots reach OnEffectBegin / OnEffectEnd /
// OnEffectDraw of the object, and its frame timer is a timer of the window
// backend, so every call arrives on the window thread. Owned by the derived
// control; a frame timer still armed when it is destroyed is removed.
class CUiEffectCallback {
public:
    CUiEffectCallback();
    virtual ~CUiEffectCallback();
    CUiEffectCallback(const CUiEffectCallback&) = delete;
    CUiEffectCallback& operator=(const CUiEffectCallback&) = delete;

    UiEffectCallback* GetEffectCallback() { return &m_bridge.callback; }

    // The effect starts: its number and its number of frames.
    virtual void OnEffectBegin(uint32_t effect, uint32_t frames) = 0;
    // The effect ended (flag non-zero: finished, the pixels hold the picture).
    virtual void OnEffectEnd(int32_t flag, uint32_t effect) = 0;
    // A new frame is in the pixels.
    virtual void OnEffectDraw() = 0;

    // The library's clock: tick(context) every intervalMs on the window
    // thread until KillFrameTimer; a second call replaces the first timer.
    bool SetFrameTimer(uint32_t intervalMs, void (*tick)(void*), void* context);
    void KillFrameTimer();
    bool IsFrameTimerArmed() const { return m_nTimer != 0; }

private:
    // The C object handed to the library, with the way back to its owner.
    struct TBridge {
        UiEffectCallback callback;
        CUiEffectCallback* pOwner;
    };
    static CUiEffectCallback* Owner(UiEffectCallback* self);
    static const UiEffectCallbackVtbl s_vtbl;

    TBridge m_bridge;
    uintptr_t m_nTimer = 0;
};
