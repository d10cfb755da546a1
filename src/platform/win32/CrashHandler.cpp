// Crash handler on Windows: an unhandled exception leaves a minidump
// (MiniDumpWriteDump) and ends the process. The dump is written by a thread
// made at install time, not on the crashed thread, whose stack may be
// exhausted or damaged; that thread only hands over the exception and waits.
#include "platform/CrashHandler.h"

#include <csignal>
#include <cstring>

// The system headers need windows.h (SystemHeaders.h) before them.
// clang-format off
#include "platform/SystemHeaders.h"
#include <dbghelp.h>
// clang-format on

namespace platform {

namespace {

constexpr size_t kMaxPath = 4096;
// How long the crashed thread waits for the dump before ending anyway.
constexpr DWORD kDumpWaitMs = 60000;
// Stack kept back on the installing thread for the filter after an overflow.
constexpr ULONG kStackGuarantee = 64 * 1024;
// An exception of our own, raised on abort() so that it takes the same path.
constexpr DWORD kAbortException = 0xE0000ABD;

wchar_t g_dumpPath[kMaxPath];
HANDLE g_hRequest = nullptr;  // set by the crashed thread
HANDLE g_hDone = nullptr;     // set by the dump thread
EXCEPTION_POINTERS* g_pException = nullptr;
DWORD g_nCrashedThread = 0;
volatile LONG g_nInHandler = 0;

void WriteDump()
{
    // One dump at most: whatever is under the name goes, and a fresh file is
    // made exclusively. Where the entry cannot be removed (someone else's),
    // CREATE_NEW fails and no dump is written; a link is removed, never
    // followed.
    ::DeleteFileW(g_dumpPath);
    HANDLE file = ::CreateFileW(g_dumpPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = g_nCrashedThread;
    exception.ExceptionPointers = g_pException;
    exception.ClientPointers = FALSE;
    ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal,
                        g_pException != nullptr ? &exception : nullptr, nullptr, nullptr);
    ::FlushFileBuffers(file);
    ::CloseHandle(file);
}

DWORD WINAPI DumpThread(void*)
{
    if (::WaitForSingleObject(g_hRequest, INFINITE) == WAIT_OBJECT_0) {
        WriteDump();
    }
    ::SetEvent(g_hDone);
    return 0;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers)
{
    // A crash while a dump is being made (another thread, or this handler)
    // ends the process at once.
    if (::InterlockedExchange(&g_nInHandler, 1) != 0) {
        ::TerminateProcess(::GetCurrentProcess(), 1);
    }
    g_pException = pointers;
    g_nCrashedThread = ::GetCurrentThreadId();
    ::SetEvent(g_hRequest);
    ::WaitForSingleObject(g_hDone, kDumpWaitMs);
    // No further output, no error dialog, no atexit work.
    ::TerminateProcess(::GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort() (and so std::terminate) raises SIGABRT rather than an exception:
// turn it into one so that it leaves a dump the same way.
void OnAbortSignal(int) { ::RaiseException(kAbortException, EXCEPTION_NONCONTINUABLE, 0, nullptr); }

}  // namespace

bool InstallCrashHandler(const std::wstring& dumpPath)
{
    if (dumpPath.empty() || dumpPath.size() >= kMaxPath || dumpPath.find(L'\0') != std::wstring::npos) {
        return false;
    }
    if (g_hRequest == nullptr) {
        g_hRequest = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_hDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = g_hRequest != nullptr && g_hDone != nullptr
                            ? ::CreateThread(nullptr, 256 * 1024, DumpThread, nullptr, 0, nullptr)
                            : nullptr;
        if (thread == nullptr) {
            return false;
        }
        ::CloseHandle(thread);
    }
    // Written before the filter is in place; a later call replaces the path
    // while no crash is being handled.
    std::memcpy(g_dumpPath, dumpPath.c_str(), (dumpPath.size() + 1) * sizeof(wchar_t));
    ULONG guarantee = kStackGuarantee;
    ::SetThreadStackGuarantee(&guarantee);
    // No system error box: the dump is the report.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(OnUnhandledException);
    std::signal(SIGABRT, OnAbortSignal);
    return true;
}

}  // namespace platform
