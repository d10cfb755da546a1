// Tests of the single-instance lock against a real second process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/SingleInstance.h"
#include "platform/TestHelpers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

using namespace platform;
using namespace platform_test;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.Path().empty()); }

    // Waits until the child has printed a line; returns it.
    std::string WaitForLine(const std::string& file)
    {
        std::string text;
        const bool done = WaitUntil([&] {
            text = ReadFileBytes(file);
            return text.find('\n') != std::string::npos;
        });
        return done ? text : std::string();
    }

    CTempDir m_dir{"tarnwick-lock"};
    CScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_dir.Path().c_str()};
};

TEST_F(SingleInstanceTest, HeldByChildUntilItIsKilled)
{
    CChildProcess child;
    const std::string output = m_dir.File("child.out");
    ASSERT_TRUE(child.Start({PeerPath(), "lock", "TarnwickApp"}, output));
    ASSERT_EQ(WaitForLine(output), "locked\n");
    struct stat st;
    EXPECT_EQ(stat(m_dir.File("TarnwickApp.lock").c_str(), &st), 0);

    {
        CSingleInstanceLock second;
        EXPECT_TRUE(second.IsHeldElsewhere(L"TarnwickApp"));
        EXPECT_FALSE(second.Holds());
        // Another name is free.
        CSingleInstanceLock other;
        EXPECT_FALSE(other.IsHeldElsewhere(L"OtherApp"));
        EXPECT_TRUE(other.Holds());
    }

    ASSERT_TRUE(child.Signal(SIGKILL));
    EXPECT_EQ(child.Wait(10000), 128 + SIGKILL);
    // The lock file is left behind, but the kernel dropped the lock.
    CSingleInstanceLock after;
    EXPECT_FALSE(after.IsHeldElsewhere(L"TarnwickApp"));
    EXPECT_TRUE(after.Holds());
    EXPECT_FALSE(after.IsHeldElsewhere(L"TarnwickApp"));  // asking again: still ours
}

TEST_F(SingleInstanceTest, ReleasedByDestructorAndNotInheritedBySpawnedPrograms)
{
    CChildProcess sleeper;
    {
        CSingleInstanceLock lock;
        ASSERT_FALSE(lock.IsHeldElsewhere(L"TarnwickApp"));
        ASSERT_TRUE(lock.Holds());
        // A program started while the lock is held must not keep it.
        ASSERT_TRUE(sleeper.Start({"sleep", "30"}));
        CChildProcess probe;
        ASSERT_TRUE(probe.Start({PeerPath(), "lock", "TarnwickApp"}, m_dir.File("probe1.out")));
        EXPECT_EQ(probe.Wait(10000), 3);
        EXPECT_EQ(ReadFileBytes(m_dir.File("probe1.out")), "held\n");
    }
    CChildProcess probe;
    const std::string output = m_dir.File("probe2.out");
    ASSERT_TRUE(probe.Start({PeerPath(), "lock", "TarnwickApp"}, output));
    EXPECT_EQ(WaitForLine(output), "locked\n");
    EXPECT_TRUE(sleeper.IsRunning());
}

TEST_F(SingleInstanceTest, UnusableNamesRunWithoutTheLock)
{
    for (const std::wstring& name :
         {std::wstring(), std::wstring(L"a/b"), std::wstring(L"../x"), std::wstring(L"a\0b", 3)}) {
        CSingleInstanceLock lock;
        EXPECT_FALSE(lock.IsHeldElsewhere(name));
        EXPECT_FALSE(lock.Holds());
    }
}

TEST(SingleInstanceFolderTest, FallsBackToTempFolder)
{
    CTempDir temp("tarnwick-lock-tmp");
    CScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    CScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    CSingleInstanceLock lock;
    EXPECT_FALSE(lock.IsHeldElsewhere(L"TarnwickApp"));
    EXPECT_TRUE(lock.Holds());
    struct stat st;
    EXPECT_EQ(stat(temp.File("TarnwickApp.lock").c_str(), &st), 0);
}

}  // namespace

namespace {

// The holder's note reaches later copies; a new holder starts without the
// note of one that went away.
TEST_F(SingleInstanceTest, LaterCopiesReadTheHoldersNoteUntilTheLockChangesHands)
{
    std::string note = "unread";
    {
        CSingleInstanceLock holder;
        ASSERT_FALSE(holder.IsHeldElsewhere(L"TarnwickApp"));
        ASSERT_TRUE(holder.Holds());
        CSingleInstanceLock later;
        EXPECT_TRUE(later.IsHeldElsewhere(L"TarnwickApp", &note));
        EXPECT_EQ(note, "");

        EXPECT_TRUE(holder.SetNote("finishing"));
        EXPECT_TRUE(later.IsHeldElsewhere(L"TarnwickApp", &note));
        EXPECT_EQ(note, "finishing");
        // A shorter note replaces the whole of the longer one.
        EXPECT_TRUE(holder.SetNote("ok"));
        EXPECT_TRUE(later.IsHeldElsewhere(L"TarnwickApp", &note));
        EXPECT_EQ(note, "ok");
        // Only the holder writes, and only a short word.
        EXPECT_FALSE(later.SetNote("finishing"));
        EXPECT_FALSE(holder.SetNote(std::string(CSingleInstanceLock::kMaxNote + 1, 'x')));
    }
    CSingleInstanceLock next;
    ASSERT_FALSE(next.IsHeldElsewhere(L"TarnwickApp"));
    CSingleInstanceLock after;
    EXPECT_TRUE(after.IsHeldElsewhere(L"TarnwickApp", &note));
    EXPECT_EQ(note, "");
}

}  // namespace
