// What the fault matrix does differently on each system (posix/, win32/): a
// small private disk for the Downloads folder, the threads of a process, and
// the program a row puts in place of a checked package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when this machine lets the driver have a private tmpfs; otherwise
// `reason` says what was refused or why the system has none. scratch: a
// folder path of the test's for the probe.
bool CanMountPrivateTmpfs(const std::string& scratch, std::string& reason);

// The command line that runs `command` with a tmpfs of `size` over
// `folder` (POSIX: unshare -rm and mount; empty where there is none).
std::vector<std::string> WithPrivateTmpfs(const std::string& size, const std::string& folder,
                                          const std::vector<std::string>& command);

// Threads of a running process, -1 once it is gone.
int ThreadsOf(int64_t pid);

// Writes to `path` a program the installer could start as a package: run,
// it writes "ran" into `marker` and "swapped" into `installedExe`. `bytes`
// receives what was written (what the Downloads folder holds if the file
// stays there). False when it cannot be made.
bool WriteSwapReplacement(const std::string& path, const std::string& marker, const std::string& installedExe,
                          std::string& bytes);

// Folders of the user's profile (relative, with '/') in which the system
// itself writes during a run, not the installer. Windows: the certificate
// checks of TLS connections keep their download cache there.
std::vector<std::string> SystemWritesInProfile();
