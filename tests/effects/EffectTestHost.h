// What the effect library tests share: the library loaded through
// platform::CDynamicLibrary, test pictures, and a host that implements the
// library's callback, records what it is told and runs its frame timer for
// real, sleeping between ticks.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "effects/UiFeatureEffect.h"
#include "platform/DynamicLibrary.h"

namespace effects_test {

// The library and its three exports. Load fails the calling test when the
// library or an export is missing.
class CEffectLibrary {
public:
    bool Load();
    void Unload();

    FnGetAnimation getAnimation = nullptr;
    FnReleaseAnimation releaseAnimation = nullptr;
    FnGetSurportAnimationType supportedTypes = nullptr;

private:
    platform::CDynamicLibrary m_library;
};

// A premultiplied test picture with no transparent pixel, every column and
// row different from its neighbours and alpha between 128 and 255.
std::vector<uint32_t> MakePicture(uint32_t width, uint32_t height, uint32_t seed = 1);

// A job over pixels (width * height) with the given effect and duration.
UiEffectJob MakeJob(uintptr_t key, std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                    uint32_t effect, uint32_t duration = 50);

enum class EEvent { Begin, Draw, End, SetTimer, KillTimer };

struct SEvent {
    EEvent type;
    uint32_t effect;   // Begin, End
    uint32_t frames;   // Begin
    int32_t finished;  // End
};

// One animated control. Owned by one test on its thread. The pixels it
// hands to the library are m_vecPixels; every OnEffectDraw copies them into
// m_vecFrames when m_bKeepFrames is set.
class CTestHost {
public:
    CTestHost();
    // A run still going (a test that failed half-way) is cleared, so that
    // the library never calls a destroyed host.
    ~CTestHost();
    CTestHost(const CTestHost&) = delete;
    CTestHost& operator=(const CTestHost&) = delete;

    UiEffectCallback* Callback() { return &m_face.base; }

    bool TimerArmed() const { return m_pfnTick != nullptr; }
    // Calls the armed timer's tick once, as the window loop would.
    void Tick();
    // The tick function and context of the last SetFrameTimer (kept after
    // KillFrameTimer, so that a test can deliver a late tick).
    void (*LastTick() const)(void*) { return m_pfnLastTick; }
    void* LastContext() const { return m_pLastContext; }
    uint32_t IntervalMs() const { return m_nIntervalMs; }

    int Count(EEvent type) const;
    // Index of the first and last event of a type in m_vecEvents; -1 if none.
    int First(EEvent type) const;
    int Last(EEvent type) const;

    std::vector<uint32_t> m_vecPixels;
    std::vector<std::vector<uint32_t>> m_vecFrames;
    std::vector<SEvent> m_vecEvents;
    bool m_bKeepFrames = true;
    bool m_bRefuseTimer = false;
    int m_nTicks = 0;
    // When each tick was delivered, and when Animation last returned.
    std::vector<std::chrono::steady_clock::time_point> m_vecTickTimes;
    std::chrono::steady_clock::time_point m_tRunReturned;
    // The animation last run through this host (set by CEffectTest::Run).
    UiEffectAnimation* m_pAnimation = nullptr;
    // Optional reactions, called after the event is recorded.
    std::function<void()> m_fnOnDraw;
    std::function<void(int32_t finished, uint32_t effect)> m_fnOnEnd;

private:
    struct SFace {
        UiEffectCallback base;
        CTestHost* owner;
    };
    static CTestHost* Self(UiEffectCallback* callback);
    static void OnBegin(UiEffectCallback* self, uint32_t effect, uint32_t frames);
    static void OnEnd(UiEffectCallback* self, int32_t finished, uint32_t effect);
    static void OnDraw(UiEffectCallback* self);
    static int32_t OnSetTimer(UiEffectCallback* self, uint32_t intervalMs, void (*tick)(void*),
                              void* context);
    static void OnKillTimer(UiEffectCallback* self);
    static const UiEffectCallbackVtbl kVtbl;

    SFace m_face;
    void (*m_pfnTick)(void*) = nullptr;
    void* m_pContext = nullptr;
    void (*m_pfnLastTick)(void*) = nullptr;
    void* m_pLastContext = nullptr;
    uint32_t m_nIntervalMs = 0;
};

// Runs the armed timers of the hosts as a window loop would: sleeps until the
// next tick is due (every `interval`, or each host's own interval when zero),
// then ticks every host whose timer is armed; stops when no timer is armed or
// after `limit`. Returns false when the limit was reached.
bool RunTimers(const std::vector<CTestHost*>& hosts, std::chrono::milliseconds interval,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// True when every pixel is 0.
bool IsTransparent(const std::vector<uint32_t>& pixels);

// The checks every finished run must pass: one Begin (with 30 frames for a
// half-second effect) first, the timer armed once and killed once before the
// one End(1, effect) that comes last, draws between them, consecutive frames
// different, every frame but the last different from the picture and the
// middle one not transparent, the last frame exactly the picture. The end
// came at the first tick due after the duration: the tick before it was
// delivered earlier than that (a loaded machine delivers fewer ticks, so
// only their most is bounded).
void ExpectCompleteRun(const CTestHost& host, const std::vector<uint32_t>& target, uint32_t effect,
                       uint32_t duration = 50);

// Loads the library for each test; animations made by NewAnimation are
// released at the end unless the test released them itself.
class CEffectTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new animation; the reference stays valid for the test's lifetime.
    UiEffectAnimation*& NewAnimation();
    static int32_t Append(UiEffectAnimation* animation, const UiEffectJob& job);
    static int32_t Run(UiEffectAnimation* animation, CTestHost& host);
    static void Clear(UiEffectAnimation* animation);

    // Adds a job of effect over a new picture in host's pixels, runs it with
    // real ticks to its end and returns the picture.
    std::vector<uint32_t> RunEffect(CTestHost& host, uint32_t effect, uint32_t width, uint32_t height,
                                    uint32_t duration = 50);

    CEffectLibrary m_library;

private:
    std::deque<UiEffectAnimation*> m_listAnimations;
};

}  // namespace effects_test
