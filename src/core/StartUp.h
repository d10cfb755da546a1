// Start-up and shut-down of the installer process: crash dump, compatibility
// value, HTTP library and install context, single-instance test, teardown.
#pragma once

#include <functional>
#include <string>

// What the entry point hands to start-up and shut-down from the libraries
// that sit above the core (the HTTP library, the merge worker, the hub).
// An empty callable is skipped.
struct _tagProcessHooks {
    std::function<void()> fnHttpGlobalInit;
    std::function<void()> fnHttpGlobalCleanup;
    std::function<void()> fnReleaseMergeWorker;
    std::function<void()> fnReleaseMessageHub;
};

// All of these run on the user-interface thread during start-up or shut-down.

// Installs the fatal-signal handler that writes Brevimo_dmp.dmp into the
// user's private folder (platform::GetUserFolder).
bool InstallCrashDump();

// Writes DWORD 1 named after the executable's full path into the Program
// Compatibility Assistant's list under HKCU; the key is opened, never
// created. True when the value was written.
bool MarkCompatibilityHandled();

// HTTP library set-up, then the install context and its Config.ini read
// from exeFolder (ending in '/'). DPI awareness has no counterpart here.
void StartUp(const _tagProcessHooks& hooks, const std::wstring& exeFolder);

// True when another copy of the installer holds `name`; pbFinishing (when
// given) is set when that copy's window has closed and it only waits for its
// setup to finish (MarkSetupFinishing). The lock lives in a function-local
// static install context until process exit.
bool IsAnotherCopyRunning(const std::wstring& name, bool* pbFinishing = nullptr);

// The windows have closed but a setup package still runs: copies started
// from now on learn that this one is only finishing.
void MarkSetupFinishing();

// Teardown in a fixed order: merge worker, message hub (their destructors
// join their worker threads), then HTTP library cleanup and the install
// context, which those threads use until they are joined.
void ShutDown(const _tagProcessHooks& hooks);
