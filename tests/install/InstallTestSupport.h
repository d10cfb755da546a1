// Helpers of the install tests: a private temp root with HOME, TMPDIR,
// XDG_RUNTIME_DIR, the registry store and the channel names moved into it,
// files, sample paths and process states.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/TestFiles.h"

namespace installtest {

// The process's test root (created by the global environment).
const std::string& Root();
// A new empty folder under the root.
std::string NewFolder(const std::string& tag);
// Points the registry store (this process and its children) at a new folder.
std::string FreshRegistry();

bool CopyFile(const std::string& from, const std::string& to, mode_t mode = 0644);
bool IsExecutable(const std::string& path);
bool Exists(const std::string& path);

std::string SignedSetup();     // qorvex_setup_free.exe
std::string UnsignedSetup();   // the same program without a signature
std::string SignedNetSetup();  // ndp452-setup.exe
std::string UnsignedNetSetup();
std::string DemoPrivateKey();  // PEM text

// The run's private folder (UTF-8, ending in '/').
std::string RunFolder();
// The state letter of a process in /proc/<pid>/stat ('R', 'S', 'Z', ...), or
// 0 when there is no such process.
char ProcessState(pid_t pid);
// Waits up to limit for the process to be gone from /proc (reaped); true
// when it is.
bool WaitUntilGone(pid_t pid, std::chrono::milliseconds limit);

// Runs fn on a thread; when it has not returned within the limit the test
// process ends with a message instead of hanging the suite.
void RunWithin(std::chrono::seconds limit, const std::function<void()>& fn, const char* what);

}  // namespace installtest
