// Fatal-signal handler that leaves a small text dump and ends the process.
#pragma once

#include <string>

namespace platform {

// Installs one handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT,
// running on an alternate signal stack of the calling thread (so a stack
// overflow on that thread is caught too; other threads' faults run it on
// their own stack). On a fatal signal the handler removes whatever is at
// dumpPath, creates a new file there exclusively (mode 0600, no link
// followed) and writes the signal, the fault address and the stack as frame
// addresses and symbols, then ends the process with _exit(1) and no further
// output. When the name cannot be freed (someone else's entry in a shared
// folder) no dump is written. dumpPath belongs in a folder of this user
// (GetUserFolder).
// Call on the main thread at start-up. False when the path is unusable or
// the handler could not be installed. A later call replaces the path.
// On Windows the handler is the unhandled-exception filter (abort() is
// turned into an exception too), and the dump is a minidump written by a
// thread made at install time, after the same remove-and-create-new rule;
// the process then ends with exit code 1.
bool InstallCrashHandler(const std::wstring& dumpPath);

}  // namespace platform
