// The registry test bed on Windows: HKLM and HKCU of this process redirected
// to private keys (removed at the end, which is checked), and the values read
// straight from those keys, without the store.
#include "platform/RegistryTestBed.h"

#include <vector>

#include "platform/SystemHeaders.h"
#include "support/win32/RegistryShadow.h"

namespace platform_test {

using platform::KEY_QUERY_VALUE;

namespace {

// The system's flag of the 64-bit view (this layer's names hide the macros).
constexpr REGSAM kView64 = 0x0100;

// A string read from a shadow (64-bit view, no redirection): where the
// store's write really landed.
bool RawString(HKEY shadow, const std::wstring& key, const std::wstring& name, std::wstring& text)
{
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(shadow, key.c_str(), 0, KEY_QUERY_VALUE | kView64, &handle) != ERROR_SUCCESS) {
        return false;
    }
    wchar_t buffer[512] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const LONG rc =
        ::RegQueryValueExW(handle, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(handle);
    text = buffer;
    return rc == ERROR_SUCCESS;
}

}  // namespace

struct CRegistryTestBed::_tagState {
    CRegistryShadow shadow;
    bool bStarted = false;
};

CRegistryTestBed::CRegistryTestBed() : m_pState(std::make_unique<_tagState>())
{
    m_pState->bStarted = m_pState->shadow.Start();
}

CRegistryTestBed::~CRegistryTestBed()
{
    if (!m_pState->bStarted) return;
    const std::wstring base = m_pState->shadow.BasePath();
    EXPECT_TRUE(m_pState->shadow.Stop());
    HKEY gone = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, KEY_QUERY_VALUE, &gone), ERROR_FILE_NOT_FOUND);
}

bool CRegistryTestBed::IsReady() const { return m_pState->bStarted; }

std::wstring CRegistryTestBed::ProgramPath() { return L"C:\\Tarnwick\\x.exe"; }

void CRegistryTestBed::ExpectRoundTripStored() const
{
    // Strings are stored with their terminating NUL.
    HKEY app = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(m_pState->shadow.User(), kRoundTripKey.c_str(), 0, KEY_QUERY_VALUE, &app),
              ERROR_SUCCESS);
    std::vector<wchar_t> raw(kTrickyText.size() + 8, L'x');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
    EXPECT_EQ(::RegQueryValueExW(app, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(raw.data()), &size),
              ERROR_SUCCESS);
    ::RegCloseKey(app);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, (kTrickyText.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(raw[kTrickyText.size()], L'\0');
    // The machine's shadow got nothing.
    HKEY machine = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(m_pState->shadow.Machine(), L"Software\\Vantrel", 0, KEY_QUERY_VALUE | kView64,
                              &machine),
              ERROR_FILE_NOT_FOUND);
}

void CRegistryTestBed::ExpectViewsStoredApart(const std::wstring& key, const std::wstring& wowKey,
                                              const std::wstring& x86, const std::wstring& x64) const
{
    std::wstring text;
    EXPECT_TRUE(RawString(m_pState->shadow.Machine(), wowKey, L"InstallLocation", text));
    EXPECT_EQ(text, x86);
    EXPECT_TRUE(RawString(m_pState->shadow.Machine(), key, L"InstallLocation", text));
    EXPECT_EQ(text, x64);
}

void CRegistryTestBed::ExpectUserHiveUntouched() const
{
    HKEY software = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(m_pState->shadow.User(), L"Software\\Microsoft", 0, KEY_QUERY_VALUE, &software),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace platform_test
