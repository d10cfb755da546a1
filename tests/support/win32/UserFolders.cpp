// CScopedUserFolders on Windows: the temp folder comes from %TMP%/%TEMP%. The
// shell reads the Downloads known folder from the user's registry and
// expands %USERPROFILE% there from the profile list, not from the
// environment, and a shadow of the user's hive is not seen by it (wine
// opens the hive by its own name); so the folder itself is moved with
// SHSetKnownFolderPath and moved back at the end. That changes the user's
// setting: it is done only in wine's private test prefix, and the suites
// that use it hold one lock so that no two processes move it at once.
#include "support/UserFolders.h"

#include "platform/SystemHeaders.h"

#include <shlobj.h>

#include "platform/TextCodec.h"
#include "support/win32/LinuxPath.h"

namespace {

std::wstring DownloadsFolder()
{
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace

CScopedUserFolders::CScopedUserFolders(const std::string& home, const std::string& temp)
{
    m_env.Set("USERPROFILE", home);
    m_env.Set("TMP", temp);
    m_env.Set("TEMP", temp);
    m_strDownloads = home + "\\Downloads\\";
    if (!RunningUnderWine()) {
        m_strUnavailable = "moving the Downloads folder would change this user's own setting outside wine";
        return;
    }
    m_strSavedDownloads = platform::detail::ToNative(DownloadsFolder());
    if (m_strSavedDownloads.empty()) {
        m_strUnavailable = "the Downloads known folder cannot be read";
        return;
    }
    const std::wstring downloads = platform::detail::FromNative(home + "\\Downloads");
    if (FAILED(::SHSetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, downloads.c_str()))) {
        m_strUnavailable = "SHSetKnownFolderPath failed";
        m_strSavedDownloads.clear();
    }
}

CScopedUserFolders::~CScopedUserFolders()
{
    if (!m_strSavedDownloads.empty())
        ::SHSetKnownFolderPath(FOLDERID_Downloads, 0, nullptr,
                               platform::detail::FromNative(m_strSavedDownloads).c_str());
    m_env.Restore();
}
