// CScopedTestRegistry on POSIX: the store's folder points at the test's.
#include "integration/TestRegistry.h"

#include "core/TextHelpers.h"
#include "platform/Registry.h"

CScopedTestRegistry::CScopedTestRegistry(const std::string& folder, const std::wstring& key) : m_strKey(key)
{
    m_env.Set("TARNWICK_REGISTRY_DIR", folder);
    platform::CRegistryStore::SetFolder(Utf8ToWide(folder));
}

CScopedTestRegistry::~CScopedTestRegistry()
{
    platform::CRegistryStore::SetFolder(L"");
    m_env.Restore();
}
