// Tests of the library's exported functions: the list of kinds, making and
// releasing animation objects, and loading and unloading the library many
// times (the sanitizer build checks that nothing leaks).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "effects/EffectTestHost.h"

using namespace effects_test;

namespace {

class ExportsTest : public CEffectTest {};

TEST_F(ExportsTest, SupportedTypesListsEveryKind)
{
    const char* text = m_library.supportedTypes();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, m_library.supportedTypes());  // a static string
    std::set<std::string> kinds;
    std::stringstream stream(text);
    std::string kind;
    while (std::getline(stream, kind, ',')) {
        EXPECT_FALSE(kind.empty());
        EXPECT_EQ(kind.find(' '), std::string::npos) << kind;
        EXPECT_TRUE(kinds.insert(kind).second) << "listed twice: " << kind;
    }
    for (const char* expected : {"fade", "slide-left", "slide-right", "slide-top", "slide-bottom",
                                 "wipe-left", "wipe-top", "soft-wipe-left", "zoom", "blinds-horizontal",
                                 "blinds-vertical", "checkerboard", "circle", "dissolve"}) {
        EXPECT_EQ(kinds.count(expected), 1u) << expected;
    }
}

TEST_F(ExportsTest, EachAnimationIsItsOwnObjectWithEverySlot)
{
    UiEffectAnimation* first = NewAnimation();
    UiEffectAnimation* second = NewAnimation();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const UiEffectAnimationVtbl* vtbl = first->vtbl;
    ASSERT_NE(vtbl, nullptr);
    EXPECT_NE(vtbl->AppendAnimation, nullptr);
    EXPECT_NE(vtbl->Reserved, nullptr);
    EXPECT_NE(vtbl->ClearAllAnimation, nullptr);
    EXPECT_NE(vtbl->Animation, nullptr);
}

TEST_F(ExportsTest, ReleaseReturnsOneAndNullsTheVariable)
{
    UiEffectAnimation* animation = m_library.getAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(m_library.releaseAnimation(&animation), 1);
    EXPECT_EQ(animation, nullptr);
    // Nothing to release: 1 with nothing done; no variable at all: 0.
    EXPECT_EQ(m_library.releaseAnimation(&animation), 1);
    EXPECT_EQ(animation, nullptr);
    EXPECT_EQ(m_library.releaseAnimation(nullptr), 0);
}

// Releasing a running animation kills its timer and calls nothing else.
TEST_F(ExportsTest, ReleaseDuringARunKillsTheTimer)
{
    CTestHost host;
    host.m_vecPixels = MakePicture(64, 48);
    UiEffectAnimation* animation = m_library.getAnimation();
    ASSERT_NE(animation, nullptr);
    const UiEffectJob job = MakeJob(1, host.m_vecPixels, 64, 48, 2);
    ASSERT_EQ(animation->vtbl->AppendAnimation(animation, &job), 1);
    ASSERT_EQ(animation->vtbl->Animation(animation, host.Callback(), 0), 1);
    host.Tick();
    EXPECT_EQ(m_library.releaseAnimation(&animation), 1);
    EXPECT_FALSE(host.TimerArmed());
    EXPECT_EQ(host.Count(EEvent::KillTimer), 1);
    EXPECT_EQ(host.Count(EEvent::End), 0);
    const size_t events = host.m_vecEvents.size();
    host.LastTick()(host.LastContext());
    EXPECT_EQ(host.m_vecEvents.size(), events);
}

// Load, make, use, release and unload, over and over: in the sanitizer
// build LeakSanitizer reports anything a round leaves behind.
TEST_F(ExportsTest, LoadUseReleaseUnloadManyTimes)
{
    m_library.Unload();
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        CEffectLibrary library;
        ASSERT_TRUE(library.Load());
        CTestHost host;
        host.m_vecPixels = MakePicture(32, 24, static_cast<uint32_t>(round));
        UiEffectAnimation* animation = library.getAnimation();
        ASSERT_NE(animation, nullptr);
        const uint32_t effect = 2 + static_cast<uint32_t>(round) % 78;
        const UiEffectJob job = MakeJob(1, host.m_vecPixels, 32, 24, effect);
        ASSERT_EQ(animation->vtbl->AppendAnimation(animation, &job), 1);
        if (round % 2 == 0) {
            // Half the rounds release in the middle of a run, half after
            // one that ended at once.
            ASSERT_EQ(animation->vtbl->Animation(animation, host.Callback(), 0), 1);
            host.Tick();
        } else {
            host.m_bRefuseTimer = true;
            ASSERT_EQ(animation->vtbl->Animation(animation, host.Callback(), 0), 1);
            EXPECT_EQ(host.Count(EEvent::End), 1);
        }
        ASSERT_EQ(library.releaseAnimation(&animation), 1);
        EXPECT_EQ(animation, nullptr);
        EXPECT_FALSE(host.TimerArmed());
        library.Unload();
    }
    ASSERT_TRUE(m_library.Load());
}

}  // namespace
