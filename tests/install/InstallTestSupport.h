// Helpers of the install tests: a private temp root with the temp folder (and
// on Linux HOME, XDG_RUNTIME_DIR and the registry store) moved into it, the
// channel names of this process, files, sample paths and process states.
// What differs between systems is in posix/ and win32/InstallTestSystem.cpp.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/TestFiles.h"

class CChildProcess;

namespace installtest {

// The process's test root (created by the global environment), UTF-8.
const std::string& Root();
// A new empty folder under the root.
std::string NewFolder(const std::string& tag);

// A registry of this test alone for what this process reads and writes.
// Linux: a new store folder, which child processes inherit as well. Windows:
// HKLM and HKCU redirected in this process only (RegOverridePredefKey).
void FreshRegistry();
// The registry the sample setups write to, as this process sees it, with the
// keys they write removed. Linux: FreshRegistry. Windows: a child process
// cannot be redirected, so this is the real HKLM; that is only allowed in
// the private wine prefix of the run (tools/windows/wine-env.sh makes it
// fresh), where those keys belong to the run. Empty when ready, else why it
// cannot be had here (the test skips).
std::string RegistrySharedWithSetups();
// In a test body: RegistrySharedWithSetups, or the test skips.
#define INSTALLTEST_USE_SETUPS_REGISTRY()                                        \
    do {                                                                         \
        const std::string installtestWhy = installtest::RegistrySharedWithSetups(); \
        if (!installtestWhy.empty()) GTEST_SKIP() << installtestWhy;             \
    } while (false)

// Copies a file as a download would leave it (POSIX: mode 0644, so not
// executable). False on failure.
bool CopyTestFile(const std::string& from, const std::string& to);
// Whether anything (a file, a folder, a link) is at path.
bool Exists(const std::string& path);
// Removes a file or a folder with what is in it; missing is fine.
void Remove(const std::string& path);
// Whether the file is a program that may be started: POSIX the owner's
// execute bit, Windows a regular file holding a PE image ("MZ").
bool IsRunnableProgram(const std::string& path);
// What a refused package left behind that it must not: POSIX an execute bit
// on it, Windows a checked copy held in the run folder. Empty when nothing.
std::string LeftoverOfRefusedPackage(const std::string& package);
// Whether the program image a sample logged ("image=" line) is the checked
// copy of package rather than the package file itself: POSIX a sealed
// in-memory file, Windows the copy in this run's private folder.
bool IsCheckedCopyImage(const std::string& image, const std::string& package);

std::string SignedSetup();     // qorvex_setup_free.exe
std::string UnsignedSetup();   // the same program without a signature
std::string SignedNetSetup();  // ndp452-setup.exe
std::string UnsignedNetSetup();
// Writes a copy of an unsigned program signed by a signer the build does not
// trust (POSIX: another Ed25519 key; Windows: another Authenticode
// certificate, made with openssl and osslsigncode on the Linux side of
// wine). Empty when done, else why not.
std::string SignByAnotherSigner(const std::string& unsignedProgram, const std::string& out);

// A package file name and an installation folder name full of characters
// that a shell or a command line would treat specially, legal on this system.
std::string TrickyPackageName();
std::string TrickyFolderName();

// Starts a stand-in for the installed product: the sample product copied to
// exe (the product's process name), running for a minute; waits until it
// runs as that file. False when it cannot.
bool StartProductStandIn(CChildProcess& product, const std::string& exe);
// The status of the stand-in once KillProcessByName has ended it.
int EndedByNameStatus();

// The numbers that unique channel names carry: this user's and this process's.
unsigned long OwnUserNumber();
unsigned long OwnProcessNumber();

// The run's private folder (UTF-8, ending in the separator).
std::string RunFolder();
// The state of a process: 0 when there is no such process (POSIX: reaped;
// Windows: no one holds it any more), 'Z' when it has ended but is still
// held (a zombie; Windows: a handle still open), else a running state ('R',
// 'S', ...).
char ProcessState(pid_t pid);
// Waits up to limit for ProcessState to be 0; true when it is.
bool WaitUntilGone(pid_t pid, std::chrono::milliseconds limit);

// Runs fn on a thread; when it has not returned within the limit the test
// process ends with a message instead of hanging the suite.
void RunWithin(std::chrono::seconds limit, const std::function<void()>& fn, const char* what);

}  // namespace installtest
