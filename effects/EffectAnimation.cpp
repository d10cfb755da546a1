// The animation object: job bookkeeping, the run on the host's frame timer
// and the C vtable through which the host reaches it.
#include "EffectAnimation.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_set>

namespace effects {

namespace {

// The objects alive, so that a tick whose object was released is ignored.
// Objects of different hosts may live on different threads: hence the lock.
struct SLiveSet {
    std::mutex lock;
    // Holds addresses only; Tick compares its context against them and never dereferences an entry
    // here.
    std::unordered_set<const void*> objects;
};

SLiveSet& Live()
{
    // The function-local static is built on first use, so the first constructor finds it ready
    // whatever the static initialisation order.
    static SLiveSet live;
    return live;
}

bool IsLive(const void* object)
{
    SLiveSet& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    return live.objects.count(object) != 0;
}

// The vtable's slots: a C++ exception never reaches the host.
int32_t AppendSlot(UiEffectAnimation* self, const UiEffectJob* job)
{
    // A null handle or job gives 0. So does an exception from Append, such as a failed pixel copy.
    CEffectAnimation* animation = CEffectAnimation::FromHandle(self);
    if (animation == nullptr || job == nullptr) {
        return 0;
    }
    try {
        return animation->Append(*job) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// The second vtable slot does nothing and always reports 0.
int32_t ReservedSlot(UiEffectAnimation*) { return 0; }

void ClearSlot(UiEffectAnimation* self)
{
    CEffectAnimation* animation = CEffectAnimation::FromHandle(self);
    if (animation != nullptr) {
        animation->ClearAll();
    }
}

int32_t AnimationSlot(UiEffectAnimation* self, UiEffectCallback* callback, uint32_t flags)
{
    CEffectAnimation* animation = CEffectAnimation::FromHandle(self);
    if (animation == nullptr) {
        return 0;
    }
    try {
        return animation->Run(callback, flags) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// The slot order must follow UiEffectAnimationVtbl's member order, because aggregate
// initialisation fills the members in sequence.
const UiEffectAnimationVtbl kAnimationVtbl = {AppendSlot, ReservedSlot, ClearSlot, AnimationSlot};

uint32_t ElapsedMs(std::chrono::steady_clock::duration elapsed)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Negative or zero durations give 0, and more than UINT32_MAX ms saturates instead of
    // wrapping.
    return ms <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX));
}

// A job's length: units of 10 ms, at least 1 ms (a duration of 0 ends at
// the first tick), at most about 24 days.
uint32_t DurationMs(uint32_t duration)
{
    // The value is widened before multiplying, so a huge duration cannot overflow. For example, 50
    // gives 500 ms and 0 gives 1 ms.
    return static_cast<uint32_t>(std::clamp<uint64_t>(uint64_t{duration} * 10, 1, INT32_MAX));
}

}  // namespace

CEffectAnimation::CEffectAnimation()
{
    m_face.base.vtbl = &kAnimationVtbl;
    m_face.owner = this;
    SLiveSet& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    // Registered in the constructor, so Tick accepts this object from the first timer tick onward.
    live.objects.insert(this);
}

CEffectAnimation::~CEffectAnimation()
{
    SLiveSet& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    // Release has usually erased it already; erasing an absent key does nothing.
    live.objects.erase(this);
}

CEffectAnimation* CEffectAnimation::FromHandle(UiEffectAnimation* handle)
{
    // SFace is standard-layout with base first: the handle is its address.
    return handle != nullptr ? reinterpret_cast<SFace*>(handle)->owner : nullptr;
}

void CEffectAnimation::Leave()
{
    // Deletion waits for the outermost Enter/Leave pair, so a host callback that calls Release
    // never frees the object under a caller still on the stack. No member may be touched after
    // Leave.
    if (--m_nDepth == 0 && m_bDeletePending) {
        delete this;
    }
}

bool CEffectAnimation::Append(const UiEffectJob& job)
{
    AssertWindowThread();
    // All limits are checked before anything is allocated, so at most 2^26 pixels (256 MiB) are
    // ever copied.
    if (m_bDeletePending || job.pixels == nullptr || job.width == 0 || job.height == 0 ||
        job.width > kMaxSide || job.height > kMaxSide ||
        static_cast<uint64_t>(job.width) * job.height > kMaxPixels || !IsEffectNumber(job.effect)) {
        return false;
    }
    const size_t count = static_cast<size_t>(job.width) * job.height;
    SJob added{job,
               TransitionForEffect(job.effect),
               std::vector<uint32_t>(job.pixels, job.pixels + count),
               DurationMs(job.duration),
               0,
               0,
               Clock::time_point()};
    // Frame count at 60 per second, rounded, at least 1. For example, 500 ms gives (30000 + 500) /
    // 1000 = 30.
    added.frames = static_cast<uint32_t>(
        std::max<uint64_t>(1, (uint64_t{added.durationMs} * kFramesPerSecond + 500) / 1000));
    // Holds the final state until Run replaces it with the opening frame's state.
    added.lastState = FinalState(added.transition, job.width, job.height);

    auto waiting = std::find_if(m_vecWaiting.begin(), m_vecWaiting.end(),
                                [&](const SJob& other) { return other.job.key == job.key; });
    // Replacing keeps the older job's place in the waiting order.
    if (waiting != m_vecWaiting.end()) {
        *waiting = std::move(added);
    } else {
        m_vecWaiting.push_back(std::move(added));
    }

    // A running job of the same key makes way: its pixels are the new
    // picture's now and must not be drawn over.
    auto running = std::find_if(m_vecRunning.begin(), m_vecRunning.end(),
                                [&](const SJob& other) { return other.job.key == job.key; });
    if (running == m_vecRunning.end()) {
        return true;
    }
    const uint32_t stoppedEffect = running->job.effect;
    m_vecRunning.erase(running);
    UiEffectCallback* callback = m_pCallback;
    // Enter comes before the host call: OnEffectEnd may release the object, and Leave then deletes
    // it.
    Enter();
    if (m_vecRunning.empty()) {
        // StopTimer runs before m_pCallback is cleared, because it needs the callback to reach
        // KillFrameTimer.
        StopTimer();
        m_pCallback = nullptr;
    }
    CallEnd(callback, 0, stoppedEffect);
    Leave();
    return true;
}

bool CEffectAnimation::Run(UiEffectCallback* callback, uint32_t /*flags*/)
{
    if (m_bDeletePending || callback == nullptr || callback->vtbl == nullptr || m_vecWaiting.empty()) {
        return false;
    }
    // Only the same callback may join a live run, so the timer and the end notices stay with one
    // host.
    if (!m_vecRunning.empty() && callback != m_pCallback) {
        return false;
    }
    AssertWindowThread();
    // Recorded here, so every later AssertWindowThread compares against this thread.
    m_idWindowThread = std::this_thread::get_id();
    m_pCallback = callback;

    // The new jobs start now, showing their opening frame.
    std::vector<std::pair<uint32_t, uint32_t>> begun;  // effect, frames
    const Clock::time_point now = Clock::now();
    m_vecRunning.reserve(m_vecRunning.size() + m_vecWaiting.size());
    for (SJob& job : m_vecWaiting) {
        // Every job of one Run shares this start; progress later comes from now minus start.
        job.start = now;
        job.lastState = FrameState(job.transition, job.job.width, job.job.height, 0);
        DrawFrame(job.transition, job.target.data(), job.job.pixels, job.job.width, job.job.height,
                  job.lastState);
        begun.emplace_back(job.job.effect, job.frames);
        m_vecRunning.push_back(std::move(job));
    }
    m_vecWaiting.clear();
    m_vecEnded.reserve(m_vecRunning.size());

    Enter();
    // ClearAll raises the serial, so a change after a callback means the jobs this loop works on
    // are gone.
    const uint64_t serial = m_nClearSerial;
    for (const auto& entry : begun) {
        if (callback->vtbl->OnEffectBegin != nullptr) {
            callback->vtbl->OnEffectBegin(callback, entry.first, entry.second);
        }
        // The run was cleared, or handed to another callback, inside OnEffectBegin, so the
        // remaining begin notices are dropped.
        if (serial != m_nClearSerial || m_pCallback != callback) {
            Leave();
            return true;
        }
    }
    // A run that already ticks keeps its timer, and joined jobs advance on the same ticks.
    if (!m_bTimerArmed && !m_vecRunning.empty()) {
        const bool armed =
            callback->vtbl->SetFrameTimer != nullptr &&
            callback->vtbl->SetFrameTimer(callback, kFrameIntervalMs, &CEffectAnimation::Tick, this) != 0;
        // The timer result counts only if SetFrameTimer itself did not clear the run. A refused
        // timer finishes every job at once.
        if (serial == m_nClearSerial && m_pCallback == callback) {
            if (armed) {
                m_bTimerArmed = true;
            } else {
                FinishAllNow(callback);
            }
        }
    }
    Leave();
    return true;
}

void CEffectAnimation::ClearAll()
{
    AssertWindowThread();
    // Raised first, so any caller further up the stack sees the clear.
    ++m_nClearSerial;
    m_vecWaiting.clear();
    m_vecRunning.clear();
    Enter();
    StopTimer();
    m_pCallback = nullptr;
    Leave();
}

void CEffectAnimation::Release()
{
    // Enter keeps the object alive through ClearAll and the erase. The matching Leave deletes it
    // now, or an outer Leave deletes it later.
    Enter();
    ClearAll();
    m_bDeletePending = true;
    {
        SLiveSet& live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        // Erased here rather than only in the destructor, so ticks between Release and the delayed
        // delete are ignored.
        live.objects.erase(this);
    }
    Leave();
}

void CEffectAnimation::Tick(void* context)
{
    if (context == nullptr || !IsLive(context)) {
        return;
    }
    try {
        static_cast<CEffectAnimation*>(context)->OnTick();
    } catch (...) {
        // Nothing in a tick allocates once a run has started; never let one
        // cross into the host's loop.
    }
}

void CEffectAnimation::OnTick()
{
    // Returns at once for a tick inside this tick's callbacks, a tick after the timer stopped, or
    // a tick with nothing running.
    if (m_bInTick || !m_bTimerArmed || m_vecRunning.empty() || m_pCallback == nullptr) {
        return;
    }
    AssertWindowThread();
    Enter();
    m_bInTick = true;
    UiEffectCallback* callback = m_pCallback;
    const Clock::time_point now = Clock::now();
    bool drawn = false;
    m_vecEnded.clear();
    for (size_t i = 0; i < m_vecRunning.size();) {
        SJob& job = m_vecRunning[i];
        const uint32_t elapsed = ElapsedMs(now - job.start);
        const uint32_t width = job.job.width, height = job.job.height;
        // An ended job draws its final state and leaves the list. i is not advanced, because the
        // erase moves the next job into this slot.
        if (elapsed >= job.durationMs) {
            // The last frame: the picture exactly.
            DrawFrame(job.transition, job.target.data(), job.job.pixels, width, height,
                      FinalState(job.transition, width, height));
            drawn = true;
            m_vecEnded.push_back(job.job.effect);
            m_vecRunning.erase(m_vecRunning.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Linear progress in 16-bit fixed point: 250 of 500 ms gives (250 << 16) / 500 = 32768.
        const auto linear = static_cast<uint32_t>((static_cast<uint64_t>(elapsed) << 16) / job.durationMs);
        const uint32_t state = FrameState(job.transition, width, height, EaseProgress(linear));
        // Redraws only when the state changes, so ticks faster than the transition's steps draw
        // nothing.
        if (state != job.lastState) {
            DrawFrame(job.transition, job.target.data(), job.job.pixels, width, height, state);
            job.lastState = state;
            drawn = true;
        }
        ++i;
    }

    const uint64_t serial = m_nClearSerial;
    if (drawn) {
        // One OnEffectDraw covers every job drawn in this tick, including the last frames of ended
        // ones.
        CallDraw(callback);
    }
    if (serial == m_nClearSerial && !m_vecEnded.empty()) {
        // The timer is stopped before OnEffectEnd, so a Run called from that callback finds it
        // unarmed and arms a new one.
        if (m_vecRunning.empty() && m_pCallback == callback) {
            StopTimer();
            m_pCallback = nullptr;
        }
        // A callback may start the next run; the ended list is this tick's.
        const std::vector<uint32_t> ended(std::move(m_vecEnded));
        m_vecEnded.clear();
        for (uint32_t effect : ended) {
            CallEnd(callback, 1, effect);
            if (serial != m_nClearSerial) {
                break;
            }
        }
        // Restores the capacity that was moved out, so the next tick does not allocate.
        if (m_vecEnded.capacity() < ended.capacity()) {
            m_vecEnded.reserve(ended.capacity());
        }
    }
    m_bInTick = false;
    Leave();
}

void CEffectAnimation::FinishAllNow(UiEffectCallback* callback)
{
    std::vector<uint32_t> ended;
    ended.reserve(m_vecRunning.size());
    for (SJob& job : m_vecRunning) {
        DrawFrame(job.transition, job.target.data(), job.job.pixels, job.job.width, job.job.height,
                  FinalState(job.transition, job.job.width, job.job.height));
        ended.push_back(job.job.effect);
    }
    m_vecRunning.clear();
    m_pCallback = nullptr;
    // Taken after the jobs are gone, so a ClearAll inside OnEffectDraw or OnEffectEnd stops the
    // remaining end notices.
    const uint64_t serial = m_nClearSerial;
    CallDraw(callback);
    for (uint32_t effect : ended) {
        if (serial != m_nClearSerial) {
            break;
        }
        CallEnd(callback, 1, effect);
    }
}

void CEffectAnimation::StopTimer()
{
    if (!m_bTimerArmed) {
        return;
    }
    m_bTimerArmed = false;
    // The kill slot is optional; the armed flag is dropped even when the slot is empty.
    if (m_pCallback != nullptr && m_pCallback->vtbl->KillFrameTimer != nullptr) {
        m_pCallback->vtbl->KillFrameTimer(m_pCallback);
    }
}

void CEffectAnimation::CallDraw(UiEffectCallback* callback)
{
    if (callback != nullptr && callback->vtbl->OnEffectDraw != nullptr) {
        callback->vtbl->OnEffectDraw(callback);
    }
}

void CEffectAnimation::CallEnd(UiEffectCallback* callback, int32_t finished, uint32_t effect)
{
    if (callback != nullptr && callback->vtbl->OnEffectEnd != nullptr) {
        callback->vtbl->OnEffectEnd(callback, finished, effect);
    }
}

}  // namespace effects
