// Tests of the animation object through the loaded library: runs of every
// effect number on real ticks, timing by the clock, clearing and releasing
// during a run (also from inside callbacks), a refused timer, job rules.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "effects/EffectTestHost.h"

using namespace effects_test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kWidth = 120;
constexpr uint32_t kHeight = 90;

// Truncates toward zero, so a span of 499.9 ms reads as 499; the end and duration checks compare
// against this rounded-down figure.
int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Sleeps for the host's interval and ticks, count times.
void TickTimes(CTestHost& host, int count)
{
    // Five calls span at least 80 ms, so a run ticked this way has drawn at least one frame but
    // has not yet reached its end.
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        host.Tick();
    }
}

// Adds nothing to CEffectTest; it only gives these tests a suite name of their own.
class EffectAnimationTest : public CEffectTest {};

// Every effect number at once, each with its own object and host, on one
// window loop.
TEST_F(EffectAnimationTest, EveryEffectNumberComesInAndEndsOnItsPicture)
{
    // endMs stays -1 until the host's end callback fires, so a run that never ends fails the later
    // check that it ended at 500 ms or more.
    struct SRun {
        uint32_t effect;
        std::unique_ptr<CTestHost> host;
        std::vector<uint32_t> picture;
        int64_t endMs = -1;
    };
    std::vector<SRun> runs;
    std::vector<CTestHost*> hosts;
    // Effects 2 through 79 inclusive make 78 runs; 0, 1 and 80 are refused by Append. Each picture
    // is made with its effect number, so the pictures differ from run to run.
    for (uint32_t effect = 2; effect <= 79; ++effect) {
        runs.push_back({effect, std::make_unique<CTestHost>(), MakePicture(kWidth, kHeight, effect)});
        hosts.push_back(runs.back().host.get());
    }
    // The clock is read once before any Run, so each endMs counts from a moment no later than that
    // run's own start.
    const Clock::time_point start = Clock::now();
    for (SRun& run : runs) {
        // The job is built on the host's buffer, not on run.picture, which stays untouched as the
        // expected final image.
        run.host->m_vecPixels = run.picture;
        // Capturing run by reference holds because runs no longer grows once the filling loop has
        // ended, so the element does not move.
        run.host->m_fnOnEnd = [&run, start](int32_t, uint32_t) { run.endMs = MsSince(start); };
        UiEffectAnimation* animation = NewAnimation();
        ASSERT_NE(animation, nullptr);
        ASSERT_EQ(Append(animation, MakeJob(1, run.host->m_vecPixels, kWidth, kHeight, run.effect)), 1);
        ASSERT_EQ(Run(animation, *run.host), 1);
        EXPECT_TRUE(run.host->TimerArmed());
        // An interval of either 16 or 17 ms passes.
        EXPECT_TRUE(run.host->IntervalMs() == 16 || run.host->IntervalMs() == 17);
        // Nothing of the picture shows before the first frame.
        EXPECT_TRUE(IsTransparent(run.host->m_vecPixels)) << run.effect;
    }
    // Drives every host's timer on one loop; the runs are checked only once it reports success.
    ASSERT_TRUE(RunTimers(hosts, std::chrono::milliseconds(0)));

    for (SRun& run : runs) {
        SCOPED_TRACE("effect " + std::to_string(run.effect));
        ExpectCompleteRun(*run.host, run.picture, run.effect);
        // Never before its half second.
        EXPECT_GE(run.endMs, 500);

        // A late tick after the end changes nothing.
        const size_t events = run.host->m_vecEvents.size();
        // Calls the library's tick callback directly with its context, as a timer message that
        // arrives after the timer was killed would; neither events nor pixels may change.
        run.host->LastTick()(run.host->LastContext());
        EXPECT_EQ(run.host->m_vecEvents.size(), events);
        EXPECT_TRUE(run.host->m_vecPixels == run.picture);
    }
}

// Ticks come every 100 ms instead of every 16: each frame still shows the
// progress of the time gone by, and the effect still ends after its half
// second rather than after 30 ticks.
TEST_F(EffectAnimationTest, ProgressFollowsTheClockNotTheTicks)
{
    // At 400 columns over a 500 ms run, one column is 1.25 ms of progress, which makes lag easy to
    // measure.
    constexpr uint32_t kWide = 400;
    constexpr uint32_t kWipeFromLeft = 7;
    CTestHost host;
    host.m_vecPixels = MakePicture(kWide, 40);
    UiEffectAnimation* animation = NewAnimation();
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWide, 40, kWipeFromLeft)), 1);
    // beforeRun is no later than the library's own start, so MsSince(beforeRun) is the upper bound
    // used for the end-time check; afterRun gives the lower bound used per frame.
    const Clock::time_point beforeRun = Clock::now();
    ASSERT_EQ(Run(animation, host), 1);
    const Clock::time_point afterRun = Clock::now();

    int ticks = 0;
    // The 50-tick cap keeps the loop finite if the timer is never killed.
    while (host.TimerArmed() && ticks < 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The library's clock reads at least this much since its start.
        const int64_t elapsedMs = MsSince(afterRun);
        const size_t draws = host.m_vecFrames.size();
        host.Tick();
        ++ticks;
        // A tick that drew no frame is skipped; only drawn frames are measured.
        if (host.m_vecFrames.size() == draws) {
            continue;
        }
        const std::vector<uint32_t>& frame = host.m_vecFrames.back();
        uint32_t shown = 0;
        // frame[0..kWide-1] is the first row; shown counts its non-transparent pixels from the
        // left up to the first zero.
        while (shown < kWide && frame[shown] != 0) {
            ++shown;
        }
        // Eased progress is never behind linear progress.
        EXPECT_GE(static_cast<int64_t>(shown), std::min<int64_t>(kWide, kWide * elapsedMs / 500) - 1)
            << "after " << elapsedMs << " ms";
    }
    EXPECT_FALSE(host.TimerArmed());
    // Five or six 100 ms ticks cover 500 ms; a run that counted about 30 ticks of 16 ms instead of
    // time would need far more than 7.
    EXPECT_LE(ticks, 7);
    EXPECT_GE(MsSince(beforeRun), 500);
    ASSERT_EQ(host.Count(EEvent::End), 1);
    EXPECT_TRUE(host.m_vecFrames.back() == MakePicture(kWide, 40));
}

TEST_F(EffectAnimationTest, ClearDuringARunStopsItAndTheObjectRunsAgain)
{
    CTestHost host;
    host.m_vecPixels = MakePicture(kWidth, kHeight);
    UiEffectAnimation* animation = NewAnimation();
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 3)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    // Five ticks leave the run in progress, with at least one frame drawn.
    TickTimes(host, 5);
    ASSERT_GE(host.Count(EEvent::Draw), 1);

    // After Clear the last event is the kill, so no End was reported for the interrupted run.
    Clear(animation);
    EXPECT_FALSE(host.TimerArmed());
    EXPECT_EQ(host.Count(EEvent::KillTimer), 1);
    EXPECT_EQ(host.m_vecEvents.back().type, EEvent::KillTimer);
    const std::vector<uint32_t> frozen = host.m_vecPixels;
    const size_t events = host.m_vecEvents.size();
    // Stale ticks after Clear must neither draw nor change the frozen pixels.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        host.LastTick()(host.LastContext());
    }
    EXPECT_EQ(host.m_vecEvents.size(), events);
    EXPECT_EQ(host.Count(EEvent::End), 0);
    EXPECT_TRUE(host.m_vecPixels == frozen);
    // The second Clear finds no timer, so the kill count stays at one.
    Clear(animation);  // twice is harmless
    EXPECT_EQ(host.Count(EEvent::KillTimer), 1);
    // Nothing is left to run.
    EXPECT_EQ(Run(animation, host), 0);

    // A new host and job on the same object show that a cleared object runs again from the start.
    CTestHost again;
    const std::vector<uint32_t> picture = MakePicture(kWidth, kHeight, 9);
    again.m_vecPixels = picture;
    ASSERT_EQ(Append(animation, MakeJob(1, again.m_vecPixels, kWidth, kHeight, 5)), 1);
    ASSERT_EQ(Run(animation, again), 1);
    ASSERT_TRUE(RunTimers({&again}, std::chrono::milliseconds(0)));
    ExpectCompleteRun(again, picture, 5);
}

TEST_F(EffectAnimationTest, ClearFromInsideADrawEndsTheRunAtOnce)
{
    CTestHost host;
    host.m_vecPixels = MakePicture(kWidth, kHeight);
    UiEffectAnimation* animation = NewAnimation();
    // Clearing on the third draw stops the run at once: no fourth draw, no End, one kill.
    host.m_fnOnDraw = [&] {
        if (host.Count(EEvent::Draw) == 3) {
            Clear(animation);
        }
    };
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 2)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    ASSERT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));
    EXPECT_EQ(host.Count(EEvent::Draw), 3);
    EXPECT_EQ(host.Count(EEvent::KillTimer), 1);
    EXPECT_EQ(host.Count(EEvent::End), 0);
    const size_t events = host.m_vecEvents.size();
    // A stale tick after the clear is ignored.
    host.LastTick()(host.LastContext());
    EXPECT_EQ(host.m_vecEvents.size(), events);
}

// Releasing the object from inside one of its callbacks: the object goes
// when the callback returns, later ticks are ignored (the sanitizer build
// sees any use after free).
TEST_F(EffectAnimationTest, ReleaseFromInsideACallbackIsSafe)
{
    // Two passes: one releases from the draw callback, the other from the end callback.
    for (const bool inEnd : {false, true}) {
        SCOPED_TRACE(inEnd ? "release in OnEffectEnd" : "release in OnEffectDraw");
        CTestHost host;
        host.m_vecPixels = MakePicture(kWidth, kHeight);
        // Bound by reference, so releaseAnimation(&animation) nulls the very pointer the later
        // check reads.
        UiEffectAnimation*& animation = NewAnimation();
        int32_t released = -1;
        // The null check makes the release happen only once, even if the callback runs again.
        auto release = [&] {
            if (animation != nullptr) {
                released = m_library.releaseAnimation(&animation);
            }
        };
        if (inEnd) {
            host.m_fnOnEnd = [&](int32_t, uint32_t) { release(); };
        } else {
            host.m_fnOnDraw = [&] {
                // Released on the second draw: no third draw and no End follow.
                if (host.Count(EEvent::Draw) == 2) {
                    release();
                }
            };
        }
        ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 19)), 1);
        ASSERT_EQ(Run(animation, host), 1);
        ASSERT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));
        // releaseAnimation returns 1 when it releases the object.
        EXPECT_EQ(released, 1);
        EXPECT_EQ(animation, nullptr);
        EXPECT_EQ(host.Count(EEvent::KillTimer), 1);
        EXPECT_EQ(host.Count(EEvent::End), inEnd ? 1 : 0);
        if (!inEnd) {
            EXPECT_EQ(host.Count(EEvent::Draw), 2);
        }
        const size_t events = host.m_vecEvents.size();
        host.LastTick()(host.LastContext());
        EXPECT_EQ(host.m_vecEvents.size(), events);
    }
}

TEST_F(EffectAnimationTest, RefusedTimerEndsAtOnceOnThePicture)
{
    CTestHost host;
    // With SetTimer refused, Run still returns 1 and finishes the whole run before it returns:
    // Begin, SetTimer, one Draw, then End with finished 1 and the full picture shown.
    host.m_bRefuseTimer = true;
    const std::vector<uint32_t> picture = MakePicture(kWidth, kHeight);
    host.m_vecPixels = picture;
    UiEffectAnimation* animation = NewAnimation();
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 11)), 1);
    EXPECT_EQ(Run(animation, host), 1);
    // All of it inside Animation.
    ASSERT_EQ(host.m_vecEvents.size(), 4u);
    EXPECT_EQ(host.m_vecEvents[0].type, EEvent::Begin);
    EXPECT_EQ(host.m_vecEvents[1].type, EEvent::SetTimer);
    EXPECT_EQ(host.m_vecEvents[2].type, EEvent::Draw);
    EXPECT_EQ(host.m_vecEvents[3].type, EEvent::End);
    // finished 1 marks a completed run; a run stopped by a newer job of the same key reports 0.
    EXPECT_EQ(host.m_vecEvents[3].finished, 1);
    EXPECT_EQ(host.m_vecEvents[3].effect, 11u);
    EXPECT_TRUE(host.m_vecPixels == picture);
    EXPECT_TRUE(host.m_vecFrames.back() == picture);
    // The object is free for the next run.
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 12)), 1);
    EXPECT_EQ(Run(animation, host), 1);
    EXPECT_EQ(host.Count(EEvent::End), 2);
}

TEST_F(EffectAnimationTest, AppendRefusesUnusableJobs)
{
    UiEffectAnimation* animation = NewAnimation();
    std::vector<uint32_t> pixels = MakePicture(8, 8);
    struct Case {
        const char* name;
        UiEffectJob job;
        int32_t accepted;
    };
    // Every case below changes one field of this accepted job (key 1, 8x8, effect 2), so each
    // refusal has a single cause.
    UiEffectJob good = MakeJob(1, pixels, 8, 8, 2);
    auto with = [&](auto change) {
        UiEffectJob job = good;
        change(job);
        return job;
    };
    const Case cases[] = {
        {"good", good, 1},
        {"last effect", with([](UiEffectJob& j) { j.effect = 79; }), 1},
        {"no pixels", with([](UiEffectJob& j) { j.pixels = nullptr; }), 0},
        {"width 0", with([](UiEffectJob& j) { j.width = 0; }), 0},
        {"height 0", with([](UiEffectJob& j) { j.height = 0; }), 0},
        {"effect 0", with([](UiEffectJob& j) { j.effect = 0; }), 0},
        {"effect 1", with([](UiEffectJob& j) { j.effect = 1; }), 0},
        {"effect 80", with([](UiEffectJob& j) { j.effect = 80; }), 0},
        {"too wide", with([](UiEffectJob& j) { j.width = 100000; }), 0},
        {"too many pixels", with([](UiEffectJob& j) { j.width = j.height = 16000; }), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Append(animation, c.job), c.accepted);
    }
    // A null job is refused, and the Reserved entry returns 0.
    EXPECT_EQ(animation->vtbl->AppendAnimation(animation, nullptr), 0);
    EXPECT_EQ(animation->vtbl->Reserved(animation), 0);
}

TEST_F(EffectAnimationTest, NothingRunsWithoutAJobOrACallback)
{
    CTestHost host;
    UiEffectAnimation* animation = NewAnimation();
    // With no job there is nothing to run: Run returns 0 and the host gets no callback.
    EXPECT_EQ(Run(animation, host), 0);
    EXPECT_TRUE(host.m_vecEvents.empty());
    host.m_vecPixels = MakePicture(8, 8);
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, 8, 8, 2)), 1);
    // A null callback is refused, but the appended job is kept for the next Run.
    EXPECT_EQ(animation->vtbl->Animation(animation, nullptr, 0), 0);
    // The job still waits for a callback.
    EXPECT_EQ(Run(animation, host), 1);
    EXPECT_EQ(host.Count(EEvent::Begin), 1);
    // The host must outlive the run.
    Clear(animation);
}

TEST_F(EffectAnimationTest, AJobOfTheSameKeyReplacesTheWaitingOne)
{
    CTestHost host;
    host.m_vecPixels = MakePicture(kWidth, kHeight, 1);
    UiEffectAnimation* animation = NewAnimation();
    // Two Appends of key 7 before Run: the second replaces the first, so the run shows effect 8
    // and ends on the newer picture.
    ASSERT_EQ(Append(animation, MakeJob(7, host.m_vecPixels, kWidth, kHeight, 2)), 1);
    // The host puts the newer picture in and adds again: the newer job and
    // its picture win.
    const std::vector<uint32_t> newer = MakePicture(kWidth, kHeight, 2);
    host.m_vecPixels = newer;
    ASSERT_EQ(Append(animation, MakeJob(7, host.m_vecPixels, kWidth, kHeight, 8)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    ASSERT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));
    ExpectCompleteRun(host, newer, 8);
}

TEST_F(EffectAnimationTest, AJobOfTheSameKeyStopsTheRunningOne)
{
    CTestHost host;
    host.m_vecPixels = MakePicture(kWidth, kHeight, 1);
    UiEffectAnimation* animation = NewAnimation();
    ASSERT_EQ(Append(animation, MakeJob(7, host.m_vecPixels, kWidth, kHeight, 2)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    // Three ticks leave the key 7 run in progress.
    TickTimes(host, 3);

    const std::vector<uint32_t> newer = MakePicture(kWidth, kHeight, 2);
    host.m_vecPixels = newer;
    // Appending the same key during a run ends the old one at once: its timer is killed, End
    // reports effect 2 with finished 0, and the buffer keeps the newer picture untouched.
    ASSERT_EQ(Append(animation, MakeJob(7, host.m_vecPixels, kWidth, kHeight, 9)), 1);
    // The old run ended unfinished, after its timer was killed.
    ASSERT_EQ(host.Count(EEvent::End), 1);
    EXPECT_EQ(host.m_vecEvents.back().type, EEvent::End);
    EXPECT_EQ(host.m_vecEvents.back().finished, 0);
    EXPECT_EQ(host.m_vecEvents.back().effect, 2u);
    EXPECT_EQ(host.Count(EEvent::KillTimer), 1);
    EXPECT_TRUE(host.m_vecPixels == newer);

    CTestHost second;
    second.m_vecPixels.swap(host.m_vecPixels);
    // The job's pixels pointer still names the same buffer after the swap.
    ASSERT_EQ(Run(animation, second), 1);
    ASSERT_TRUE(RunTimers({&second}, std::chrono::milliseconds(0)));
    ExpectCompleteRun(second, newer, 9);
}

// Two controls in one run: one timer, each ends on its own picture; the
// timer is killed only when the last one ends.
TEST_F(EffectAnimationTest, JobsOfTwoKeysRunTogether)
{
    CTestHost host;
    std::vector<uint32_t> second = MakePicture(kWidth, kHeight, 5);
    const std::vector<uint32_t> secondPicture = second;
    const std::vector<uint32_t> firstPicture = MakePicture(kWidth, kHeight, 4);
    host.m_vecPixels = firstPicture;
    UiEffectAnimation* animation = NewAnimation();
    // Key 1 gets effect 16 with the smaller last argument, 20, and key 2 gets effect 17 with 50,
    // so key 1 ends first; key 2 draws into its own vector second.
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 16, 20)), 1);
    ASSERT_EQ(Append(animation, MakeJob(2, second, kWidth, kHeight, 17, 50)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    ASSERT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));

    EXPECT_EQ(host.Count(EEvent::Begin), 2);
    EXPECT_EQ(host.Count(EEvent::SetTimer), 1);
    EXPECT_EQ(host.Count(EEvent::KillTimer), 1);
    ASSERT_EQ(host.Count(EEvent::End), 2);
    const int firstEnd = host.First(EEvent::End), lastEnd = host.Last(EEvent::End);
    EXPECT_EQ(host.m_vecEvents[firstEnd].effect, 16u);
    EXPECT_EQ(host.m_vecEvents[lastEnd].effect, 17u);
    // The single timer is killed after the first End and before the last one, that is as the last
    // job finishes and before its End is reported.
    EXPECT_GT(host.Last(EEvent::KillTimer), firstEnd);
    EXPECT_LT(host.Last(EEvent::KillTimer), lastEnd);
    EXPECT_TRUE(host.m_vecPixels == firstPicture);
    EXPECT_TRUE(second == secondPicture);
}

TEST_F(EffectAnimationTest, ARunJoinsOnlyWithTheSameCallback)
{
    CTestHost host, other;
    host.m_vecPixels = MakePicture(kWidth, kHeight, 1);
    std::vector<uint32_t> second = MakePicture(kWidth, kHeight, 2);
    const std::vector<uint32_t> secondPicture = second;
    UiEffectAnimation* animation = NewAnimation();
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 2)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    TickTimes(host, 2);
    // A job of a second key, appended while key 1 runs.
    ASSERT_EQ(Append(animation, MakeJob(2, second, kWidth, kHeight, 3)), 1);
    // Run with a different host is refused and sends that host nothing; Run with the running host
    // joins: a second Begin but no second SetTimer.
    EXPECT_EQ(Run(animation, other), 0);
    EXPECT_TRUE(other.m_vecEvents.empty());
    EXPECT_EQ(Run(animation, host), 1);
    EXPECT_EQ(host.Count(EEvent::Begin), 2);
    EXPECT_EQ(host.Count(EEvent::SetTimer), 1);
    ASSERT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));
    EXPECT_EQ(host.Count(EEvent::End), 2);
    EXPECT_EQ(host.m_vecEvents.back().effect, 3u);
    EXPECT_TRUE(second == secondPicture);
}

// A tick delivered from inside a draw (a nested window loop) does nothing.
TEST_F(EffectAnimationTest, ATickInsideATickIsIgnored)
{
    CTestHost host;
    const std::vector<uint32_t> picture = MakePicture(kWidth, kHeight);
    host.m_vecPixels = picture;
    UiEffectAnimation* animation = NewAnimation();
    int nested = 0;
    // The draw sleeps 20 ms so that a tick would be due, then delivers it; an unchanged event
    // count shows the nested tick was ignored.
    host.m_fnOnDraw = [&] {
        const size_t events = host.m_vecEvents.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        host.LastTick()(host.LastContext());
        nested += host.m_vecEvents.size() != events ? 1 : 0;
    };
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 5)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    ASSERT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));
    EXPECT_EQ(nested, 0);
    host.m_fnOnDraw = nullptr;
    ExpectCompleteRun(host, picture, 5);
}

// The next picture is started from inside OnEffectEnd of the one before.
TEST_F(EffectAnimationTest, TheNextRunStartsFromInsideTheEnd)
{
    CTestHost host;
    host.m_vecPixels = MakePicture(kWidth, kHeight, 1);
    const std::vector<uint32_t> next = MakePicture(kWidth, kHeight, 2);
    UiEffectAnimation* animation = NewAnimation();
    int32_t appended = -1, started = -1;
    // From inside End of effect 3 the same key is appended and run again; two SetTimers and two
    // kills show the first timer was killed before End and a new one armed.
    host.m_fnOnEnd = [&](int32_t, uint32_t effect) {
        if (effect == 3) {
            host.m_vecPixels = next;
            appended = Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 18, 20));
            started = Run(animation, host);
        }
    };
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 3, 20)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    ASSERT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(host.Count(EEvent::Begin), 2);
    EXPECT_EQ(host.Count(EEvent::SetTimer), 2);
    EXPECT_EQ(host.Count(EEvent::KillTimer), 2);
    ASSERT_EQ(host.Count(EEvent::End), 2);
    EXPECT_EQ(host.m_vecEvents.back().type, EEvent::End);
    EXPECT_EQ(host.m_vecEvents.back().effect, 18u);
    EXPECT_EQ(host.m_vecEvents.back().finished, 1);
    EXPECT_TRUE(host.m_vecPixels == next);
}

TEST_F(EffectAnimationTest, ZeroDurationEndsAtTheFirstTick)
{
    CTestHost host;
    const std::vector<uint32_t> picture = MakePicture(kWidth, kHeight);
    host.m_vecPixels = picture;
    UiEffectAnimation* animation = NewAnimation();
    // A last argument of 0: Begin reports a single frame, and the run ends on the first tick with
    // one draw showing the full picture.
    ASSERT_EQ(Append(animation, MakeJob(1, host.m_vecPixels, kWidth, kHeight, 2, 0)), 1);
    ASSERT_EQ(Run(animation, host), 1);
    EXPECT_EQ(host.m_vecEvents.front().frames, 1u);
    ASSERT_TRUE(RunTimers({&host}, std::chrono::milliseconds(0)));
    EXPECT_EQ(host.m_nTicks, 1);
    EXPECT_EQ(host.Count(EEvent::Draw), 1);
    ASSERT_EQ(host.Count(EEvent::End), 1);
    EXPECT_TRUE(host.m_vecPixels == picture);
}

}  // namespace
