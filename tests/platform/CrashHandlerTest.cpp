// Tests of the crash handler: a child program that installs it and crashes.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "platform/CrashHandler.h"
#include "platform/TestHelpers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

// Lines of the form "  #<n> 0x<hex>".
int CountFrameLines(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        const size_t hex = line.find(" 0x");
        if (line.rfind("  #", 0) != 0 || hex == std::string::npos || hex <= 3 || hex + 3 >= line.size()) {
            continue;
        }
        bool ok = true;
        for (size_t i = 3; i < hex; ++i) {
            ok = ok && std::isdigit(static_cast<unsigned char>(line[i]));
        }
        for (size_t i = hex + 3; i < line.size(); ++i) {
            ok = ok && std::isxdigit(static_cast<unsigned char>(line[i]));
        }
        count += ok ? 1 : 0;
    }
    return count;
}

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
        {"segv", "Signal: 11 (SIGSEGV)\nAddress: 0x"},
        {"abort", "Signal: 6 (SIGABRT)\n"},
        {"fpe", "Signal: 8 (SIGFPE)\n"},
        {"overflow", "Signal: 11 (SIGSEGV)\n"},
        {"segv", "Signal: 11 (SIGSEGV)\n"},
    };
    int run = 0;
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string output = dir.File("out-" + std::to_string(++run));
        CChildProcess child;
        ASSERT_TRUE(child.Start({PeerPath(), "crash", dump, c.kind}, output));
        // _exit(1): no signal status, so no "Segmentation fault" from a shell.
        EXPECT_EQ(child.Wait(60000), 1);
        EXPECT_EQ(ReadFileBytes(output), "");

        const std::string text = ReadFileBytes(dump);
        EXPECT_EQ(text.rfind(c.signalLine, 0), 0u) << text;
        if (std::string(c.kind) == "segv") {
            // The fault address of the protected page, not null.
            EXPECT_EQ(text.find("Address: 0x0\n"), std::string::npos) << text;
        }
        // Each crash starts the file afresh: one header only.
        EXPECT_EQ(text.find("Signal:", 1), std::string::npos);
        EXPECT_GE(CountFrameLines(text), 2) << text;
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
