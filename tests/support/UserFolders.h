// CScopedUserFolders: points this process's profile, Downloads and temp
// folders at folders of a test for one scope, so that the installer's
// downloads and temp files land there and not in the user's own.
#pragma once

#include <string>

#include "support/ScopedEnv.h"

// POSIX: $HOME and $TMPDIR. Windows: %USERPROFILE%, %TMP% and %TEMP%, and the
// Downloads known folder itself, which is the user's setting, not the
// process's: only in wine's private prefix, and suites using it there hold
// a common ctest lock. Everything is put back by the destructor. One at a
// time per process; the test thread makes and ends it.
class CScopedUserFolders {
public:
    // home and temp: existing absolute folders (UTF-8).
    CScopedUserFolders(const std::string& home, const std::string& temp);
    ~CScopedUserFolders();
    CScopedUserFolders(const CScopedUserFolders&) = delete;
    CScopedUserFolders& operator=(const CScopedUserFolders&) = delete;

    // Empty when the folders were moved; else why not (the test skips).
    const std::string& Unavailable() const { return m_strUnavailable; }
    // The Downloads folder the installer now sees, ending in the separator.
    const std::string& Downloads() const { return m_strDownloads; }

private:
    CScopedEnvList m_env;
    std::string m_strDownloads;
    std::string m_strSavedDownloads;  // Windows: the folder to move Downloads back to
    std::string m_strUnavailable;
};
