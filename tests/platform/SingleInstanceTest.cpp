// Tests of the single-instance lock against a real second process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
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

    // The lock file of "TarnwickApp" in this user's own folder under m_dir.
    std::string LockFile() const
    {
        const std::string uid = std::to_string(geteuid());
        return m_dir.File("tarnwick-" + uid + "/TarnwickApp-" + uid + ".lock");
    }

    CTempDir m_dir{"tarnwick-lock"};
    CScopedEnv m_tmp{"TMPDIR", m_dir.Path().c_str()};
    CScopedEnv m_runtime{"XDG_RUNTIME_DIR", nullptr};
};

TEST_F(SingleInstanceTest, HeldByChildUntilItIsKilled)
{
    CChildProcess child;
    const std::string output = m_dir.File("child.out");
    ASSERT_TRUE(child.Start({PeerPath(), "lock", "TarnwickApp"}, output));
    ASSERT_EQ(WaitForLine(output), "locked\n");
    struct stat st;
    EXPECT_EQ(stat(LockFile().c_str(), &st), 0);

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

// The lock is one per user wherever the copies were started from: one copy
// with $XDG_RUNTIME_DIR and one without, either way round, meet at the same
// lock.
TEST_F(SingleInstanceTest, OneLockWithAndWithoutTheRuntimeFolder)
{
    const std::string runtime = m_dir.File("run");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    for (const bool bChildHasRuntime : {true, false}) {
        SCOPED_TRACE(bChildHasRuntime ? "holder with XDG_RUNTIME_DIR" : "holder without XDG_RUNTIME_DIR");
        CChildProcess child;
        const std::string output = m_dir.File(bChildHasRuntime ? "with.out" : "without.out");
        {
            CScopedEnv xdg("XDG_RUNTIME_DIR", bChildHasRuntime ? runtime.c_str() : nullptr);
            ASSERT_TRUE(child.Start({PeerPath(), "lock", "TarnwickApp"}, output));
        }
        ASSERT_EQ(WaitForLine(output), "locked\n");
        {
            CScopedEnv xdg("XDG_RUNTIME_DIR", bChildHasRuntime ? nullptr : runtime.c_str());
            CSingleInstanceLock second;
            EXPECT_TRUE(second.IsHeldElsewhere(L"TarnwickApp"));
            EXPECT_FALSE(second.Holds());
        }
        ASSERT_TRUE(child.Signal(SIGKILL));
        EXPECT_EQ(child.Wait(10000), 128 + SIGKILL);
    }
    // Nothing was put into the runtime folder.
    EXPECT_EQ(rmdir(runtime.c_str()), 0);
}

// Things planted under the lock file's name neither stop this copy (as a
// held lock would) nor stall it; a link is not followed.
TEST_F(SingleInstanceTest, PlantedEntriesUnderTheLockNameAreReplaced)
{
    const std::string outside = m_dir.File("outside.txt");
    struct Plant {
        const char* what;
        std::function<bool(const std::string&)> make;
    };
    const Plant plants[] = {
        {"FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
        {"link", [&](const std::string& path) { return symlink(outside.c_str(), path.c_str()) == 0; }},
        {"read-only file",
         [](const std::string& path) { return WriteFileBytes(path, "") && chmod(path.c_str(), 0400) == 0; }},
    };
    {
        CSingleInstanceLock first;  // makes the folder
        ASSERT_FALSE(first.IsHeldElsewhere(L"TarnwickApp"));
    }
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        ASSERT_TRUE(WriteFileBytes(outside, "keep"));
        ASSERT_EQ(unlink(LockFile().c_str()), 0);
        ASSERT_TRUE(plant.make(LockFile()));
        CSingleInstanceLock lock;
        EXPECT_FALSE(lock.IsHeldElsewhere(L"TarnwickApp"));
        EXPECT_TRUE(lock.Holds());
        EXPECT_TRUE(lock.SetNote("finishing"));
        struct stat st;
        ASSERT_EQ(lstat(LockFile().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFileBytes(outside), "keep");
        CSingleInstanceLock second;
        EXPECT_TRUE(second.IsHeldElsewhere(L"TarnwickApp"));
    }
}

// Another user's lock file, or another user's folder under our folder's
// name, held locked by that user: not honoured (the copy runs and takes a
// lock of its own), and every later copy of ours meets that lock. Only root
// can make files of another user.
TEST_F(SingleInstanceTest, AnotherUsersLockIsNotHonoured)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files of another user";
    }
    constexpr uid_t kOther = 54321;
    const std::string uid = std::to_string(geteuid());
    const std::string ownFolder = m_dir.File("tarnwick-" + uid);
    CScopedEnv home("HOME", m_dir.File("home").c_str());
    ASSERT_EQ(mkdir(m_dir.File("home").c_str(), 0700), 0);
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 01777), 0);  // a shared temp folder

    struct Foreign {
        const char* what;
        bool bFolder;  // else: only the lock file in our folder is foreign
        std::string expectedLock;
    };
    const Foreign cases[] = {
        {"foreign lock file in our folder", false, LockFile()},
        {"foreign folder under our folder's name", true,
         m_dir.File("home/.cache/tarnwick-" + uid + "/TarnwickApp-" + uid + ".lock")},
    };
    for (const Foreign& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mkdir(ownFolder.c_str(), 0700), 0);
        ASSERT_TRUE(WriteFileBytes(LockFile(), ""));
        ASSERT_EQ(chown(LockFile().c_str(), kOther, kOther), 0);
        if (c.bFolder) {
            ASSERT_EQ(chown(ownFolder.c_str(), kOther, kOther), 0);
        }
        // The other user holds the foreign file locked.
        const int foreignFd = open(LockFile().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(foreignFd, 0);
        ASSERT_EQ(flock(foreignFd, LOCK_EX | LOCK_NB), 0);

        {
            CSingleInstanceLock lock;
            EXPECT_FALSE(lock.IsHeldElsewhere(L"TarnwickApp"));
            EXPECT_TRUE(lock.Holds());
            struct stat st;
            ASSERT_EQ(lstat(c.expectedLock.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // A second copy of ours, also one started from a child process,
            // sees the lock of the first.
            CSingleInstanceLock second;
            EXPECT_TRUE(second.IsHeldElsewhere(L"TarnwickApp"));
            CChildProcess probe;
            const std::string output = m_dir.File(c.bFolder ? "probe-folder.out" : "probe-file.out");
            ASSERT_TRUE(probe.Start({PeerPath(), "lock", "TarnwickApp"}, output));
            EXPECT_EQ(probe.Wait(10000), 3);
            EXPECT_EQ(ReadFileBytes(output), "held\n");
        }
        close(foreignFd);
        ASSERT_EQ(system(("rm -rf '" + ownFolder + "'").c_str()), 0);
    }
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
