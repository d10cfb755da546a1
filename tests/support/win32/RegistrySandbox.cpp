// The registry sandbox on Windows: HKLM and HKCU of this process redirected
// to private keys of the real HKCU.
#include "support/RegistrySandbox.h"

#include <atomic>
#include <string>

#include "platform/SystemHeaders.h"

namespace {

// The system's access values, whose names the platform layer's header takes.
constexpr REGSAM kAllAccess = 0xF003F;
constexpr REGSAM kView64 = 0x0100;
constexpr REGSAM kRead = 0x20019;

// Keys of the machine that the system's own libraries read through
// HKEY_LOCAL_MACHINE, so that the redirection must not hide them: the font
// list, from which DirectWrite builds its system collection (with the key
// missing, wine's DirectWrite fails that and then crashes while making a font
// fallback), and the display devices and the graphics card's device entry,
// without which wined3d has no output and Direct2D no off-screen target. The shadow keeps copies.
const wchar_t* const kSystemKeys[] = {
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
    L"HARDWARE\\DEVICEMAP\\VIDEO",
    L"SYSTEM\\CurrentControlSet\\Enum\\PCI",
};

// Copies those keys into the machine shadow; false when a copy cannot be
// made (a key the system lacks stays empty).
bool CopySystemKeys(HKEY hMachine)
{
    for (const wchar_t* key : kSystemKeys) {
        HKEY hCopy = nullptr;
        if (RegCreateKeyExW(hMachine, key, 0, nullptr, 0, kAllAccess | kView64, nullptr, &hCopy, nullptr) !=
            ERROR_SUCCESS) {
            return false;
        }
        HKEY hReal = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, kRead | kView64, &hReal) == ERROR_SUCCESS) {
            RegCopyTreeW(hReal, nullptr, hCopy);
            RegCloseKey(hReal);
        }
        RegCloseKey(hCopy);
    }
    return true;
}

}  // namespace

struct CRegistrySandbox::_tagState {
    std::wstring strBase;
    HKEY hMachine = nullptr;
    HKEY hUser = nullptr;
    bool bRedirected = false;
};

CRegistrySandbox::CRegistrySandbox() : m_pState(std::make_unique<_tagState>())
{
    static std::atomic<unsigned> s_nNext{0};
    _tagState& state = *m_pState;
    state.strBase = L"Software\\TarnwickTest\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++s_nNext);
    // Both shadows are opened through the real HKCU before either key is
    // redirected.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (state.strBase + L"\\HKLM").c_str(), 0, nullptr, 0, kAllAccess,
                        nullptr, &state.hMachine, nullptr) != ERROR_SUCCESS ||
        RegCreateKeyExW(HKEY_CURRENT_USER, (state.strBase + L"\\HKCU").c_str(), 0, nullptr, 0, kAllAccess,
                        nullptr, &state.hUser, nullptr) != ERROR_SUCCESS) {
        return;
    }
    // Its presence makes the 32-bit view of the shadow's SOFTWARE its own subtree.
    HKEY hNode = nullptr;
    if (RegCreateKeyExW(state.hMachine, L"SOFTWARE\\Wow6432Node", 0, nullptr, 0, kAllAccess | kView64,
                        nullptr, &hNode, nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegCloseKey(hNode);
    if (!CopySystemKeys(state.hMachine)) return;
    if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, state.hMachine) != ERROR_SUCCESS) return;
    if (RegOverridePredefKey(HKEY_CURRENT_USER, state.hUser) != ERROR_SUCCESS) {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        return;
    }
    state.bRedirected = true;
}

CRegistrySandbox::~CRegistrySandbox()
{
    _tagState& state = *m_pState;
    if (state.bRedirected) {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    }
    if (state.hMachine) RegCloseKey(state.hMachine);
    if (state.hUser) RegCloseKey(state.hUser);
    RegDeleteTreeW(HKEY_CURRENT_USER, state.strBase.c_str());
}

bool CRegistrySandbox::IsReady() const { return m_pState->bRedirected; }
