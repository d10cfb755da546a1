// The per-process registry redirection of the Windows tests.
#include "support/win32/RegistryShadow.h"

#include <atomic>

namespace {

// The system's access values (platform/Registry.h hides the macros).
constexpr REGSAM kAllAccess = 0xF003F;
constexpr REGSAM kView64 = 0x0100;

}  // namespace

bool CRegistryShadow::Start()
{
    if (!Stop()) return false;
    static std::atomic<unsigned> s_nCounter{0};
    m_strBase = L"Software\\TarnwickTest\\" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                std::to_wstring(::GetTickCount64()) + L"_" + std::to_wstring(++s_nCounter);
    // Both shadows are opened through the real HKCU before either predefined
    // key is redirected.
    bool ok = ::RegCreateKeyExW(HKEY_CURRENT_USER, (m_strBase + L"\\HKLM").c_str(), 0, nullptr, 0, kAllAccess,
                                nullptr, &m_hMachine, nullptr) == ERROR_SUCCESS &&
              ::RegCreateKeyExW(HKEY_CURRENT_USER, (m_strBase + L"\\HKCU").c_str(), 0, nullptr, 0, kAllAccess,
                                nullptr, &m_hUser, nullptr) == ERROR_SUCCESS;
    // With this subtree the 32-bit view of SOFTWARE is redirected into it,
    // as under the real HKLM.
    HKEY node = nullptr;
    ok = ok && ::RegCreateKeyExW(m_hMachine, L"SOFTWARE\\Wow6432Node", 0, nullptr, 0, kAllAccess | kView64,
                                 nullptr, &node, nullptr) == ERROR_SUCCESS;
    if (node != nullptr) ::RegCloseKey(node);
    ok = ok && ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_hMachine) == ERROR_SUCCESS;
    m_bRedirected = ok;
    ok = ok && ::RegOverridePredefKey(HKEY_CURRENT_USER, m_hUser) == ERROR_SUCCESS;
    if (!ok) Stop();
    return ok;
}

bool CRegistryShadow::Stop()
{
    bool ok = true;
    if (m_bRedirected) {
        ok = ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr) == ERROR_SUCCESS;
        ok = ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr) == ERROR_SUCCESS && ok;
        m_bRedirected = false;
    }
    if (m_hMachine != nullptr) ::RegCloseKey(m_hMachine);
    if (m_hUser != nullptr) ::RegCloseKey(m_hUser);
    m_hMachine = m_hUser = nullptr;
    if (!m_strBase.empty()) {
        ok = ::RegDeleteTreeW(HKEY_CURRENT_USER, m_strBase.c_str()) == ERROR_SUCCESS && ok;
        // The common parent goes with the last shadow; while another
        // process's shadow is in it, the system refuses.
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TarnwickTest");
        m_strBase.clear();
    }
    return ok;
}
