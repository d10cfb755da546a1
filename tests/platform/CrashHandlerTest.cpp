// Tests of the crash handler: a child program that installs it and crashes.
#include "platform/CrashHandler.h"

#include "platform/TestHelpers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

using namespace platform;
using namespace platform_test;

namespace {

struct CrashCase {
    const char* kind;
    const char* signalLine;
};

TEST(CrashHandlerTest, DumpWrittenSilentlyAndOverwrittenEachCrash)
{
    CTempDir dir("tarnwick-crash");
    ASSERT_FALSE(dir.Path().empty());
    const std::string dump = dir.File("Brevimo_dmp.dmp");
    const CrashCase cases[] = {
        {"segv", "Signal: 11 (SIGSEGV)\nAddress: 0x0\n"},
        {"abort", "Signal: 6 (SIGABRT)\n"},
        {"fpe", "Signal: 8 (SIGFPE)\n"},
        {"overflow", "Signal: 11 (SIGSEGV)\n"},
        {"segv", "Signal: 11 (SIGSEGV)\n"},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string output = dir.File(std::string("out-") + c.kind);
        CChildProcess child;
        ASSERT_TRUE(child.Start({PeerPath(), "crash", dump, c.kind}, output));
        // _exit(1): no signal status, so no "Segmentation fault" from a shell.
        EXPECT_EQ(child.Wait(60000), 1);
        EXPECT_EQ(ReadFile(output), "");

        const std::string text = ReadFile(dump);
        EXPECT_EQ(text.rfind(c.signalLine, 0), 0u) << text;
        // Each crash starts the file afresh: one header only.
        EXPECT_EQ(text.find("Signal:", 1), std::string::npos);
        const std::regex frame("  #[0-9]+ 0x[0-9a-f]+\n");
        const auto frames = std::distance(std::sregex_iterator(text.begin(), text.end(), frame),
                                          std::sregex_iterator());
        EXPECT_GE(frames, 2) << text;
        EXPECT_NE(text.find("Symbols:\n"), std::string::npos);
        EXPECT_NE(text.find("platform_peer"), std::string::npos) << text;
    }
}

TEST(CrashHandlerTest, UnusablePathIsRefused)
{
    EXPECT_FALSE(InstallCrashHandler(L""));
    EXPECT_FALSE(InstallCrashHandler(std::wstring(5000, L'a')));
    EXPECT_FALSE(InstallCrashHandler(std::wstring(L"/tmp/a\0b", 8)));
}

}  // namespace
