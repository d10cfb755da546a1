// Child processes without a shell: Windows-style command-line splitting,
// spawning, waiting, and ending a process found by its executable's name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Splits a full command line (program name first) into argv by the rules of
// CommandLineToArgvW: the program name ends at the closing quote or at white
// space with no escapes; in the arguments 2n backslashes before a quote give
// n backslashes and a quote toggle, 2n+1 give n backslashes and a literal
// quote, other backslashes are literal, and "" inside quotes is a literal
// quote.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
// The same rules for a parameter string that holds no program name.
std::vector<std::wstring> SplitArguments(const std::wstring& parameters);
// Quotes one argument so that SplitArguments gives it back unchanged. Text
// without white space, quotes or a trailing backslash is returned inside
// plain quotes; when wrapQuotes is false only the inner escaping is done.
std::wstring EscapeArgument(const std::wstring& text, bool wrapQuotes = true);

// Ends every running process of this user whose executable's file name
// equals name without regard to case: each is asked first (SIGTERM) and
// killed (SIGKILL) when it has not ended within two seconds. Other users'
// processes are never touched. True when a process was found and asked.
// Waits up to those two seconds. On Windows the request is WM_CLOSE to the
// process's top-level windows (a process without one is ended at once) and
// the kill TerminateProcess; this process is never ended.
bool KillProcessByName(const std::wstring& name);

// Adds the execute bit for the owner (and for group/others where they may
// read) to an open file. False on failure. Windows has no execute bit: true
// for an open descriptor.
bool MakeExecutable(int fd);

// One child process. Owned by one thread: Start, TryWait/Wait and the
// destructor are called by the owner. The destructor does not kill a
// running child: it reaps one that has ended and hands one that still runs
// to the process-wide CChildReaper, which reaps it when it ends.
class CProcess {
public:
    CProcess() = default;
    ~CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // Starts argv[0] with argv (posix_spawn, no shell, no PATH search). The
    // child gets the working folder when it is not empty, standard input
    // from /dev/null, and the current environment. When execFd is not -1,
    // the program image is taken from that open file (the file whose bytes
    // were checked), not looked up again by name; argv[0] is still passed
    // as the program's name. False when the child could not be started.
    // On Windows: CreateProcessW with the command line quoted by
    // EscapeArgument, standard input from NUL and no console window; execFd
    // is a C runtime descriptor, and the file it has open is started while
    // it stays open.
    bool Start(const std::vector<std::wstring>& argv, const std::wstring& workFolder = L"", int execFd = -1);

    bool IsStarted() const { return m_nPid > 0; }
    pid_t GetPid() const { return m_nPid; }

    // True once the child has ended (reaps it); never blocks.
    bool TryWait();
    // Waits up to timeoutMs (negative: no limit); true when it has ended.
    bool Wait(int timeoutMs = -1);
    // Exit status, or 128 + signal number; -1 while running or never started.
    // On Windows the process's exit code as an int.
    int GetExitCode() const { return m_nExitCode; }
    // The errno of a failed Start (on Windows the system error code).
    int GetStartError() const { return m_nStartError; }

private:
    pid_t m_nPid = -1;
    bool m_bEnded = false;
    int m_nExitCode = -1;
    int m_nStartError = 0;
    void* m_hProcess = nullptr;  // Windows: the child's process HANDLE
};

}  // namespace platform
