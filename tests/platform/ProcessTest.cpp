// Process layer: spawning without a shell, and ending the user's own
// processes of a name. The command-line rules are in CommandLineTest.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/Process.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

using Args = std::vector<std::wstring>;

TEST(Process, StartsWithoutShellInWorkingFolderAndReportsExitCode)
{
    CTempDir dir;
    const std::string folder = dir.Path();
    ASSERT_TRUE(WriteFileBytes(folder + "/marker", "x"));
    // "test -f marker" finds the file only when the working folder is set.
    struct {
        Args argv;
        int exitCode;
    } const cases[] = {
        {{L"/usr/bin/test", L"-f", L"marker"}, 0},
        {{L"/usr/bin/test", L"-f", L"missing"}, 1},
        // a shell would expand this; without one it is one literal file name
        {{L"/usr/bin/test", L"-f", L"$(echo marker)"}, 1},
    };
    for (const auto& c : cases) {
        platform::CProcess process;
        ASSERT_TRUE(process.Start(c.argv, std::wstring(folder.begin(), folder.end())));
        EXPECT_TRUE(process.Wait(10000));
        EXPECT_EQ(process.GetExitCode(), c.exitCode);
    }
    platform::CProcess missing;
    EXPECT_FALSE(missing.Start({L"/nonexistent/program"}));
    EXPECT_NE(missing.GetStartError(), 0);
}

// The executable a process runs, as /proc shows it.
std::string ExeOf(pid_t pid)
{
    char buf[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof(buf));
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST(Process, KillProcessByNameAsksEveryOwnCopyAndKillsOnlyThoseThatStay)
{
    // Copies of harmless programs under the product's process name; the name
    // is matched without regard to case. One copy is a shell that ignores
    // the polite request.
    CTempDir dir;
    const std::string sleeper = dir.File("Vantrel Reclaimix .exe");
    ASSERT_TRUE(WriteFileBytes(sleeper, ReadFileBytes("/bin/sleep")));
    ASSERT_EQ(chmod(sleeper.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("stubborn").c_str(), 0755), 0);
    const std::string stubborn = dir.File("stubborn") + "/VANTREL RECLAIMIX .EXE";
    ASSERT_TRUE(WriteFileBytes(stubborn, ReadFileBytes("/bin/sh")));
    ASSERT_EQ(chmod(stubborn.c_str(), 0755), 0);
    CChildProcess first, second, deaf;
    ASSERT_TRUE(first.Start({sleeper, "30"}));
    ASSERT_TRUE(second.Start({sleeper, "30"}));
    const std::string deafReady = dir.File("deaf-ready");
    ASSERT_TRUE(
        deaf.Start({stubborn, "-c", "trap '' TERM; : >'" + deafReady + "'; while :; do sleep 1; done"}));
    // Wait until each has replaced the spawner's image with its copy, and the
    // shell has set its trap.
    ASSERT_TRUE(WaitUntil([&] {
        return ExeOf(first.Pid()) == sleeper && ExeOf(second.Pid()) == sleeper &&
               ExeOf(deaf.Pid()) == stubborn && PathExists(deafReady);
    }));

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::KillProcessByName(L"vantrel RECLAIMIX .EXE"));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(first.Wait(10000), 128 + SIGTERM);
    EXPECT_EQ(second.Wait(10000), 128 + SIGTERM);
    EXPECT_EQ(deaf.Wait(10000), 128 + SIGKILL);
    EXPECT_FALSE(platform::KillProcessByName(L"no such program name.exe"));
}

TEST(Process, KillProcessByNameLeavesOtherUsersAlone)
{
    if (geteuid() != 0) GTEST_SKIP() << "starting another user's process needs root";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    CTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string exe = dir.File("Vantrel Reclaimix .exe");
    ASSERT_TRUE(WriteFileBytes(exe, ReadFileBytes("/bin/sleep")));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    // setpriv replaces itself with the copy, running as "nobody".
    CChildProcess other;
    ASSERT_TRUE(
        other.Start({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", exe, "30"}));
    ASSERT_TRUE(WaitUntil([&] { return ExeOf(other.Pid()) == exe; }));

    EXPECT_FALSE(platform::KillProcessByName(L"Vantrel Reclaimix .exe"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(other.IsRunning());
}

TEST(Process, MakeExecutableAddsExecuteBits)
{
    CTempDir dir;
    const std::string path = dir.File("file");
    ASSERT_TRUE(WriteFileBytes(path, "data"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::MakeExecutable(fd));
    close(fd);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
}

}  // namespace
