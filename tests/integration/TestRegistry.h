// CScopedTestRegistry: the registry the framework setup records itself in,
// made the test's own for one scope, so that one test's "Release" value
// does not decide the next test's run.
#pragma once

#include <string>

#include "support/ScopedEnv.h"

// POSIX: the store's folder (for this process and, through
// TARNWICK_REGISTRY_DIR, the packages it starts) is the test's folder.
// Windows: the store is the system's registry, which child processes share;
// the framework's key is removed at the start and at the end. That is done
// only in wine's private prefix: on a real machine the key is the installed
// framework's own, and the suite says so through Unavailable().
class CScopedTestRegistry {
public:
    // folder: an existing folder of the test (unused on Windows); key: the
    // LocalMachine key (the process's own view) the test and its packages write.
    CScopedTestRegistry(const std::string& folder, const std::wstring& key);
    ~CScopedTestRegistry();
    CScopedTestRegistry(const CScopedTestRegistry&) = delete;
    CScopedTestRegistry& operator=(const CScopedTestRegistry&) = delete;

    // Empty when the test may use the registry; else why not.
    const std::string& Unavailable() const { return m_strUnavailable; }

private:
    CScopedEnvList m_env;
    std::wstring m_strKey;
    std::string m_strUnavailable;
};
