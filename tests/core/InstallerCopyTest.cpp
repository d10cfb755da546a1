// Two copies of the installer's start in two processes: the second finds the
// first one's name, ends at once and says nothing; it learns when the first
// one only waits for its setup; the name is free again once the first is gone.
#include <gtest/gtest.h>

#include <string>

#include "BuildSettings.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

const std::string kName = "TarnwickCopyTest";
const std::string kExeFolder = std::string(TARNWICK_BINARY_DIR) + "/src/";
constexpr int kSecondCopy = 10;
constexpr int kSecondCopyWhileFinishing = 11;

class InstallerCopies : public ::testing::Test {
protected:
    // The lock's folder on POSIX; Windows names the mapping per session.
    CTempDir m_runtime;
    CScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime.Path().c_str()};
    CTempDir m_tmp;

    // Starts a first copy and waits until it holds the name.
    bool StartFirst(CChildProcess& first, const std::string& mode)
    {
        const std::string report = m_tmp.File("first-" + mode);
        if (!first.Start({INSTALLER_COPY, kName, kExeFolder, report, mode}, m_tmp.File("first.log")))
            return false;
        return WaitUntil([&] { return ReadFileBytes(report) == "holding"; }, 60000);
    }
    // Runs a copy to its end; its status, and what it wrote anywhere.
    int RunCopy(const std::string& label, const std::string& mode, std::string& output)
    {
        const std::string log = m_tmp.File(label + ".log");
        const int status = CChildProcess::Run({INSTALLER_COPY, kName, kExeFolder, m_tmp.File(label), mode}, log, 60000);
        output = ReadFileBytes(log) + ReadFileBytes(m_tmp.File(label));
        return status;
    }
};

// The second copy's status tells what it saw: a first copy that runs, or
// one that only waits for its setup.
TEST_F(InstallerCopies, ASecondCopyEndsSilentlyWhileTheFirstRuns)
{
    const struct {
        const char* firstMode;
        int secondStatus;
    } cases[] = {{"hold", kSecondCopy}, {"finishing", kSecondCopyWhileFinishing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstMode);
        CChildProcess first;
        ASSERT_TRUE(StartFirst(first, c.firstMode)) << ReadFileBytes(m_tmp.File("first.log"));
        std::string output;
        EXPECT_EQ(c.secondStatus, RunCopy(std::string("second-") + c.firstMode, "hold", output));
        EXPECT_EQ("", output);
        ASSERT_TRUE(first.Kill());
        first.Wait(30000);
    }
}

// The name goes with the first copy, however it ends.
TEST_F(InstallerCopies, TheNameIsFreeOnceTheFirstCopyIsGone)
{
    CChildProcess first;
    ASSERT_TRUE(StartFirst(first, "hold")) << ReadFileBytes(m_tmp.File("first.log"));
    ASSERT_TRUE(first.Kill());
    first.Wait(30000);
    std::string output;
    EXPECT_EQ(0, RunCopy("next", "once", output));
    EXPECT_EQ("holding", output);
}

}  // namespace
