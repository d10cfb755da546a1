// Checks of the child-process and environment fixtures against a peer
// program: arguments arrive unchanged whatever they hold, the environment a
// scope sets is inherited and put back after it, and a child that overstays
// its wait is ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

const char kValueName[] = "TARNWICK_SUPPORT_PEER_VALUE";

TEST(ChildProcessTest, ArgumentsEnvironmentAndStatusReachTheChild)
{
    // What command-line quoting must carry through: blanks, quotes, backslashes
    // before and away from quotes, nothing at all.
    const std::vector<std::string> vecArguments = {
        "plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\\"mixed", "tab\there", "a\\b c",
    };
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string strOutput = dir.File("peer out.txt");
    std::string strExpected;
    {
        CScopedEnv value(kValueName, "set for the child");
        std::vector<std::string> vecArgv = {SUPPORT_PEER, "echo", "7"};
        vecArgv.insert(vecArgv.end(), vecArguments.begin(), vecArguments.end());
        CChildProcess child;
        ASSERT_TRUE(child.Start(vecArgv, strOutput));
        EXPECT_GT(child.Pid(), 0);
        EXPECT_EQ(child.Wait(30000), 7);
        EXPECT_FALSE(child.IsRunning());
        for (const std::string& strArgument : vecArguments) strExpected += "[" + strArgument + "]";
        EXPECT_EQ(ReadFileBytes(strOutput), strExpected + "value=set for the child;");
    }
    EXPECT_FALSE(GetTestEnv(kValueName).has_value());
    // Output is appended, and a run without the variable sees none.
    EXPECT_EQ(CChildProcess::Run({SUPPORT_PEER, "echo", "0"}, strOutput, 30000), 0);
    EXPECT_EQ(ReadFileBytes(strOutput), strExpected + "value=set for the child;value=(none);");
}

TEST(ChildProcessTest, WaitGivesUpAndKillEndsTheChild)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start({SUPPORT_PEER, "sleep", "60000"}));
    EXPECT_EQ(child.Wait(200), -1);
    EXPECT_TRUE(child.IsRunning());
    EXPECT_TRUE(child.Kill());
    EXPECT_EQ(child.Wait(30000), 128 + 9);
    EXPECT_FALSE(child.Kill());
    // A program that does not end within Run's limit is ended, not waited for.
    EXPECT_EQ(CChildProcess::Run({SUPPORT_PEER, "sleep", "60000"}, "", 300), -1);
    EXPECT_EQ(CChildProcess::Run({"/no/such/program"}, "", 30000), -1);
}

TEST(ScopedEnvTest, ListPutsBackEveryValueLastSetFirst)
{
    CScopedEnv outer(kValueName, "outer");
    {
        CScopedEnvList list;
        list.Set(kValueName, "first");
        list.Set(kValueName, std::string("second"));
        EXPECT_EQ(GetTestEnv(kValueName).value_or("(none)"), "second");
        // The C library's copy changes too (a separate one on Windows).
        ASSERT_NE(std::getenv(kValueName), nullptr);
        EXPECT_STREQ(std::getenv(kValueName), "second");
        list.Set(kValueName, nullptr);
        EXPECT_FALSE(GetTestEnv(kValueName).has_value());
        EXPECT_EQ(std::getenv(kValueName), nullptr);
    }
    EXPECT_EQ(GetTestEnv(kValueName).value_or("(none)"), "outer");
    EXPECT_STREQ(std::getenv(kValueName), "outer");
}

}  // namespace
