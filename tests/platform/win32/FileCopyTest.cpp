// Tests of the Windows file copies: the append that joins part files (no
// in-kernel copy on Windows, so the buffered copy; scripted steps for the
// hook that tests use), and the small-file read and copy for files a child
// process writes: only regular files, never through a link, never blocking.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include "platform/FileCopy.h"
#include "platform/ReturnsAtOnce.h"
#include "platform/TextCodec.h"
#include "platform/win32/FileTestHelpers.h"

using namespace platform;
using namespace win32_test;

namespace {

std::string U8(const std::wstring& path) { return detail::ToNative(path); }

// A source that spans several fallback buffers and does not end on a page.
const size_t kSourceSize = 2 * kFallbackBufferSize + kFallbackBufferSize / 2 + 7;

// A scripted kernel for SetKernelCopyStep: copies (with positioned reads and
// writes on the handles it is given) in steps of at most nMaxPerStep, until
// nFailAfter bytes are copied, then fails with nError; or reports the end
// after nEndAfter bytes. The first failure may cut the source in half first.
struct _tagScript {
    size_t nMaxPerStep = 0;
    int64_t nFailAfter = -1;
    int nError = 0;
    int64_t nEndAfter = -1;
    std::wstring strShrinkOnFail;
};

struct _tagTrace {
    int nSteps = 0;
    int nStepsAfterFailure = 0;
    int64_t nCopied = 0;
    bool bFailed = false;
};

_tagScript g_script;
_tagTrace g_trace;

void Shrink(const std::wstring& path)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    if (h != INVALID_HANDLE_VALUE && ::GetFileSizeEx(h, &size)) {
        size.QuadPart /= 2;
        ::SetFilePointerEx(h, size, nullptr, FILE_BEGIN);
        ::SetEndOfFile(h);
    }
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

int64_t ScriptedStep(intptr_t in, int64_t& inOffset, intptr_t out, int64_t& outOffset, size_t length, int& error)
{
    ++g_trace.nSteps;
    if (g_trace.bFailed) ++g_trace.nStepsAfterFailure;
    if (g_script.nFailAfter >= 0 && g_trace.nCopied >= g_script.nFailAfter) {
        if (!g_trace.bFailed && !g_script.strShrinkOnFail.empty()) Shrink(g_script.strShrinkOnFail);
        g_trace.bFailed = true;
        error = g_script.nError;
        return -1;
    }
    if (g_script.nEndAfter >= 0 && g_trace.nCopied >= g_script.nEndAfter) return 0;
    size_t bound = length;
    if (g_script.nMaxPerStep > 0 && bound > g_script.nMaxPerStep) bound = g_script.nMaxPerStep;
    for (int64_t limit : {g_script.nFailAfter, g_script.nEndAfter}) {
        if (limit >= 0 && static_cast<int64_t>(bound) > limit - g_trace.nCopied) {
            bound = static_cast<size_t>(limit - g_trace.nCopied);
        }
    }
    std::string buffer(bound, '\0');
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(inOffset);
    at.OffsetHigh = static_cast<DWORD>(inOffset >> 32);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(in), &buffer[0], static_cast<DWORD>(bound), &got, &at)) got = 0;
    if (got == 0) return 0;
    at = OVERLAPPED{};
    at.Offset = static_cast<DWORD>(outOffset);
    at.OffsetHigh = static_cast<DWORD>(outOffset >> 32);
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(out), buffer.data(), got, &written, &at) || written != got) {
        error = EIO;
        return -1;
    }
    inOffset += got;
    outOffset += got;
    g_trace.nCopied += got;
    return got;
}

// Installs a script for one scope; a null script keeps the system's step.
class CScriptedKernel {
public:
    explicit CScriptedKernel(const _tagScript* script)
    {
        g_trace = _tagTrace();
        if (script != nullptr) {
            g_script = *script;
            SetKernelCopyStep(&ScriptedStep);
        }
    }
    ~CScriptedKernel() { SetKernelCopyStep(nullptr); }
};

_tagScript FailAfter(int64_t bytes, int error, size_t steps = 0)
{
    _tagScript script;
    script.nFailAfter = bytes;
    script.nError = error;
    script.nMaxPerStep = steps;
    return script;
}

TEST(FileCopyTest, WindowsHasNoKernelCopy)
{
    int64_t in = 0;
    int64_t out = 0;
    int error = 0;
    EXPECT_EQ(SystemKernelCopyStep(0, in, 0, out, 100, error), -1);
    EXPECT_EQ(error, ENOSYS);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
}

TEST(FileCopyTest, AppendJoinsTheWholeSource)
{
    CTempFolder dir;
    const std::wstring dst = dir.File(L"setup.exe");
    const std::wstring src = dir.File(L"setup.exe_1");
    const std::string head = PatternBytes(70001, 3);
    const std::string tail = PatternBytes(kSourceSize, 4);
    _tagScript shortSteps;
    shortSteps.nMaxPerStep = 4099;
    shortSteps.nFailAfter = static_cast<int64_t>(kSourceSize) + 1;  // never reached
    const _tagScript refusedAtOnce = FailAfter(0, EXDEV);
    const _tagScript refusedPartWay = FailAfter(300001, EOPNOTSUPP, 65536);
    struct {
        const char* name;
        const _tagScript* script;
        bool kernelRefuses;
    } const cases[] = {
        {"the system's step (the buffer copies)", nullptr, false},
        {"scripted short steps", &shortSteps, false},
        {"refused at once", &refusedAtOnce, true},
        {"refused part-way: the buffer goes on where the steps ended", &refusedPartWay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(dst, head));
        ASSERT_TRUE(WriteBytes(src, tail));
        CScriptedKernel kernel(c.script);
        EXPECT_TRUE(AppendFile(U8(dst), U8(src)));
        EXPECT_TRUE(ReadBytes(dst) == head + tail) << "size " << ReadBytes(dst).size();
        EXPECT_EQ(ReadBytes(src), tail);
        EXPECT_EQ(g_trace.bFailed, c.kernelRefuses);
        EXPECT_EQ(g_trace.nStepsAfterFailure, 0);
    }
}

TEST(FileCopyTest, AppendFailsOnAFailedOrShortCopy)
{
    CTempFolder dir;
    const std::wstring dst = dir.File(L"setup.exe");
    const std::wstring src = dir.File(L"setup.exe_1");
    const std::string head = PatternBytes(1000, 5);
    const std::string tail = PatternBytes(kSourceSize, 6);
    _tagScript endsEarly;
    endsEarly.nEndAfter = 400000;
    endsEarly.nMaxPerStep = 65536;
    _tagScript shrinks = FailAfter(200000, ENOSYS);
    shrinks.strShrinkOnFail = src;
    const _tagScript ioError = FailAfter(0, EIO);
    const _tagScript diskFull = FailAfter(500000, ENOSPC, 65536);
    struct {
        const char* name;
        const _tagScript* script;
    } const cases[] = {
        {"input/output error at once", &ioError},
        {"disk full part-way", &diskFull},
        {"source ends early", &endsEarly},
        {"source shrinks before the buffered rest", &shrinks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(dst, head));
        ASSERT_TRUE(WriteBytes(src, tail));
        CScriptedKernel kernel(c.script);
        EXPECT_FALSE(AppendFile(U8(dst), U8(src)));
        EXPECT_EQ(g_trace.nStepsAfterFailure, 0);
        // What was written is a prefix of the join, never other bytes.
        const std::string joined = head + tail;
        const std::string written = ReadBytes(dst);
        EXPECT_LT(written.size(), joined.size());
        EXPECT_TRUE(joined.compare(0, written.size(), written) == 0);
    }
}

// A call that must not block: under 2 s, and the program ends at 5 s.
bool ReturnsAtOnce(const std::function<void()>& fn)
{
    return platform_test::ReturnsAtOnce(fn, std::chrono::seconds(2), std::chrono::seconds(5));
}

// A file its writer holds open (sharing reads) is read all the same. (What
// holds on every system is tested in ../FileCopyTest.cpp.)
TEST(FileCopyTest, ReadsAFileItsWriterHoldsOpen)
{
    CTempFolder dir;
    HANDLE writer = ::CreateFileW(dir.File(L"held").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(writer, "42", 2, &written, nullptr));
    std::string data;
    EXPECT_TRUE(ReadRegularFile(U8(dir.File(L"held")), 128, data));
    EXPECT_EQ(data, "42");
    ::CloseHandle(writer);
}

TEST(FileCopyTest, SourcesThatAreNoRegularFileAreRefusedAtOnce)
{
    CTempFolder dir;
    ASSERT_TRUE(WriteBytes(dir.File(L"regular"), "57"));
    ASSERT_TRUE(::CreateDirectoryW(dir.File(L"folder").c_str(), nullptr));
    // A named pipe with no writer: reading it would wait forever.
    const std::wstring pipeName = L"\\\\.\\pipe\\tarnwick-test-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 2, 512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    for (const std::wstring& src : {dir.File(L"folder"), dir.File(L"missing"), std::wstring(L"NUL"),
                                    std::wstring(L"\\\\.\\CON"), pipeName}) {
        SCOPED_TRACE(U8(src));
        const std::wstring dst = dir.File(L"copy");
        std::string data = "old";
        bool read = true, copied = true;
        EXPECT_TRUE(ReturnsAtOnce([&] { read = ReadRegularFile(U8(src), 128, data); }));
        EXPECT_FALSE(read);
        EXPECT_TRUE(data.empty());
        ASSERT_TRUE(WriteBytes(dst, "stale copy"));
        EXPECT_TRUE(ReturnsAtOnce([&] { copied = CopyRegularFile(U8(src), U8(dst), 4096); }));
        EXPECT_FALSE(copied);
        EXPECT_EQ(::GetFileAttributesW(dst.c_str()), INVALID_FILE_ATTRIBUTES);  // the stale copy is gone
    }
    ::CloseHandle(pipe);
    EXPECT_EQ(ReadBytes(dir.File(L"regular")), "57");
}

TEST(FileCopyTest, CopyIsANewPrivateFileWhateverWasAtItsName)
{
    CTempFolder dir;
    const std::wstring src = dir.File(L"progress.txt");
    const std::wstring dst = dir.File(L"progress.txt1");
    ASSERT_TRUE(WriteBytes(src, "42.5\r\n"));
    struct {
        const char* name;
        std::function<void()> plant;
    } const cases[] = {
        {"nothing", [] {}},
        {"an old copy", [&] { ASSERT_TRUE(WriteBytes(dst, "an older and longer copy")); }},
        {"a read-only old copy",
         [&] {
             ASSERT_TRUE(WriteBytes(dst, "read-only"));
             ASSERT_TRUE(::SetFileAttributesW(dst.c_str(), FILE_ATTRIBUTE_READONLY));
         }},
        {"an old copy open to everyone",
         [&] {
             ASSERT_TRUE(WriteBytes(dst, "open"));
             ASSERT_TRUE(OpenToEveryone(dst));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(dst.c_str());
        c.plant();
        bool copied = false;
        EXPECT_TRUE(ReturnsAtOnce([&] { copied = CopyRegularFile(U8(src), U8(dst), 4096); }));
        EXPECT_TRUE(copied);
        EXPECT_EQ(ReadBytes(dst), "42.5\r\n");
        std::string who;
        EXPECT_TRUE(OnlyThisUserAllowed(dst, who)) << who;
    }
    // The bound holds for the copy too; a folder at the copy's name stays.
    ASSERT_TRUE(WriteBytes(src, std::string(10000, '7')));
    EXPECT_TRUE(CopyRegularFile(U8(src), U8(dst), 4096));
    EXPECT_EQ(ReadBytes(dst), std::string(4096, '7'));
    ASSERT_TRUE(::DeleteFileW(dst.c_str()));
    ASSERT_TRUE(::CreateDirectoryW(dst.c_str(), nullptr));
    EXPECT_FALSE(CopyRegularFile(U8(src), U8(dst), 4096));
    EXPECT_NE(::GetFileAttributesW(dst.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace
