// CScopedUserFolders on POSIX: the profile and temp folders come from the
// environment, and Downloads is a folder of the profile.
#include "support/UserFolders.h"

CScopedUserFolders::CScopedUserFolders(const std::string& home, const std::string& temp)
{
    m_env.Set("HOME", home);
    m_env.Set("TMPDIR", temp);
    m_strDownloads = home + "/Downloads/";
}

CScopedUserFolders::~CScopedUserFolders() { m_env.Restore(); }
