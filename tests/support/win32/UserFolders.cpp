// CScopedUserFolders on Windows: the temp folder comes from %TMP%/%TEMP%. The
// shell makes the profile folder of the profiles folder in the machine's
// profile list and the user's name (expanding %USERPROFILE% the same way,
// never from the environment), so the profile list's value is changed, and
// its old data and type are put back at the end.
#include "support/UserFolders.h"

#include "platform/SystemHeaders.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/TextCodec.h"
#include "support/win32/LinuxPath.h"

namespace {

const wchar_t kProfileList[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const wchar_t kProfilesValue[] = L"ProfilesDirectory";

bool ReadValue(DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kProfileList, kProfilesValue, RRF_RT_ANY | RRF_NOEXPAND, &type,
                       nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    return ::RegGetValueW(HKEY_LOCAL_MACHINE, kProfileList, kProfilesValue, RRF_RT_ANY | RRF_NOEXPAND, &type,
                          data.data(), &size) == ERROR_SUCCESS;
}

bool WriteValue(DWORD type, const void* data, size_t size)
{
    return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProfileList, kProfilesValue, type, data,
                             static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

std::wstring UserName()
{
    wchar_t name[257];
    DWORD size = 257;
    return ::GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

}  // namespace

CScopedUserFolders::CScopedUserFolders(const std::string& folder)
{
    using platform::detail::FromNative;
    using platform::detail::ToNative;
    const std::string profiles = folder + "\\profiles";
    const std::wstring user = UserName();
    m_strHome = profiles + "\\" + ToNative(user);
    m_strTemp = folder + "\\tmp";
    m_strDownloads = m_strHome + "\\Downloads\\";
    if (!RunningUnderWine()) {
        m_strUnavailable = "moving the profile folder would change this machine's profile list outside wine";
        return;
    }
    std::error_code error;
    // The system's own folders of a new profile: the certificate checks of
    // TLS connections keep their caches there.
    for (const std::string& dir : {m_strHome + "\\AppData\\Local\\Microsoft\\Windows\\INetCache",
                                   m_strHome + "\\AppData\\LocalLow", m_strHome + "\\AppData\\Roaming", m_strTemp}) {
        if (user.empty() || !std::filesystem::create_directories(std::filesystem::u8path(dir), error)) {
            m_strUnavailable = "cannot make " + dir;
            return;
        }
    }
    m_env.Set("USERPROFILE", m_strHome);
    m_env.Set("TMP", m_strTemp);
    m_env.Set("TEMP", m_strTemp);
    DWORD type = 0;
    std::vector<BYTE> saved;
    if (!ReadValue(type, saved)) {
        m_strUnavailable = "the profiles folder's registry value cannot be read";
        return;
    }
    const std::wstring value = FromNative(profiles);
    if (!WriteValue(REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t))) {
        m_strUnavailable = "the profiles folder's registry value cannot be written";
        return;
    }
    m_nSavedType = type;
    m_strSavedProfiles.assign(saved.begin(), saved.end());
}

CScopedUserFolders::~CScopedUserFolders()
{
    if (m_nSavedType != 0) WriteValue(m_nSavedType, m_strSavedProfiles.data(), m_strSavedProfiles.size());
    m_env.Restore();
}
