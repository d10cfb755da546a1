// Checks of the Linux side of the Windows fixtures: path names across wine,
// shell quoting that lets no word be read as syntax, exit statuses and
// output of commands, and a background program that is found and ended.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/win32/LinuxCommand.h"
#include "support/win32/LinuxPath.h"

namespace {

TEST(LinuxPathTest, DriveZIsTheLinuxRoot)
{
    EXPECT_EQ(ToLinuxPath("Z:\\tmp\\a b\\c.txt"), "/tmp/a b/c.txt");
    EXPECT_EQ(ToLinuxPath("z:/tmp/x/../y"), "/tmp/y");
    EXPECT_EQ(FromLinuxPath("/tmp/a b/c.txt"), "Z:\\tmp\\a b\\c.txt");
    EXPECT_EQ(FromLinuxPath("relative/x"), "");
    // Another drive is a folder of the wine prefix: the name leads to the same file.
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_TRUE(WriteFileBytes(dir.File("seen.txt"), "both sides"));
    const std::string strLinux = ToLinuxPath(dir.File("seen.txt"));
    ASSERT_FALSE(strLinux.empty()) << dir.Path();
    std::string strOutput;
    EXPECT_EQ(RunLinuxCommand("cat " + LinuxShellQuote(strLinux), 30000, &strOutput), 0);
    EXPECT_EQ(strOutput, "both sides");
}

TEST(LinuxCommandTest, StatusOutputAndQuotedWords)
{
    std::string strOutput;
    EXPECT_EQ(RunLinuxCommand("echo out; echo err >&2; exit 7", 30000, &strOutput), 7);
    EXPECT_EQ(strOutput, "out\nerr\n");
    // Words that are shell syntax unquoted arrive as they are.
    const std::vector<std::string> vecWords = {"it's", "$HOME", "a b", "\"q\"", "back\\slash", "; exit 3", "`id`"};
    std::vector<std::string> vecCommand = {"printf", "[%s]"};
    vecCommand.insert(vecCommand.end(), vecWords.begin(), vecWords.end());
    EXPECT_EQ(RunLinuxCommand(LinuxShellWords(vecCommand), 30000, &strOutput), 0);
    std::string strExpected;
    for (const std::string& strWord : vecWords) strExpected += "[" + strWord + "]";
    EXPECT_EQ(strOutput, strExpected);
    // An exit inside the command still leaves its status.
    EXPECT_EQ(RunLinuxCommand("exit 4"), 4);
}

TEST(LinuxCommandTest, DaemonRunsUntilStopped)
{
    CTempDir dir("tarnwick-daemon", FromLinuxPath("/tmp"));
    ASSERT_FALSE(dir.Path().empty());
    CLinuxDaemon daemon;
    ASSERT_TRUE(daemon.Start({"sh", "-c", "echo started; exec sleep 60"}, ToLinuxPath(dir.File("out.log"))));
    EXPECT_GT(daemon.Pid(), 0);
    EXPECT_TRUE(daemon.IsRunning());
    const std::string strProcess = "/proc/" + std::to_string(daemon.Pid());
    EXPECT_EQ(RunLinuxCommand("test -d " + strProcess), 0);
    daemon.Stop();
    EXPECT_FALSE(daemon.IsRunning());
    EXPECT_NE(RunLinuxCommand("grep -q '^[0-9]* (sleep) [^Z]' " + strProcess + "/stat"), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("out.log")), "started\n");
}

}  // namespace
