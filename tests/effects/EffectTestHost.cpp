// The effect tests' library loader, pictures and recording host.
#include "effects/EffectTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/TextCodec.h"

namespace effects_test {

// Load resolves all three exports even when one is missing. On a missing library or export it
// fails the calling test through ADD_FAILURE and returns false, and the caller decides whether to
// stop, as SetUp does with ASSERT_TRUE.
bool CEffectLibrary::Load()
{
    if (!m_library.Load(platform::detail::FromNative(EFFECT_LIBRARY_PATH))) {
        ADD_FAILURE() << "cannot load " << EFFECT_LIBRARY_PATH << ": " << m_library.GetLastError();
        return false;
    }
    getAnimation = reinterpret_cast<FnGetAnimation>(m_library.GetExport(UI_EFFECT_GET_ANIMATION));
    releaseAnimation = reinterpret_cast<FnReleaseAnimation>(m_library.GetExport(UI_EFFECT_RELEASE_ANIMATION));
    supportedTypes =
        reinterpret_cast<FnGetSurportAnimationType>(m_library.GetExport(UI_EFFECT_SUPPORTED_TYPES));
    if (getAnimation == nullptr || releaseAnimation == nullptr || supportedTypes == nullptr) {
        ADD_FAILURE() << "an export is missing";
        return false;
    }
    return true;
}

void CEffectLibrary::Unload()
{
    // The function pointers are nulled before the library is unloaded, so TearDown's null check on
    // releaseAnimation skips a library that is already gone.
    getAnimation = nullptr;
    releaseAnimation = nullptr;
    supportedTypes = nullptr;
    m_library.Unload();
}

// Each alpha is 128 plus a value below 128, so no pixel is ever 0. The colours are then multiplied
// by alpha / 255; for example, x = 0, y = 0, seed 1 gives a = 139, r = 40, and a stored red of 40
// * 139 / 255 = 21.
std::vector<uint32_t> MakePicture(uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t a = 128 + (x * 7 + y * 3 + seed * 11) % 128;
            // std::max(1u, width - 1) keeps a one-pixel-wide picture from dividing by zero;
            // otherwise red runs from 0 at column 0 to 255 at the last column before the seed
            // offset.
            const uint32_t r = (x * 255 / std::max(1u, width - 1) + seed * 40) % 256;
            const uint32_t g = (y * 255 / std::max(1u, height - 1) + seed * 90) % 256;
            const uint32_t b = (x * 13 + y * 29 + seed) % 256;
            // Premultiplied: colour channels scaled by alpha.
            pixels[static_cast<size_t>(y) * width + x] =
                (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
        }
    }
    return pixels;
}

// The job holds pixels.data(), and the library draws into that buffer, so the vector must stay
// alive and unresized until the run ends.
UiEffectJob MakeJob(uintptr_t key, std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                    uint32_t effect, uint32_t duration)
{
    return UiEffectJob{key, 0x1000, 0x2000, width, height, pixels.data(), effect, duration, 1};
}

// The initialisation is positional, so the five handlers must keep the order of
// UiEffectCallbackVtbl's members.
const UiEffectCallbackVtbl CTestHost::kVtbl = {&CTestHost::OnBegin, &CTestHost::OnEnd, &CTestHost::OnDraw,
                                               &CTestHost::OnSetTimer, &CTestHost::OnKillTimer};

// The library is handed &m_face.base; because base is SFace's first member, Self can cast that
// pointer back to the SFace and read owner. A copy would still route every callback to this host.
CTestHost::CTestHost()
{
    m_face.base.vtbl = &kVtbl;
    m_face.owner = this;
}

CTestHost::~CTestHost()
{
    // m_pAnimation is set only by CEffectTest::Run, so a host run by calling Animation directly is
    // not cleared here.
    if (TimerArmed() && m_pAnimation != nullptr) {
        m_pAnimation->vtbl->ClearAllAnimation(m_pAnimation);
    }
}

CTestHost* CTestHost::Self(UiEffectCallback* callback) { return reinterpret_cast<SFace*>(callback)->owner; }

void CTestHost::OnBegin(UiEffectCallback* self, uint32_t effect, uint32_t frames)
{
    // Begin records the effect number and the frame count the library announces.
    Self(self)->m_vecEvents.push_back({EEvent::Begin, effect, frames, 0});
}

void CTestHost::OnEnd(UiEffectCallback* self, int32_t finished, uint32_t effect)
{
    CTestHost* host = Self(self);
    host->m_vecEvents.push_back({EEvent::End, effect, 0, finished});
    // The reaction runs after End is recorded, so it already sees this End in m_vecEvents.
    if (host->m_fnOnEnd) {
        host->m_fnOnEnd(finished, effect);
    }
}

void CTestHost::OnDraw(UiEffectCallback* self)
{
    CTestHost* host = Self(self);
    host->m_vecEvents.push_back({EEvent::Draw, 0, 0, 0});
    // A copy is taken at each draw because the next frame overwrites m_vecPixels. With
    // m_bKeepFrames off, m_vecFrames stays empty.
    if (host->m_bKeepFrames) {
        host->m_vecFrames.push_back(host->m_vecPixels);
    }
    if (host->m_fnOnDraw) {
        host->m_fnOnDraw();
    }
}

int32_t CTestHost::OnSetTimer(UiEffectCallback* self, uint32_t intervalMs, void (*tick)(void*), void* context)
{
    CTestHost* host = Self(self);
    host->m_vecEvents.push_back({EEvent::SetTimer, 0, 0, 0});
    // A refused timer is still recorded as a SetTimer event, but it leaves the host unarmed and
    // returns 0; ExportsTest then expects the run to end at once with its End.
    if (host->m_bRefuseTimer) {
        return 0;
    }
    // m_pfnTick is what TimerArmed tests, while the Last pair survives OnKillTimer for late ticks.
    host->m_pfnTick = host->m_pfnLastTick = tick;
    host->m_pContext = host->m_pLastContext = context;
    host->m_nIntervalMs = intervalMs;
    return 1;
}

void CTestHost::OnKillTimer(UiEffectCallback* self)
{
    CTestHost* host = Self(self);
    host->m_vecEvents.push_back({EEvent::KillTimer, 0, 0, 0});
    // Disarming makes TimerArmed false, so RunTimers stops ticking this host and may return.
    host->m_pfnTick = nullptr;
    host->m_pContext = nullptr;
}

// The count and time are taken before the tick runs, because the tick may end the run and kill the
// timer from inside. The last entry of m_vecTickTimes is then the tick that ended it.
void CTestHost::Tick()
{
    if (m_pfnTick != nullptr) {
        ++m_nTicks;
        m_vecTickTimes.push_back(std::chrono::steady_clock::now());
        m_pfnTick(m_pContext);
    }
}

int CTestHost::Count(EEvent type) const
{
    return static_cast<int>(std::count_if(m_vecEvents.begin(), m_vecEvents.end(),
                                          [type](const SEvent& e) { return e.type == type; }));
}

int CTestHost::First(EEvent type) const
{
    for (size_t i = 0; i < m_vecEvents.size(); ++i) {
        if (m_vecEvents[i].type == type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CTestHost::Last(EEvent type) const
{
    // i-- > 0 tests before decrementing, so the loop visits size - 1 down to 0 and does nothing on
    // an empty list.
    for (size_t i = m_vecEvents.size(); i-- > 0;) {
        if (m_vecEvents[i].type == type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool RunTimers(const std::vector<CTestHost*>& hosts, std::chrono::milliseconds interval,
               std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point due = start;
    for (;;) {
        // With interval zero, step becomes the interval of the first armed host in list order, and
        // every armed host ticks on that one schedule.
        std::chrono::milliseconds step = interval;
        bool armed = false;
        for (CTestHost* host : hosts) {
            if (host->TimerArmed()) {
                armed = true;
                if (step.count() == 0) {
                    step = std::chrono::milliseconds(host->IntervalMs());
                }
            }
        }
        if (!armed) {
            return true;
        }
        // The limit is checked only while some timer is armed, so false means a run was still
        // going after limit.
        if (Clock::now() - start > limit) {
            return false;
        }
        // A late wake-up does not make the following ticks come in a burst.
        due = std::max(due + step, Clock::now());
        std::this_thread::sleep_until(due);
        // Every host is ticked; Tick does nothing for a host whose timer is off.
        for (CTestHost* host : hosts) {
            host->Tick();
        }
    }
}

bool IsTransparent(const std::vector<uint32_t>& pixels)
{
    // An empty vector counts as transparent.
    return std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; });
}

void ExpectCompleteRun(const CTestHost& host, const std::vector<uint32_t>& target, uint32_t effect,
                       uint32_t duration)
{
    const std::vector<SEvent>& events = host.m_vecEvents;
    // An ASSERT_ here returns only from this function, skipping its remaining checks but not the
    // caller's.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().type, EEvent::Begin);
    EXPECT_EQ(events.front().effect, effect);
    // The frame count is checked only at the default duration of 50.
    if (duration == 50) {
        EXPECT_EQ(events.front().frames, 30u);
    }
    EXPECT_EQ(host.Count(EEvent::Begin), 1);
    EXPECT_EQ(host.Count(EEvent::SetTimer), 1);
    EXPECT_EQ(host.Count(EEvent::KillTimer), 1);
    ASSERT_EQ(host.Count(EEvent::End), 1);
    EXPECT_EQ(events.back().type, EEvent::End);
    EXPECT_EQ(events.back().effect, effect);
    EXPECT_NE(events.back().finished, 0);
    // KillTimer must precede End, and every Draw must lie between the first Begin and the last
    // End.
    EXPECT_LT(host.Last(EEvent::KillTimer), host.Last(EEvent::End));
    EXPECT_GT(host.First(EEvent::Draw), host.First(EEvent::Begin));
    EXPECT_LT(host.Last(EEvent::Draw), host.Last(EEvent::End));
    EXPECT_FALSE(host.TimerArmed());

    const auto& frames = host.m_vecFrames;
    // The frame count must equal the draw count, which holds only with m_bKeepFrames set. At least
    // three frames are needed for the middle-frame and neighbour checks to mean anything.
    ASSERT_EQ(frames.size(), static_cast<size_t>(host.Count(EEvent::Draw)));
    ASSERT_GE(frames.size(), 3u);
    EXPECT_TRUE(frames.back() == target) << "the last frame is not the picture";
    EXPECT_TRUE(host.m_vecPixels == target);
    // Only frames before the last are compared with the picture; the last must equal it.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        EXPECT_FALSE(frames[i] == frames[i + 1]) << "frames " << i << " and " << i + 1 << " are equal";
        EXPECT_FALSE(frames[i] == target) << "frame " << i << " is already the picture";
    }
    EXPECT_FALSE(IsTransparent(frames[frames.size() / 2])) << "the middle frame is transparent";

    // Ticks come at most every interval (16 ms): 500 / 16 rounded up, plus
    // the one that ends it.
    const int64_t durationMs = int64_t{duration} * 10;
    // For duration 50, durationMs is 500 and the bound is 500 / 16 + 3 = 34 ticks.
    EXPECT_LE(host.m_nTicks, durationMs / 16 + 3);
    if (host.m_vecTickTimes.size() >= 2) {
        // The tick before the ending one is timed from when Animation returned and must fall
        // inside the duration. For example, ticks at 496 ms and 512 ms pass for 500 ms.
        const auto beforeEnd = host.m_vecTickTimes[host.m_vecTickTimes.size() - 2] - host.m_tRunReturned;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(beforeEnd).count(), durationMs)
            << "the effect did not end at the first tick after its duration";
    }
}

// ASSERT_TRUE in SetUp stops the test before its body when the library does not load.
void CEffectTest::SetUp() { ASSERT_TRUE(m_library.Load()); }

void CEffectTest::TearDown()
{
    // Each slot is passed by address so that releaseAnimation can null it, and a slot a test
    // already released through its reference is skipped. Unload comes last because
    // releaseAnimation lives in the library.
    for (UiEffectAnimation*& animation : m_listAnimations) {
        if (animation != nullptr && m_library.releaseAnimation != nullptr) {
            m_library.releaseAnimation(&animation);
        }
    }
    m_listAnimations.clear();
    m_library.Unload();
}

// std::deque keeps references to its elements valid across push_back, which the returned reference
// relies on. A null animation is stored too, after the EXPECT failure.
UiEffectAnimation*& CEffectTest::NewAnimation()
{
    UiEffectAnimation* animation = m_library.getAnimation != nullptr ? m_library.getAnimation() : nullptr;
    EXPECT_NE(animation, nullptr);
    m_listAnimations.push_back(animation);
    return m_listAnimations.back();
}

int32_t CEffectTest::Append(UiEffectAnimation* animation, const UiEffectJob& job)
{
    return animation->vtbl->AppendAnimation(animation, &job);
}

int32_t CEffectTest::Run(UiEffectAnimation* animation, CTestHost& host)
{
    // m_pAnimation is set before the call so that the host's destructor can clear the run.
    // m_tRunReturned is the zero point of ExpectCompleteRun's timing check.
    host.m_pAnimation = animation;
    const int32_t started = animation->vtbl->Animation(animation, host.Callback(), 0);
    host.m_tRunReturned = std::chrono::steady_clock::now();
    return started;
}

void CEffectTest::Clear(UiEffectAnimation* animation) { animation->vtbl->ClearAllAnimation(animation); }

std::vector<uint32_t> CEffectTest::RunEffect(CTestHost& host, uint32_t effect, uint32_t width,
                                             uint32_t height, uint32_t duration)
{
    UiEffectAnimation* animation = NewAnimation();
    // The effect number seeds the picture, so each effect gets its own colours. The job points at
    // the host's copy, not at the returned vector.
    std::vector<uint32_t> picture = MakePicture(width, height, effect);
    host.m_vecPixels = picture;
    // The picture is still returned so that the caller can go on with its own checks.
    if (animation == nullptr) {
        return picture;
    }
    EXPECT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, width, height, effect, duration)), 1);
    EXPECT_EQ(Run(animation, host), 1);
    EXPECT_TRUE(IsTransparent(host.m_vecPixels)) << "the opening frame shows something";
    // Interval zero makes RunTimers follow the host's own timer interval until the run disarms it.
    EXPECT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));
    return picture;
}

}  // namespace effects_test
