// Tests of link opening, program start and the default restart. Stand-ins for
// xdg-open and systemctl sit in a PATH that holds nothing else, so the real
// programs are never reached.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Shell.h"
#include "platform/TestHelpers.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

using namespace platform;
using namespace platform_test;

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        for (const char* name : {"xdg-open", "systemctl"}) {
            ASSERT_EQ(symlink(PeerPath().c_str(), m_dir.File(name).c_str()), 0);
            ASSERT_EQ(access(m_dir.File(name).c_str(), X_OK), 0);
        }
    }

    // What the stand-in recorded, once it has written `lines` lines.
    std::string WaitForRecord(size_t lines)
    {
        std::string text;
        WaitUntil([&] {
            text = ReadFileBytes(m_record);
            return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
        });
        return text;
    }

    CTempDir m_dir{"tarnwick-shell"};
    std::string m_record = m_dir.File("record.txt");
    CScopedEnv m_path{"PATH", m_dir.Path().c_str()};
    CScopedEnv m_recordEnv{"PEER_RECORD", m_record.c_str()};
};

TEST_F(ShellTest, OpenLinkPassesTheLinkAsOneArgument)
{
    const std::string link = "https://127.0.0.1:1/a b;$(touch x)&c=\"d\"";
    ASSERT_TRUE(OpenLink(link));
    EXPECT_EQ(WaitForRecord(1), link + "\n");
    EXPECT_FALSE(access(m_dir.File("x").c_str(), F_OK) == 0);
}

TEST_F(ShellTest, OpenLinkRefusesOptionsAndEmptyLinks)
{
    EXPECT_FALSE(OpenLink(""));
    EXPECT_FALSE(OpenLink("--help"));
    EXPECT_FALSE(OpenLink("-x"));
    EXPECT_FALSE(OpenLink(std::string("http://a\0b", 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFileBytes(m_record), "");
}

TEST_F(ShellTest, StartProgramRunsInItsWorkingFolder)
{
    const std::string work = m_dir.File("work dir");
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    const std::string program = m_dir.File("pwd-writer");
    ASSERT_EQ(symlink(PeerPath().c_str(), program.c_str()), 0);
    ASSERT_TRUE(StartProgram(Widen(program), Widen(work)));
    EXPECT_EQ(WaitForRecord(1), work + "\n");

    EXPECT_FALSE(StartProgram(Widen(m_dir.File("missing")), Widen(work)));
    EXPECT_FALSE(StartProgram(Widen(program), Widen(m_dir.File("no-such-folder"))));
    EXPECT_FALSE(StartProgram(L"", L""));
    // A bare name is a file in the current folder, not a PATH search.
    EXPECT_FALSE(StartProgram(L"xdg-open", Widen(work)));
}

// The default restarter runs "systemctl reboot" without waiting for it; here
// PATH reaches only the stand-in. (The swappable point itself is tested in
// RestartPointTest.cpp.)
TEST_F(ShellTest, DefaultRestartRunsSystemctlReboot)
{
    SetRestarter(nullptr);
    EXPECT_TRUE(RestartComputer());
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(m_record) == "reboot\n"; }, 10000));
    EXPECT_EQ(ReadFileBytes(m_record), "reboot\n");
}

}  // namespace
