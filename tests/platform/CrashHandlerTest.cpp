// Tests of the crash handler: a child program that installs it and crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What a FIFO under the dump's name hands its reader: a non-blocking read
// of what was written into it (empty when nothing was).
std::string DrainFifo(int fd)
{
    std::string data;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0) {
        data.append(buffer, static_cast<size_t>(got));
    }
    return data;
}

// A FIFO planted under the dump's name, with or without a reader waiting on
// it: the crash neither stalls nor feeds the reader; the dump is a new
// regular file of this user.
TEST(CrashHandlerTest, PlantedFifoNeitherStallsNorReceivesTheDump)
{
    CTempDir dir("tarnwick-crash-fifo");
    ASSERT_FALSE(dir.Path().empty());
    const std::string dump = dir.File("Brevimo_dmp.dmp");
    for (const bool bReader : {true, false}) {
        SCOPED_TRACE(bReader ? "with a reader" : "without a reader");
        unlink(dump.c_str());
        ASSERT_EQ(mkfifo(dump.c_str(), 0666), 0);
        const int reader = bReader ? open(dump.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_EQ(reader >= 0, bReader);
        CChildProcess child;
        ASSERT_TRUE(child.Start({PeerPath(), "crash", dump, "segv"}, dir.File("out")));
        EXPECT_EQ(child.Wait(20000), 1);
        if (bReader) {
            EXPECT_EQ(DrainFifo(reader), "");
            close(reader);
        }
        struct stat st;
        ASSERT_EQ(lstat(dump.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadFileBytes(dump).rfind("Signal: 11 (SIGSEGV)\n", 0), 0u);
    }
}

// In a shared (sticky) folder another user's FIFO cannot be removed: the
// crashing program writes no dump, does not stall and feeds no reader. The
// crashing program runs as a second user, which needs root to arrange.
TEST(CrashHandlerTest, ForeignFifoInASharedFolderGetsNothing)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run the crash as another user";
    }
    CTempDir dir("tarnwick-crash-shared");
    ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
    const std::string dump = dir.File("Brevimo_dmp.dmp");
    ASSERT_EQ(mkfifo(dump.c_str(), 0666), 0);  // root's FIFO, writable by all
    const int reader = open(dump.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // A copy of the peer beside the dump: the build tree may not be
    // reachable by the second user.
    const std::string peer = dir.File("peer");
    ASSERT_TRUE(WriteFileBytes(peer, ReadFileBytes(PeerPath())));
    ASSERT_EQ(chmod(peer.c_str(), 0755), 0);
    CChildProcess child;
    ASSERT_TRUE(child.Start(
        {"/usr/bin/setpriv", "--reuid=54321", "--regid=54321", "--clear-groups", peer, "crash", dump, "segv"},
        dir.File("out")));
    EXPECT_EQ(child.Wait(20000), 1);
    EXPECT_EQ(DrainFifo(reader), "");
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(dump.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(CrashHandlerTest, UnusablePathIsRefused)
{
    EXPECT_FALSE(InstallCrashHandler(L""));
    EXPECT_FALSE(InstallCrashHandler(std::wstring(5000, L'a')));
    EXPECT_FALSE(InstallCrashHandler(std::wstring(L"/tmp/a\0b", 8)));
}

}  // namespace
