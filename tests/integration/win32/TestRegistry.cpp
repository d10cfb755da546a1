// CScopedTestRegistry on Windows: the framework's key in wine's private
// prefix, removed before and after the test.
#include "integration/TestRegistry.h"

#include "platform/Registry.h"
#include "support/win32/LinuxPath.h"

namespace {

// Deletes the key from the process's LocalMachine view without checking the result; the
// constructor checks afterwards with KeyExists.
void RemoveKey(const std::wstring& key)
{
    using namespace platform;
    CRegistryStore::DeleteKey(E_HIVE::LocalMachine, key, KEY_ALL_ACCESS);
}

}  // namespace

CScopedTestRegistry::CScopedTestRegistry(const std::string&, const std::wstring& key) : m_strKey(key)
{
    if (!RunningUnderWine()) {
        m_strUnavailable = "the framework's registry key is this machine's own outside wine";
        return;
    }
    RemoveKey(m_strKey);
    // A key that survives removal would let an earlier test's values decide this one, so the test
    // is told to stand down.
    if (platform::CRegistryStore::KeyExists(platform::E_HIVE::LocalMachine, m_strKey, platform::KEY_READ))
        m_strUnavailable = "the framework's registry key cannot be removed";
}

CScopedTestRegistry::~CScopedTestRegistry()
{
    // Only a key this scope cleared is removed again.
    if (m_strUnavailable.empty()) RemoveKey(m_strKey);
}
