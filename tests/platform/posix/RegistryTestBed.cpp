// The registry test bed on Linux: the store's hive files in a temp folder of
// the test, and their text read back.
#include "platform/RegistryTestBed.h"

#include <sys/stat.h>

#include "platform/TextCodec.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace platform_test {

struct CRegistryTestBed::_tagState {
    CTempDir dir{"tarnwick-registry"};

    std::string HiveText(const char* file) const { return ReadFileBytes(dir.File(file)); }
    bool HasFile(const char* file) const
    {
        struct stat st;
        return stat(dir.File(file).c_str(), &st) == 0;
    }
};

CRegistryTestBed::CRegistryTestBed() : m_pState(std::make_unique<_tagState>())
{
    if (IsReady()) platform::CRegistryStore::SetFolder(platform::detail::FromNative(m_pState->dir.Path()));
}

CRegistryTestBed::~CRegistryTestBed() { platform::CRegistryStore::SetFolder(L""); }

bool CRegistryTestBed::IsReady() const { return !m_pState->dir.Path().empty(); }

std::wstring CRegistryTestBed::ProgramPath() { return L"/opt/tarnwick"; }

void CRegistryTestBed::ExpectRoundTripStored() const
{
    // Names keep their first spelling in the file; the string is escaped.
    const std::string hive = m_pState->HiveText("user.reg");
    EXPECT_EQ(hive.rfind("REGEDIT4\n\n", 0), 0u);
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Vantrel\\App]\n"), std::string::npos);
    EXPECT_NE(hive.find("\"Count\"=dword:00000007\n"), std::string::npos);
    EXPECT_EQ(hive.find("\"count\""), std::string::npos);
    EXPECT_NE(hive.find("@=\"default\"\n"), std::string::npos);
    EXPECT_NE(hive.find("\"Path\"=\"C:\\\\Program \\\"Files\\\"\\nline two \xc3\xa9"), std::string::npos);
    // The machine's hive is a file of its own and was not made.
    EXPECT_FALSE(m_pState->HasFile("system.reg"));
}

void CRegistryTestBed::ExpectViewsStoredApart(const std::wstring& key, const std::wstring& wowKey,
                                              const std::wstring& x86, const std::wstring& x64) const
{
    const std::string hive = m_pState->HiveText("system.reg");
    const auto section = [&](const std::wstring& path, const std::wstring& value) {
        return "[HKEY_LOCAL_MACHINE\\" + platform::detail::ToNative(path) + "]\n\"InstallLocation\"=\"" +
               platform::detail::ToNative(value) + "\"\n";
    };
    // Backslashes in the strings are doubled in the file.
    const auto escaped = [](std::wstring text) {
        for (size_t at = text.find(L'\\'); at != std::wstring::npos; at = text.find(L'\\', at + 2)) {
            text.insert(at, 1, L'\\');
        }
        return text;
    };
    EXPECT_NE(hive.find(section(wowKey, escaped(x86))), std::string::npos) << hive;
    EXPECT_NE(hive.find(section(key, escaped(x64))), std::string::npos) << hive;
}

void CRegistryTestBed::ExpectUserHiveUntouched() const { EXPECT_FALSE(m_pState->HasFile("user.reg")); }

}  // namespace platform_test
