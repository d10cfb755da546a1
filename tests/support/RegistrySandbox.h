// A registry of the test's own, so that code under test reads and writes
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER without touching the machine's.
#pragma once

#include <memory>

// Linux: the platform layer's hive files go to a temp folder of the sandbox
// (platform::CRegistryStore::SetFolder). Windows: both predefined keys are
// redirected for this process (RegOverridePredefKey) to fresh keys under
// HKCU\Software\TarnwickTest, where the 32-bit view of SOFTWARE is its
// Wow6432Node subtree as on a 64-bit machine; they are removed at the end.
// Child processes do not see it on Windows. One sandbox at a time per
// process, made and ended on one thread.
class CRegistrySandbox {
public:
    CRegistrySandbox();
    ~CRegistrySandbox();
    CRegistrySandbox(const CRegistrySandbox&) = delete;
    CRegistrySandbox& operator=(const CRegistrySandbox&) = delete;

    // False when the sandbox could not be set up (the real registry is in use then).
    bool IsReady() const;

private:
    struct _tagState;
    std::unique_ptr<_tagState> m_pState;
};
