// Fatal-signal handler: writes signal, address and stack into a text dump and
// ends the process. Everything in the handler is async-signal-safe: the path
// is converted at install time, the stack is collected with Boost's
// safe_dump_to (unwinder only) and symbolised with backtrace_symbols_fd,
// which writes straight to the descriptor without allocating.
#include "platform/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <boost/stacktrace/safe_dump_to.hpp>
#include <cstdint>
#include <cstring>

#include "platform/TextCodec.h"

namespace platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kMaxFrames = 128;
constexpr size_t kAltStackSize = 64 * 1024;

char g_dumpPath[PATH_MAX];
alignas(16) char g_altStack[kAltStackSize];
void* g_frames[kMaxFrames];
std::atomic<int> g_inHandler{0};

const char* SignalName(int number)
{
    switch (number) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "?";
    }
}

void WriteText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteDecimal(int fd, long value)
{
    char buffer[24];
    char* p = buffer + sizeof(buffer);
    *--p = '\0';
    const bool negative = value < 0;
    unsigned long rest =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) {
        *--p = '-';
    }
    WriteText(fd, p);
}

void WriteHex(int fd, uintptr_t value)
{
    char buffer[2 + sizeof(uintptr_t) * 2 + 1];
    char* p = buffer + sizeof(buffer);
    *--p = '\0';
    do {
        *--p = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    *--p = 'x';
    *--p = '0';
    WriteText(fd, p);
}

void OnFatalSignal(int number, siginfo_t* info, void*)
{
    // A fault while writing the dump ends the process at once.
    if (g_inHandler.exchange(1) != 0) {
        _exit(1);
    }
    // One dump at most: whatever is under the name goes, and a fresh file is
    // made exclusively. Nothing planted there (a FIFO that would stall the
    // write and hand the dump to its reader, a link, another user's file) is
    // ever opened: where it cannot be removed, O_EXCL fails and no dump is
    // written. unlink and open are async-signal-safe.
    unlink(g_dumpPath);
    const int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd >= 0) {
        WriteText(fd, "Signal: ");
        WriteDecimal(fd, number);
        WriteText(fd, " (");
        WriteText(fd, SignalName(number));
        WriteText(fd, ")\nAddress: ");
        WriteHex(fd, reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr));
        WriteText(fd, "\nProcess: ");
        WriteDecimal(fd, static_cast<long>(getpid()));
        WriteText(fd, "\nStack:\n");
        size_t count = boost::stacktrace::safe_dump_to(0, g_frames, sizeof(g_frames));
        while (count > 0 && g_frames[count - 1] == nullptr) {
            --count;
        }
        for (size_t i = 0; i < count; ++i) {
            WriteText(fd, "  #");
            WriteDecimal(fd, static_cast<long>(i));
            WriteText(fd, " ");
            WriteHex(fd, reinterpret_cast<uintptr_t>(g_frames[i]));
            WriteText(fd, "\n");
        }
        WriteText(fd, "Symbols:\n");
        backtrace_symbols_fd(g_frames, static_cast<int>(count), fd);
        fsync(fd);
        close(fd);
    }
    _exit(1);
}

}  // namespace

bool InstallCrashHandler(const std::wstring& dumpPath)
{
    std::string path;
    if (dumpPath.empty() || !detail::WideToNative(dumpPath, path) || path.size() >= sizeof(g_dumpPath) ||
        path.find('\0') != std::string::npos) {
        return false;
    }
    std::memcpy(g_dumpPath, path.c_str(), path.size() + 1);

    // Both load what they need (libgcc's unwinder) now rather than inside
    // the handler, where loading a library is not safe.
    boost::stacktrace::safe_dump_to(0, g_frames, sizeof(g_frames));
    backtrace(g_frames, 1);

    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    if (sigaltstack(&stack, nullptr) != 0) {
        return false;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnFatalSignal;
    // SA_NODEFER: a second fault inside the handler re-enters it and ends
    // the process instead of being held back.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int number : kFatalSignals) {
        if (sigaction(number, &action, nullptr) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
