// Tests of the child reaper: a child its owner let go of while it ran is
// reaped once it ends, an ended child is reaped by its owner, and waits of
// other owners keep their children.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildReaper.h"
#include "platform/Process.h"
#include "platform/TestHelpers.h"

using platform::CChildReaper;
using platform::CProcess;

namespace {

// The state letter in /proc/<pid>/stat ('S', 'Z', ...); 0 when there is no
// such process (it has been reaped).
char ProcessState(pid_t pid)
{
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

bool WaitForState(pid_t pid, char state, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ProcessState(pid) != state) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ChildReaperTest, ChildsLetGoOfWhileRunningAreReapedWhenTheyEnd)
{
    std::vector<pid_t> pids;
    for (const wchar_t* seconds : {L"0.3", L"0.8", L"1.5"}) {
        CProcess process;
        ASSERT_TRUE(process.Start({L"/bin/sleep", seconds}));
        pids.push_back(process.GetPid());
    }  // each owner is gone while its child still runs
    EXPECT_GE(CChildReaper::Instance().GetPendingCount(), 1u);
    for (pid_t pid : pids) {
        SCOPED_TRACE(pid);
        EXPECT_TRUE(WaitForState(pid, 0, std::chrono::seconds(15))) << "state " << ProcessState(pid);
    }
    EXPECT_EQ(CChildReaper::Instance().GetPendingCount(), 0u);
}

TEST(ChildReaperTest, ChildThatHasEndedIsReapedByItsOwner)
{
    const size_t pending = CChildReaper::Instance().GetPendingCount();
    pid_t pid = -1;
    {
        CProcess process;
        ASSERT_TRUE(process.Start({L"/bin/true"}));
        pid = process.GetPid();
        ASSERT_TRUE(WaitForState(pid, 'Z', std::chrono::seconds(10)));
    }
    EXPECT_EQ(ProcessState(pid), 0);
    EXPECT_EQ(CChildReaper::Instance().GetPendingCount(), pending);
}

TEST(ChildReaperTest, OwnersThatWaitKeepTheirChildsExitCode)
{
    // While the reaper watches a child, children waited for by their owners
    // still end with their own status: the reaper waits for no other child.
    {
        CProcess lingering;
        ASSERT_TRUE(lingering.Start({L"/bin/sleep", L"2"}));
    }
    for (int i = 0; i < 5; ++i) {
        CProcess process;
        ASSERT_TRUE(process.Start({L"/usr/bin/test", L"-e", L"/no/such/path"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // ended before the wait
        EXPECT_TRUE(process.Wait(10000));
        EXPECT_EQ(process.GetExitCode(), 1);
    }
}

}  // namespace
