// The product's uninstall entry as an earlier installation leaves it.
#include "SystemFacts.h"
#include "platform/Registry.h"

namespace {

// The product's entry in the machine's uninstall list; the braced identifier is used as written.
const wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";

}  // namespace

// Creates the key before writing to it, in the 64-bit registry view with full access, then stores
// the folder as the InstallLocation string.
void RecordTestInstallation(const std::wstring& folder)
{
    using platform::CRegistryStore;
    const uint32_t access = platform::KEY_ALL_ACCESS | platform::KEY_WOW64_64KEY;
    CRegistryStore::CreateKey(platform::E_HIVE::LocalMachine, kUninstallKey, access);
    CRegistryStore::SetString(platform::E_HIVE::LocalMachine, kUninstallKey, L"InstallLocation", folder,
                              access);
}
