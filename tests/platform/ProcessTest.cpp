// Process layer: Windows command-line splitting, quoting, spawning without a
// shell, and ending the first process of a name.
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

TEST(Process, SplitsCommandLineByWindowsRules)
{
    struct {
        const wchar_t* line;
        Args argv;
    } const cases[] = {
        {L"prog a b", {L"prog", L"a", L"b"}},
        {L"  prog\t a   b  ", {L"prog", L"a", L"b"}},
        {L"\"C:\\Program Files\\x.exe\" /q", {L"C:\\Program Files\\x.exe", L"/q"}},
        // program name: backslashes are never escapes there
        {L"\"a\\\\\" b", {L"a\\\\", L"b"}},
        {L"p \"a b\" c", {L"p", L"a b", L"c"}},
        {L"p /DIR=\"/opt/my dir\" x", {L"p", L"/DIR=/opt/my dir", L"x"}},
        {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},        // 3 backslashes + quote
        {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},      // 2 backslashes + quote
        {L"p a\\b\\\\c", {L"p", L"a\\b\\\\c"}},      // no quote: literal
        {L"p \"\"", {L"p", L""}},                    // empty argument
        {L"p \"a\"\"b c\"", {L"p", L"a\"b", L"c"}},  // "" in quotes: quote, quoting ends
        {L"p \"\"\"a\"", {L"p", L"\"a"}},
        {L"p \"unterminated arg", {L"p", L"unterminated arg"}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.argv);
    }
}

TEST(Process, EscapedArgumentsSplitBackUnchanged)
{
    const wchar_t* texts[] = {L"plain",     L"with space", L"quote\"inside", L"trail\\",  L"trail space\\",
                              L"\\\\\"mix", L"",           L"$(touch x);'`", L"a\\\\b c", L"\"\""};
    for (const wchar_t* t : texts) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(t)));
        const Args argv = platform::SplitArguments(L"first " + platform::EscapeArgument(t) + L" last");
        EXPECT_EQ(argv, (Args{L"first", t, L"last"}));
    }
    EXPECT_EQ(platform::EscapeArgument(L"/opt/a b", false), L"/opt/a b");
}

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

TEST(Process, KillProcessByNameEndsOnlyTheFirstMatch)
{
    // Copies of a harmless program under the product's process name; the
    // name is matched without regard to case.
    CTempDir dir;
    const std::string exe = dir.File("Vantrel Reclaimix .exe");
    ASSERT_TRUE(WriteFileBytes(exe, ReadFileBytes("/bin/sleep")));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    CChildProcess first, second;
    ASSERT_TRUE(first.Start({exe, "30"}));
    ASSERT_TRUE(second.Start({exe, "30"}));
    // Wait until both have replaced the spawner's image with the copy.
    auto exeOf = [](pid_t pid) {
        char buf[4096];
        const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof(buf));
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    WaitUntil([&] { return exeOf(first.Pid()) == exe && exeOf(second.Pid()) == exe; });
    ASSERT_EQ(exeOf(first.Pid()), exe);
    ASSERT_EQ(exeOf(second.Pid()), exe);

    EXPECT_TRUE(platform::KillProcessByName(L"vantrel RECLAIMIX .EXE"));
    CChildProcess& older = first.Pid() < second.Pid() ? first : second;
    CChildProcess& younger = first.Pid() < second.Pid() ? second : first;
    EXPECT_EQ(older.Wait(10000), 128 + SIGKILL);
    EXPECT_TRUE(younger.IsRunning());
    EXPECT_FALSE(platform::KillProcessByName(L"no such program name.exe"));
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
