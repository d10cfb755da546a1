// CScopedUserFolders: points this process's profile (and so its Downloads
// folder) and temp folder at folders of a test for one scope, so that the
// installer's downloads and temp files land there and not in the user's own.
#pragma once

#include <string>

#include "support/ScopedEnv.h"

// POSIX: $HOME and $TMPDIR. Windows: %TMP% and %TEMP%, and the profile
// folder, which the shell builds from the machine's profiles folder and the
// user's name, not from the environment: the profiles folder in the
// registry is changed, which every process of the machine sees. That is done
// only in wine's private test prefix, and the suites using it there hold a
// common ctest lock. Child processes see the same folders. Everything is put
// back by the destructor. One at a time per process; the test thread makes
// and ends it.
class CScopedUserFolders {
public:
    // Makes the profile and temp folders under folder (an existing absolute
    // folder, UTF-8).
    explicit CScopedUserFolders(const std::string& folder);
    ~CScopedUserFolders();
    CScopedUserFolders(const CScopedUserFolders&) = delete;
    CScopedUserFolders& operator=(const CScopedUserFolders&) = delete;

    // Empty when the folders were moved; else why not (the test skips).
    const std::string& Unavailable() const { return m_strUnavailable; }
    // The profile and temp folders, without a trailing separator.
    const std::string& Home() const { return m_strHome; }
    const std::string& Temp() const { return m_strTemp; }
    // The profile's Downloads folder, ending in the separator.
    const std::string& Downloads() const { return m_strDownloads; }

private:
    CScopedEnvList m_env;
    std::string m_strHome, m_strTemp, m_strDownloads;
    // Windows: the profiles folder's registry value before, as its bytes and type.
    std::string m_strSavedProfiles;
    unsigned long m_nSavedType = 0;
    std::string m_strUnavailable;
};
