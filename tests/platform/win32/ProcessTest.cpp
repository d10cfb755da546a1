// Tests of child processes on Windows against the peer program: exit codes,
// the working folder and standard input, the command line as the child's
// system splits it, starting the file behind an open descriptor, and ending
// this user's processes by name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <share.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>

#include "Win32TestHelpers.h"
#include "platform/ChildReaper.h"
#include "platform/Process.h"

using namespace platform;
using namespace win32_test;

namespace {

// The fields the peer's "argv" role wrote: "<byte count>:<UTF-8>\n" each.
std::vector<std::wstring> ReadFields(const std::wstring& path)
{
    const std::string data = ReadBytes(path);
    std::vector<std::wstring> fields;
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t colon = data.find(':', pos);
        if (colon == std::string::npos) break;
        const size_t length = std::stoul(data.substr(pos, colon - pos));
        fields.push_back(detail::FromNative(data.substr(colon + 1, length)));
        pos = colon + 1 + length + 1;
    }
    return fields;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool CopyPeer(const std::wstring& to) { return ::CopyFileW(PeerPath().c_str(), to.c_str(), TRUE) != FALSE; }

TEST(ProcessTest, ExitCodesWorkingFolderAndStandardInput)
{
    const int codes[] = {0, 3, 258, 0x7FFFFFF0};
    for (const int code : codes) {
        CProcess process;
        ASSERT_TRUE(StartPeer(process, {L"exit", std::to_wstring(code)}));
        EXPECT_GT(process.GetPid(), 0);
        EXPECT_TRUE(process.Wait(30000));
        EXPECT_EQ(process.GetExitCode(), code);
        EXPECT_TRUE(process.TryWait());  // stays ended
    }
    CTempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring work = dir.File(L"work dir \u00e9");
    ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
    CProcess cwd;
    ASSERT_TRUE(StartPeer(cwd, {L"cwd", dir.File(L"cwd.out")}, work));
    ASSERT_TRUE(cwd.Wait(30000));
    EXPECT_TRUE(SamePath(detail::FromNative(ReadBytes(dir.File(L"cwd.out"))), work))
        << ReadBytes(dir.File(L"cwd.out"));
    // Standard input is NUL: a read ends at once.
    CProcess input;
    ASSERT_TRUE(StartPeer(input, {L"stdin", dir.File(L"stdin.out")}));
    ASSERT_TRUE(input.Wait(30000));
    EXPECT_EQ(ReadBytes(dir.File(L"stdin.out")), "eof");
}

// Each argument reaches the child exactly, as the system splits the child's
// command line.
TEST(ProcessTest, ArgumentsReachTheChildUnchanged)
{
    CTempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring out = dir.File(L"argv.out");
    const std::vector<std::wstring> tricky = {
        L"plain",
        L"with space",
        L"",
        L"quote\"inside",
        L"\"",
        L"\"\"",
        L"trail\\",
        L"trail space\\",
        L"C:\\Program Files\\x\\",
        L"\\\\\"mix",
        L"a\\\\b c",
        L"tab\there",
        L"/DIR=\"C:\\my dir\"",
        L"$(echo x);'`&|<>^%PATH%",
        L"\u00e9\u4e2d\U0001F600",
        L"  ",
    };
    std::vector<std::wstring> args{L"argv", out};
    args.insert(args.end(), tricky.begin(), tricky.end());
    CProcess process;
    ASSERT_TRUE(StartPeer(process, args));
    ASSERT_TRUE(process.Wait(30000));
    EXPECT_EQ(process.GetExitCode(), 0);
    const std::vector<std::wstring> fields = ReadFields(out);
    ASSERT_EQ(fields.size(), 1 + 1 + args.size());  // module path, program name, arguments
    EXPECT_TRUE(SamePath(fields[0], PeerPath()));
    EXPECT_EQ(fields[1], PeerPath());
    for (size_t i = 0; i < tricky.size(); ++i) {
        EXPECT_EQ(fields[4 + i], tricky[i]) << "argument " << i;
    }
}

// With a descriptor, the file it has open is started, whatever argv[0] says.
TEST(ProcessTest, StartsTheFileBehindAnOpenDescriptor)
{
    CTempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring checked = dir.File(L"checked package.exe");
    ASSERT_TRUE(CopyPeer(checked));
    int fd = -1;
    // Opened as the verifier opens it: nobody may write while it is held.
    ASSERT_EQ(::_wsopen_s(&fd, checked.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0), 0);
    EXPECT_TRUE(MakeExecutable(fd));
    const std::wstring out = dir.File(L"argv.out");
    CProcess process;
    ASSERT_TRUE(process.Start({L"C:\\elsewhere\\named.exe", L"argv", out}, L"", fd));
    ASSERT_TRUE(process.Wait(30000));
    ::_close(fd);
    const std::vector<std::wstring> fields = ReadFields(out);
    ASSERT_GE(fields.size(), 2u);
    EXPECT_TRUE(SamePath(fields[0], checked)) << detail::ToNative(fields[0]);
    EXPECT_EQ(fields[1], L"C:\\elsewhere\\named.exe");

    CProcess closed;
    EXPECT_FALSE(closed.Start({L"named.exe"}, L"", 4321));
    EXPECT_NE(closed.GetStartError(), 0);
    EXPECT_FALSE(MakeExecutable(-1));
}

TEST(ProcessTest, StartFailuresAreReported)
{
    const std::vector<std::vector<std::wstring>> refused = {
        {},
        {L""},
        {L"C:\\nonexistent\\program.exe"},
        {L"C:\\quoted\"name.exe"},
        {PeerPath(), std::wstring(L"a\0b", 3)},
    };
    for (const auto& argv : refused) {
        CProcess process;
        EXPECT_FALSE(process.Start(argv));
        EXPECT_NE(process.GetStartError(), 0);
        EXPECT_FALSE(process.IsStarted());
    }
    CProcess missingFolder;
    EXPECT_FALSE(missingFolder.Start({PeerPath(), L"exit", L"0"}, L"C:\\no\\such\\folder"));
}

TEST(ProcessTest, WaitsWithALimitAndLetsARunningChildGo)
{
    CProcess process;
    ASSERT_TRUE(StartPeer(process, {L"sleep", L"1500"}));
    EXPECT_FALSE(process.TryWait());
    EXPECT_FALSE(process.Wait(100));
    EXPECT_EQ(process.GetExitCode(), -1);
    EXPECT_TRUE(process.Wait(-1));
    EXPECT_EQ(process.GetExitCode(), 0);

    DWORD pid = 0;
    {
        CProcess running;
        ASSERT_TRUE(StartPeer(running, {L"sleep", L"1500"}));
        pid = static_cast<DWORD>(running.GetPid());
    }  // its owner is gone while it still runs
    HANDLE handle = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(::WaitForSingleObject(handle, 0), static_cast<DWORD>(0x102));  // not ended by its owner
    EXPECT_EQ(::WaitForSingleObject(handle, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    EXPECT_TRUE(::GetExitCodeProcess(handle, &code));
    EXPECT_EQ(code, 0u);
    ::CloseHandle(handle);
    EXPECT_EQ(CChildReaper::Instance().GetPendingCount(), 0u);
}

TEST(ProcessTest, KillProcessByNameEndsEveryOwnCopyButNeverItself)
{
    // Copies of the peer under the product's process name, matched without
    // regard to case; one of them asks for the others to be ended.
    CTempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring sleeper = dir.File(L"Vantrel Reclaimix .exe");
    ASSERT_TRUE(CopyPeer(sleeper));
    ASSERT_TRUE(::CreateDirectoryW(dir.File(L"other").c_str(), nullptr));
    const std::wstring upper = dir.File(L"other\\VANTREL RECLAIMIX .EXE");
    ASSERT_TRUE(CopyPeer(upper));
    CProcess first, second;
    ASSERT_TRUE(first.Start({sleeper, L"sleep", L"60000"}));
    ASSERT_TRUE(second.Start({upper, L"sleep", L"60000"}));
    // An unrelated program keeps running.
    CProcess bystander;
    ASSERT_TRUE(StartPeer(bystander, {L"sleep", L"60000"}));

    const auto t0 = std::chrono::steady_clock::now();
    CProcess killer;
    ASSERT_TRUE(killer.Start({sleeper, L"killname", L"vantrel RECLAIMIX .EXE", dir.File(L"killer.out")}));
    ASSERT_TRUE(killer.Wait(30000));
    // Well short of the sleepers' minute (wine under a loaded machine takes
    // several seconds to start and end the processes involved).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(25));
    // The caller was not ended (it wrote its answer and ended normally).
    EXPECT_EQ(killer.GetExitCode(), 0);
    EXPECT_EQ(ReadBytes(dir.File(L"killer.out")), "found");
    for (CProcess* copy : {&first, &second}) {
        ASSERT_TRUE(copy->Wait(10000));
        EXPECT_EQ(copy->GetExitCode(), 1);  // ended, not finished
    }
    EXPECT_FALSE(bystander.Wait(200));
    ASSERT_TRUE(KillNow(bystander));
    EXPECT_FALSE(KillProcessByName(L"no such program name.exe"));
    EXPECT_FALSE(KillProcessByName(L""));
}

// A program with a window is asked to close (WM_CLOSE) before it is ended.
TEST(ProcessTest, KillProcessByNameAsksAWindowToClose)
{
    CTempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring program = dir.File(L"Vantrel Window.exe");
    ASSERT_TRUE(CopyPeer(program));
    CProcess windowed;
    ASSERT_TRUE(windowed.Start({program, L"window", dir.File(L"window.out")}));
    const std::string state = WaitForText(dir.File(L"window.out"));
    if (state != "window") {
        windowed.Wait(10000);
        GTEST_SKIP() << "no top-level window can be made here (" << state
                     << "): the wine session has no display, so the polite request cannot be shown";
    }
    EXPECT_TRUE(KillProcessByName(L"vantrel window.exe"));
    ASSERT_TRUE(windowed.Wait(10000));
    EXPECT_EQ(windowed.GetExitCode(), 7);  // closed on its own when asked
}

}  // namespace
