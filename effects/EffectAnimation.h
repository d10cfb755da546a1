// The animation object behind UiEffectAnimation: it keeps the added jobs with
// a copy of each new picture and runs them on the host's frame timer.
#pragma once

#include <cassert>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Transitions.h"
#include "UiFeatureEffect.h"

namespace effects {

// Made by GetAnimation and owned by its caller until ReleaseAnimation, which
// calls Release. Has no thread: every method and the tick run on the host's
// window thread, and every callback is made from inside Run, Append or the
// tick. A job's progress follows a monotonic clock, so late or skipped ticks
// shorten nothing and stretch nothing. Callbacks may call back into the
// object (clear, add, run, even release): state is checked again after each.
class CEffectAnimation {
public:
    // Frame timer interval: a 60 frames per second clock.
    static constexpr uint32_t kFrameIntervalMs = 16;
    static constexpr uint32_t kFramesPerSecond = 60;
    // Largest side and pixel count of an accepted job.
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

    CEffectAnimation();
    CEffectAnimation(const CEffectAnimation&) = delete;
    CEffectAnimation& operator=(const CEffectAnimation&) = delete;

    UiEffectAnimation* Handle() { return &m_face.base; }
    // The object behind a handle from Handle(); null for null.
    static CEffectAnimation* FromHandle(UiEffectAnimation* handle);

    // Copies the job and its current pixels (the picture to bring in). A job
    // of a key already waiting replaces it; a running job of that key is
    // stopped and ends with OnEffectEnd(0, effect). False for a job without
    // pixels, of size 0 or above the limits, of an unknown effect number, or
    // when memory runs out.
    bool Append(const UiEffectJob& job);
    // Starts the waiting jobs through callback: each gets OnEffectBegin and
    // its opening frame in the pixels, then the frame timer is armed. While a
    // run is going, the new jobs join it when the callback is the same one
    // and are refused otherwise. When the host refuses the timer, every job
    // gets its last frame, OnEffectDraw and OnEffectEnd(1, effect) at once.
    // False when nothing waits or callback is null.
    bool Run(UiEffectCallback* callback, uint32_t flags);
    // Forgets every job; a running effect stops where it is (the timer is
    // killed, the pixels are not touched again) and no callback follows.
    void ClearAll();
    // Clears and destroys the object: at once, or when the callback from
    // which it was called returns. Ticks that arrive afterwards are ignored.
    void Release();

    // The frame timer's tick; context is the object. Ignores a context that
    // is no live object, a tick inside a tick and a tick when nothing runs.
    static void Tick(void* context);

private:
    using Clock = std::chrono::steady_clock;

    // The C face: a handle converts back to its object.
    struct SFace {
        UiEffectAnimation base;
        CEffectAnimation* owner;
    };

    struct SJob {
        UiEffectJob job;
        STransition transition;
        std::vector<uint32_t> target;  // the picture as it was when added
        uint32_t durationMs;
        uint32_t frames;
        uint32_t lastState;  // state of the frame now in the pixels
        Clock::time_point start;
    };

    ~CEffectAnimation();

    // Depth of calls that may reach the host; Leave destroys the object when
    // Release was called inside and the outermost call returns.
    void Enter() { ++m_nDepth; }
    void Leave();

    // Debug builds: once a run has started, every call comes on its thread.
    void AssertWindowThread() const
    {
        assert(m_idWindowThread == std::thread::id() || m_idWindowThread == std::this_thread::get_id());
    }

    void OnTick();
    // Writes every running job's last frame and ends them (no timer).
    void FinishAllNow(UiEffectCallback* callback);
    void StopTimer();
    // The callback slots, skipping empty ones.
    static void CallDraw(UiEffectCallback* callback);
    static void CallEnd(UiEffectCallback* callback, int32_t finished, uint32_t effect);

    SFace m_face;
    std::vector<SJob> m_vecWaiting;
    std::vector<SJob> m_vecRunning;
    // Effect numbers of the jobs that ended in this tick; reused.
    std::vector<uint32_t> m_vecEnded;
    UiEffectCallback* m_pCallback = nullptr;
    bool m_bTimerArmed = false;
    bool m_bInTick = false;
    bool m_bDeletePending = false;
    int m_nDepth = 0;
    // Raised by ClearAll, so that a caller back from a callback sees that
    // the run it was working on is gone.
    uint64_t m_nClearSerial = 0;
    std::thread::id m_idWindowThread;
};

}  // namespace effects
