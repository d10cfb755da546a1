// Tests of the named inter-process objects on Windows: the chainer section
// and its events between this process and the peer, the abandoned mutex, and
// names that are never taken over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

// The layout before any system header, where its names S_OK and E_FAIL are
// macros.
// clang-format off
#include "install/ChainerLayout.h"
#include "Win32TestHelpers.h"
#include "platform/SharedMemory.h"
// clang-format on

using namespace platform;
using namespace win32_test;

namespace {

std::wstring RunName(const wchar_t* base) { return UniqueObjectName(base, NextObjectSerial()); }

// This process plays the installer: it makes the section, the two events and
// the mutex, the peer opens them by name, writes its progress and signals;
// each step is answered.
TEST(SharedMemoryTest, PeerWritesProgressIntoTheSectionAndSignals)
{
    const std::wstring section = RunName(L"TestSection");
    const std::wstring event = RunName(L"TestEvent");
    const std::wstring answer = event + ChainerSample::kAnswerEventSuffix;
    const std::wstring mutexName = event + ChainerSample::kMutexSuffix;
    CSharedMemory memory;
    CNamedEvent setupEvent, answerEvent;
    CSharedMutex mutex;
    ASSERT_TRUE(memory.Create(section, ChainerSample::kSectionSize));
    ASSERT_TRUE(setupEvent.Create(event));
    ASSERT_TRUE(answerEvent.Create(answer));
    ASSERT_TRUE(mutex.Create(mutexName));
    EXPECT_EQ(memory.GetSize(), ChainerSample::kSectionSize);
    // A new section starts zeroed.
    EXPECT_TRUE(
        std::all_of(memory.GetView(), memory.GetView() + memory.GetSize(), [](uint8_t b) { return b == 0; }));

    CProcess peer;
    ASSERT_TRUE(StartPeer(peer, {L"chainer", section, event, answer, mutexName}));
    std::vector<int> seen;
    for (int step = 0; step < 3; ++step) {
        ASSERT_EQ(setupEvent.Wait(30000), CNamedEvent::WAIT_SIGNALED) << "step " << step;
        ASSERT_TRUE(mutex.Lock());
        seen.push_back(memory.GetView()[ChainerSample::kOffDownloadProgress]);
        const bool finished = memory.GetView()[ChainerSample::kOffDownloadFinished] != 0;
        mutex.Unlock();
        EXPECT_EQ(finished, step == 2);
        ASSERT_TRUE(answerEvent.Set());
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 128, 255}));
    ASSERT_TRUE(peer.Wait(30000));
    EXPECT_EQ(peer.GetExitCode(), 0);
    int32_t result = -1;
    std::memcpy(&result, memory.GetView() + ChainerSample::kOffDownloadResult, sizeof(result));
    EXPECT_EQ(result, 0);
}

TEST(SharedMemoryTest, AutoResetEventReleasesOneWaitPerSet)
{
    const std::wstring name = RunName(L"TestAutoEvent");
    CNamedEvent owner, opened;
    ASSERT_TRUE(owner.Create(name));
    ASSERT_TRUE(opened.Open(name));
    EXPECT_EQ(opened.Wait(0), CNamedEvent::WAIT_TIMEOUT);
    // Set twice before a wait: still one wake-up.
    ASSERT_TRUE(owner.Set());
    ASSERT_TRUE(owner.Set());
    EXPECT_EQ(opened.Wait(1000), CNamedEvent::WAIT_SIGNALED);
    EXPECT_EQ(opened.Wait(0), CNamedEvent::WAIT_TIMEOUT);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(owner.Wait(200), CNamedEvent::WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
    CNamedEvent closed;
    EXPECT_EQ(closed.Wait(0), CNamedEvent::WAIT_FAILED);
    EXPECT_FALSE(closed.Set());
}

// The peer takes the mutex and ends without releasing it: the next Lock
// still succeeds.
TEST(SharedMemoryTest, MutexOfADeadHolderCountsAsTaken)
{
    CTempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring name = RunName(L"TestMutex");
    CSharedMutex mutex;
    ASSERT_TRUE(mutex.Create(name));
    CProcess peer;
    ASSERT_TRUE(StartPeer(peer, {L"mutexdie", name, dir.File(L"peer.out")}));
    ASSERT_TRUE(peer.Wait(30000));
    EXPECT_EQ(peer.GetExitCode(), 0);
    EXPECT_EQ(ReadBytes(dir.File(L"peer.out")), "locked");
    EXPECT_TRUE(mutex.Lock());
    mutex.Unlock();
}

// A name that exists already, whatever kind of object holds it, is neither
// used nor changed by Create; Open finds only what exists.
TEST(SharedMemoryTest, CreateNeverTakesOverAnExistingName)
{
    const std::wstring name = RunName(L"TestTaken");
    {
        CSharedMemory foreign;
        ASSERT_TRUE(foreign.Create(name, 128));
        std::memset(foreign.GetView(), 0x3C, 128);
        CSharedMemory second;
        CNamedEvent event;
        CSharedMutex mutex;
        EXPECT_FALSE(second.Create(name, 128));
        EXPECT_FALSE(event.Create(name));
        EXPECT_FALSE(mutex.Create(name));
        EXPECT_FALSE(mutex.IsValid());
        CSharedMemory again;
        ASSERT_TRUE(again.Open(name));
        // Windows keeps the size the section was made with; wine keeps whole pages.
        EXPECT_TRUE(again.GetSize() == 128u || (IsWine() && again.GetSize() == 4096u)) << again.GetSize();
        EXPECT_TRUE(std::all_of(again.GetView(), again.GetView() + 128, [](uint8_t b) { return b == 0x3C; }));
    }
    {
        CNamedEvent foreign;
        ASSERT_TRUE(foreign.Create(name));
        ASSERT_TRUE(foreign.Set());
        CNamedEvent second;
        CSharedMemory memory;
        EXPECT_FALSE(second.Create(name));
        EXPECT_FALSE(memory.Create(name, 64));
        CNamedEvent again;
        ASSERT_TRUE(again.Open(name));
        EXPECT_EQ(again.Wait(0), CNamedEvent::WAIT_SIGNALED);  // still set by its owner
    }
    // With every holder gone the name is free again.
    CSharedMemory probe;
    EXPECT_FALSE(probe.Open(name));
    CNamedEvent event;
    EXPECT_FALSE(event.Open(name));
    CSharedMutex mutex;
    EXPECT_FALSE(mutex.Open(name));
    EXPECT_TRUE(probe.Create(name, 64));
    CSharedMemory empty;
    EXPECT_FALSE(empty.Create(L"", 64));
    EXPECT_FALSE(empty.Open(L""));
    EXPECT_FALSE(empty.Create(RunName(L"TestEmpty"), 0));
}

// Names are unique to each runner: user, process and a counter.
TEST(SharedMemoryTest, TwoRunnersGetDifferentNames)
{
    CTempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const uint32_t first = NextObjectSerial();
    const uint32_t second = NextObjectSerial();
    EXPECT_NE(first, second);
    const std::wstring name = UniqueObjectName(L"TheSectionName", first);
    EXPECT_EQ(name.rfind(L"TheSectionName_", 0), 0u);
    EXPECT_NE(name.find(L"_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(first)),
              std::wstring::npos);
    EXPECT_NE(UniqueObjectName(L"TheSectionName", second), name);
    // The system name is in this session's namespace, with no further level.
    EXPECT_EQ(SystemObjectName(L"TheSectionName"), "Local\\TheSectionName");
    EXPECT_EQ(SystemObjectName(L"a\\b/c"), "Local\\a_b_c");
    // Another runner's name for the same base differs: its process is another.
    CProcess peer;
    ASSERT_TRUE(StartPeer(peer, {L"objname", L"TheSectionName", dir.File(L"name.out")}));
    ASSERT_TRUE(peer.Wait(30000));
    EXPECT_EQ(peer.GetExitCode(), 0);
    const std::string theirs = ReadBytes(dir.File(L"name.out"));
    const std::string mine = platform::detail::ToNative(name);
    EXPECT_EQ(theirs.rfind("TheSectionName_", 0), 0u) << theirs;
    // The user part is the same, the process part is not.
    EXPECT_EQ(theirs.substr(0, theirs.find('_', 15)), mine.substr(0, mine.find('_', 15)));
    EXPECT_NE(theirs.find("_" + std::to_string(peer.GetPid()) + "_"), std::string::npos) << theirs;
    EXPECT_NE(theirs.substr(0, theirs.rfind('_')), mine.substr(0, mine.rfind('_')));
}

}  // namespace
