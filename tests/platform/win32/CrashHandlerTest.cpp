// Tests of the crash handler on Windows: the peer installs it and crashes in
// several ways; each crash leaves a new minidump naming its exception. (Under
// wine, writing one dump takes some ten seconds.)
#include <gtest/gtest.h>

#include <cstring>

#include "Win32TestHelpers.h"
#include "platform/CrashHandler.h"

using namespace platform;
using namespace win32_test;

namespace {

// The exception code recorded in a minidump's exception stream; 0 when the
// file is no minidump or has no such stream.
uint32_t DumpedExceptionCode(const std::string& dump, uint32_t& streams)
{
    auto u32 = [&](size_t offset) {
        uint32_t value = 0;
        if (offset + 4 <= dump.size()) std::memcpy(&value, dump.data() + offset, 4);
        return value;
    };
    streams = 0;
    if (dump.size() < 32 || dump.compare(0, 4, "MDMP") != 0) return 0;
    streams = u32(8);
    const uint32_t directory = u32(12);
    constexpr uint32_t kExceptionStream = 6;
    for (uint32_t i = 0; i < streams; ++i) {
        const size_t entry = directory + i * 12u;
        if (u32(entry) == kExceptionStream) {
            // MINIDUMP_EXCEPTION_STREAM: thread id, alignment, then the record.
            return u32(u32(entry + 8) + 8);
        }
    }
    return 0;
}

TEST(CrashHandlerTest, EachCrashLeavesANewMinidumpAndEndsWithOne)
{
    CTempFolder dir(L"tarnwick-crash");
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring dump = dir.File(L"Brevimo_dmp.dmp");
    struct Case {
        const wchar_t* kind;
        uint32_t code;
    };
    const Case cases[] = {
        {L"segv", 0xC0000005u},      // access violation
        {L"divide", 0xC0000094u},    // integer division by zero
        {L"overflow", 0xC00000FDu},  // stack overflow
        {L"abort", 0xE0000ABDu},     // abort(), raised as the handler's own exception
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(detail::ToNative(c.kind));
        CProcess peer;
        ASSERT_TRUE(StartPeer(peer, {L"crash", dump, c.kind}));
        ASSERT_TRUE(peer.Wait(120000));
        EXPECT_EQ(peer.GetExitCode(), 1);
        const std::string data = ReadBytes(dump);
        uint32_t streams = 0;
        EXPECT_EQ(DumpedExceptionCode(data, streams), c.code) << data.size() << " bytes";
        EXPECT_GT(streams, 1u);
        // The next run must write its own file: mark this one.
        ASSERT_TRUE(WriteBytes(dump, "stale " + std::to_string(++run)));
    }
}

// Where the name cannot be freed (a folder is there), no dump is written and
// the crash still ends the process at once.
TEST(CrashHandlerTest, UnfreeableNameGetsNoDump)
{
    CTempFolder dir(L"tarnwick-crash-planted");
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring dump = dir.File(L"Brevimo_dmp.dmp");
    ASSERT_TRUE(::CreateDirectoryW(dump.c_str(), nullptr));
    CProcess peer;
    ASSERT_TRUE(StartPeer(peer, {L"crash", dump, L"segv"}));
    ASSERT_TRUE(peer.Wait(60000));
    EXPECT_EQ(peer.GetExitCode(), 1);
    const DWORD attributes = ::GetFileAttributesW(dump.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CrashHandlerTest, UnusablePathIsRefused)
{
    EXPECT_FALSE(InstallCrashHandler(L""));
    EXPECT_FALSE(InstallCrashHandler(std::wstring(5000, L'a')));
    EXPECT_FALSE(InstallCrashHandler(std::wstring(L"C:\\a\0b", 6)));
}

}  // namespace
