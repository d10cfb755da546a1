// CRegistryShadow: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process
// redirected (RegOverridePredefKey) to fresh keys of its own under
// HKCU\Software\TarnwickTest, so that a test can write "machine" keys without
// touching the machine's. Child processes do not inherit the redirection.
#pragma once

#include <string>

#include "platform/SystemHeaders.h"

class CRegistryShadow {
public:
    CRegistryShadow() = default;
    ~CRegistryShadow() { Stop(); }
    CRegistryShadow(const CRegistryShadow&) = delete;
    CRegistryShadow& operator=(const CRegistryShadow&) = delete;

    // Makes both shadows (the machine's with a SOFTWARE\Wow6432Node subtree,
    // as a 64-bit machine has) and redirects both predefined keys to them.
    // False, with nothing redirected, when a step fails.
    bool Start();
    // Puts both predefined keys back and deletes the shadows. True when each
    // step succeeded (also when nothing was started).
    bool Stop();
    bool IsActive() const { return m_bRedirected; }

    // The shadows, opened through the real HKCU (64-bit view, no
    // redirection): where the redirected writes really land.
    HKEY Machine() const { return m_hMachine; }
    HKEY User() const { return m_hUser; }
    // The shadows' parent under the real HKCU.
    const std::wstring& BasePath() const { return m_strBase; }

private:
    std::wstring m_strBase;
    HKEY m_hMachine = nullptr;
    HKEY m_hUser = nullptr;
    bool m_bRedirected = false;
};
