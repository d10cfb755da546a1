// CScopedUserFolders on POSIX: the profile and temp folders come from the
// environment, and Downloads is a folder of the profile.
#include "support/UserFolders.h"

#include <sys/stat.h>

CScopedUserFolders::CScopedUserFolders(const std::string& folder)
    : m_strHome(folder + "/home"), m_strTemp(folder + "/tmp"), m_strDownloads(m_strHome + "/Downloads/")
{
    for (const std::string& dir : {m_strHome, m_strTemp}) {
        if (::mkdir(dir.c_str(), 0700) != 0) {
            m_strUnavailable = "cannot make " + dir;
            return;
        }
    }
    m_env.Set("HOME", m_strHome);
    m_env.Set("TMPDIR", m_strTemp);
}

CScopedUserFolders::~CScopedUserFolders() { m_env.Restore(); }
