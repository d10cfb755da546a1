// What the install context takes from a Windows system: the temp folder from
// %TMP%, and an InstallLocation written by another program as an expandable
// string (REG_EXPAND_SZ), which the store itself never writes.
#include <gtest/gtest.h>

#include <string>

#include "core/InstallPublic.h"
#include "core/TextHelpers.h"
#include "platform/Registry.h"
#include "platform/SystemHeaders.h"
#include "platform/SystemInfo.h"
#include "support/RegistrySandbox.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// The first call reads TMP and appends a backslash; the second call, made after TMP points
// elsewhere, must still return the cached first result.
TEST(InstallPublic, TempFolderFollowsTmp)
{
    CTempDir temp;
    CScopedEnv env("TMP", temp.Path().c_str());
    CInstallPublic c;
    const std::wstring first = c.GetTempFolder();
    EXPECT_EQ(first, Utf8ToWide(temp.Path() + "\\"));
    CTempDir other;
    CScopedEnv moved("TMP", other.Path().c_str());
    EXPECT_EQ(c.GetTempFolder(), first);  // computed once per context
}

TEST(InstallPublicSystemRegistry, ExpandableInstalledLocation)
{
    platform::_tagSystemInfo info;
    CInstallPublic().QueryNativeSystemInfo(&info);
    // The key is written with KEY_WOW64_64KEY, the 64-bit view, so the test runs only on AMD64.
    if (info.wProcessorArchitecture != platform::PROCESSOR_ARCHITECTURE_AMD64) {
        GTEST_SKIP() << "the 64-bit view is read on a 64-bit x86 machine";
    }
    // The test writes to HKEY_LOCAL_MACHINE only after the sandbox reports that it is ready.
    CRegistrySandbox registry;
    ASSERT_TRUE(registry.IsReady());
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                              L"{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1",
                              0, nullptr, 0, platform::KEY_SET_VALUE | platform::KEY_WOW64_64KEY, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const wchar_t kValue[] = L"C:\\Programs\\R";
    // sizeof kValue includes the terminating null wchar_t. The string holds no %-variables, so the
    // value read back must match it exactly.
    const LONG nResult =
        RegSetValueExW(hKey, L"InstallLocation", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(kValue), sizeof kValue);
    // The key is closed before the result is asserted, so a failed write does not leave the handle
    // open.
    RegCloseKey(hKey);
    ASSERT_EQ(nResult, ERROR_SUCCESS);
    CInstallPublic c;
    EXPECT_EQ(c.ReadInstalledLocation(), kValue);
    EXPECT_TRUE(c.FindInstalledLocation());
    EXPECT_EQ(c.GetInstallDir(), kValue);
}

}  // namespace
