// Tests of the registry store on the real Windows registry. HKLM and HKCU are
// redirected, in this process only, to private keys under
// HKCU\Software\TarnwickTest\<unique>, removed at the end: the machine's own
// product keys are never written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Win32TestHelpers.h"
#include "platform/Registry.h"
#include "support/win32/RegistryShadow.h"

using namespace platform;
using namespace win32_test;

namespace {

const std::wstring kUninstall =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";
// The system's access flags (this layer's names hide the system's macros).
constexpr REGSAM kAll = 0xF003F;
constexpr REGSAM kView64 = 0x0100;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_shadow.Start());
        m_strBase = m_shadow.BasePath();
        m_hMachine = m_shadow.Machine();
        m_hUser = m_shadow.User();
    }

    void TearDown() override
    {
        EXPECT_TRUE(m_shadow.Stop());
        HKEY gone = nullptr;
        EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, m_strBase.c_str(), 0, KEY_QUERY_VALUE, &gone),
                  ERROR_FILE_NOT_FOUND);
    }

    // A value read straight from a shadow (64-bit view, no redirection):
    // where the store's write really landed.
    static bool RawString(HKEY shadow, const std::wstring& key, const std::wstring& name, std::wstring& text)
    {
        HKEY handle = nullptr;
        if (::RegOpenKeyExW(shadow, key.c_str(), 0, KEY_QUERY_VALUE | kView64, &handle) != ERROR_SUCCESS) {
            return false;
        }
        wchar_t buffer[512] = {};
        DWORD size = sizeof(buffer) - sizeof(wchar_t);
        const LONG rc = ::RegQueryValueExW(handle, name.c_str(), nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(buffer), &size);
        ::RegCloseKey(handle);
        text = buffer;
        return rc == ERROR_SUCCESS;
    }

    // Writes a value of any kind and bytes straight into the HKCU shadow.
    void RawSet(const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD size)
    {
        HKEY handle = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(m_hUser, key.c_str(), 0, nullptr, 0, kAll, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(::RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        ::RegCloseKey(handle);
    }

    CRegistryShadow m_shadow;
    std::wstring m_strBase;
    HKEY m_hMachine = nullptr;
    HKEY m_hUser = nullptr;
};

TEST_F(RegistryTest, ValuesRoundTripAndNamesIgnoreCase)
{
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", KEY_ALL_ACCESS));
    const std::wstring tricky = L"C:\\Program \"Files\"\nline two \u00e9\u4e2d\U0001F600";
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"Path", tricky,
                                          KEY_ALL_ACCESS));
    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, L"software\\VANTREL\\app", L"Count",
                                         0xABCD1234u, KEY_ALL_ACCESS));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"", L"default",
                                          KEY_ALL_ACCESS));

    std::wstring text;
    uint32_t number = 0;
    EXPECT_TRUE(
        CRegistryStore::QueryString(E_HIVE::CurrentUser, L"SOFTWARE\\vantrel\\App", L"path", text, KEY_READ));
    EXPECT_EQ(text, tricky);
    EXPECT_TRUE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"COUNT", number,
                                           KEY_READ));
    EXPECT_EQ(number, 0xABCD1234u);
    EXPECT_TRUE(
        CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"", text, KEY_READ));
    EXPECT_EQ(text, L"default");
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"Count", KEY_READ),
              E_REG_TYPE::Dword);
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"Path", KEY_READ),
              E_REG_TYPE::String);
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"Nope", KEY_READ),
              E_REG_TYPE::None);
    // A value of the other type is not returned.
    EXPECT_FALSE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"Path", number,
                                            KEY_READ));
    EXPECT_FALSE(CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"Count", text,
                                             KEY_READ));
    // Replacing keeps one value.
    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"count", 7,
                                         KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"Count", number,
                                           KEY_READ));
    EXPECT_EQ(number, 7u);

    // Strings are stored with their terminating NUL.
    HKEY app = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(m_hUser, L"Software\\Vantrel\\App", 0, KEY_QUERY_VALUE, &app), ERROR_SUCCESS);
    std::vector<wchar_t> raw(tricky.size() + 8, L'x');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
    EXPECT_EQ(::RegQueryValueExW(app, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(raw.data()), &size),
              ERROR_SUCCESS);
    ::RegCloseKey(app);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, (tricky.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(raw[tricky.size()], L'\0');

    // The other hive is a tree of its own and stays untouched.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::LocalMachine, L"Software\\Vantrel\\App", KEY_WOW64_64KEY));
    // The store has no folder on Windows; setting one changes nothing.
    CRegistryStore::SetFolder(L"C:\\elsewhere");
    EXPECT_EQ(CRegistryStore::GetFolder(), L"");
    EXPECT_TRUE(
        CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"", text, KEY_READ));
    CRegistryStore::SetFolder(L"");
}

TEST_F(RegistryTest, LocalMachineSoftwareHasTwoViews)
{
    std::wstring text;
    ASSERT_TRUE(
        CRegistryStore::CreateKey(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", L"C:\\x64",
                                          KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    // The 64-bit value is not seen from the default (32-bit) view.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text,
                                             KEY_ALL_ACCESS));

    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", L"C:\\x86",
                                          KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text,
                                            KEY_ALL_ACCESS | KEY_WOW64_32KEY));
    EXPECT_EQ(text, L"C:\\x86");
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text,
                                            KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    EXPECT_EQ(text, L"C:\\x64");

    // Where each landed: the 32-bit write in the Wow6432Node subtree, the
    // 64-bit one at the plain path.
    const std::wstring wowPath =
        L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
        L"{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";
    EXPECT_TRUE(RawString(m_hMachine, wowPath, L"InstallLocation", text));
    EXPECT_EQ(text, L"C:\\x86");
    EXPECT_TRUE(RawString(m_hMachine, kUninstall, L"InstallLocation", text));
    EXPECT_EQ(text, L"C:\\x64");
    // The subtree is reachable by name from the 64-bit view.
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::LocalMachine, wowPath, L"InstallLocation", text,
                                            KEY_READ | KEY_WOW64_64KEY));
    EXPECT_EQ(text, L"C:\\x86");

    // HKCU\Software is shared by both views.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\Shared", KEY_ALL_ACCESS));
    EXPECT_TRUE(
        CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Shared", KEY_READ | KEY_WOW64_64KEY));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Wow6432Node\\Shared", KEY_READ));
    // Both views at once are refused.
    EXPECT_FALSE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, L"SOFTWARE\\X",
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::LocalMachine, kUninstall,
                                           KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY));
}

TEST_F(RegistryTest, OpeningNeverCreates)
{
    const std::wstring persisted =
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility "
        L"Assistant\\Persisted";
    std::wstring text;
    uint32_t number = 0;
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, persisted, 0x2001F));
    EXPECT_FALSE(
        CRegistryStore::SetDword(E_HIVE::CurrentUser, persisted, L"C:\\Tarnwick\\x.exe", 1, 0x2001F));
    EXPECT_FALSE(CRegistryStore::SetString(E_HIVE::CurrentUser, persisted, L"x", L"y", 0x2001F));
    EXPECT_FALSE(
        CRegistryStore::QueryDword(E_HIVE::CurrentUser, persisted, L"C:\\Tarnwick\\x.exe", number, KEY_READ));
    EXPECT_FALSE(
        CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text, KEY_READ));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, persisted, 0x2001F));
    HKEY software = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(m_hUser, L"Software\\Microsoft", 0, KEY_QUERY_VALUE, &software),
              ERROR_FILE_NOT_FOUND);

    // Once the key is there the value is written, and parents came with it.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, persisted, KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Microsoft\\Windows NT", KEY_READ));
    EXPECT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, persisted, L"C:\\Tarnwick\\x.exe", 1, 0x2001F));
    EXPECT_TRUE(
        CRegistryStore::QueryDword(E_HIVE::CurrentUser, persisted, L"C:\\Tarnwick\\x.exe", number, KEY_READ));
    EXPECT_EQ(number, 1u);
}

TEST_F(RegistryTest, DeleteKeyAndBadPaths)
{
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\A\\B", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));  // has B
    EXPECT_TRUE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"software\\a\\b", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\A\\B", KEY_READ));
    EXPECT_TRUE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"", KEY_ALL_ACCESS));  // the root
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software", KEY_READ));
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"", KEY_READ));

    const std::wstring bad[] = {L"\\Software",
                                L"Software\\",
                                L"Software\\\\A",
                                L"Soft\nware",
                                L"A\\B\x01",
                                L"Software\\" + std::wstring(256, L'k'),
                                std::wstring(L"Soft\0ware", 9)};
    for (const std::wstring& path : bad) {
        SCOPED_TRACE(testing::Message() << "path of " << path.size() << " characters");
        EXPECT_FALSE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, path, KEY_ALL_ACCESS));
        EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, path, KEY_READ));
    }
    // None of them made a key under another spelling.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Soft", KEY_READ));
    // A string with a NUL cannot be stored and leaves the old value.
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software", L"v", L"old", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software", L"v", std::wstring(L"a\0b", 3),
                                           KEY_ALL_ACCESS));
    std::wstring text;
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software", L"v", text, KEY_READ));
    EXPECT_EQ(text, L"old");
}

// Values other programs wrote: the kinds the store reads, what it reports
// for the rest, and strings without their terminating NUL.
TEST_F(RegistryTest, ValuesWrittenByOthersAreReadByTheirKind)
{
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::string bytes;
        E_REG_TYPE kind;
        const wchar_t* text;  // QueryString's result; null when it fails
    };
    auto utf16 = [](const std::wstring& text, bool nul) {
        return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + (nul ? 1 : 0)) * 2);
    };
    const Case cases[] = {
        {L"sz", REG_SZ, utf16(L"text", true), E_REG_TYPE::String, L"text"},
        {L"no nul", REG_SZ, utf16(L"text", false), E_REG_TYPE::String, L"text"},
        {L"odd byte", REG_SZ, utf16(L"ab", false) + "c", E_REG_TYPE::String, L"ab"},
        {L"empty", REG_SZ, std::string(), E_REG_TYPE::String, L""},
        {L"inner nul", REG_SZ, utf16(std::wstring(L"a\0b", 3), true), E_REG_TYPE::String, L"a"},
        {L"expand", REG_EXPAND_SZ, utf16(L"%SystemRoot%\\\u65e5", true), E_REG_TYPE::ExpandString,
         L"%SystemRoot%\\\u65e5"},
        {L"lone surrogate", REG_SZ, utf16(std::wstring(1, wchar_t(0xD800)), true), E_REG_TYPE::None, nullptr},
        {L"binary", REG_BINARY, std::string("\x01\x02\x03", 3), E_REG_TYPE::None, nullptr},
        {L"multi", REG_MULTI_SZ, utf16(std::wstring(L"a\0b\0", 4), true), E_REG_TYPE::None, nullptr},
        {L"qword", REG_QWORD, std::string(8, '\x01'), E_REG_TYPE::None, nullptr},
        {L"short dword", REG_DWORD, std::string(2, '\x01'), E_REG_TYPE::None, nullptr},
    };
    const std::wstring key = L"Software\\Others";
    for (const Case& c : cases) {
        RawSet(key, c.name, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::wcslen(c.name)));
        EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, key, c.name, KEY_READ), c.kind);
        std::wstring text = L"unchanged";
        EXPECT_EQ(CRegistryStore::QueryString(E_HIVE::CurrentUser, key, c.name, text, KEY_READ),
                  c.text != nullptr);
        EXPECT_EQ(text, c.text != nullptr ? c.text : L"unchanged");
        uint32_t number = 0;
        EXPECT_FALSE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, key, c.name, number, KEY_READ));
    }
    // Writing a string over another kind replaces it.
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, key, L"binary", L"plain", KEY_ALL_ACCESS));
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, key, L"binary", KEY_READ), E_REG_TYPE::String);
}

TEST_F(RegistryTest, WriterProcessesAndThisOneLoseNothing)
{
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\Race", KEY_ALL_ACCESS));
    constexpr int kWriters = 3;
    constexpr int kValues = 20;
    std::vector<std::unique_ptr<CProcess>> writers;
    for (int id = 0; id < kWriters; ++id) {
        writers.push_back(std::make_unique<CProcess>());
        // The peer redirects its own HKCU to this test's shadow.
        ASSERT_TRUE(StartPeer(*writers.back(), {L"regwrite", m_strBase + L"\\HKCU", std::to_wstring(id),
                                                std::to_wstring(kValues)}));
    }
    for (int i = 0; i < kValues; ++i) {
        EXPECT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, L"Software\\Race",
                                             L"p" + std::to_wstring(kWriters) + L"_" + std::to_wstring(i),
                                             static_cast<uint32_t>(i), KEY_ALL_ACCESS));
    }
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->Wait(60000));
        EXPECT_EQ(writer->GetExitCode(), 0);
    }
    for (int id = 0; id <= kWriters; ++id) {
        for (int i = 0; i < kValues; ++i) {
            uint32_t number = 0xFFFFFFFF;
            const std::wstring name = L"p" + std::to_wstring(id) + L"_" + std::to_wstring(i);
            ASSERT_TRUE(
                CRegistryStore::QueryDword(E_HIVE::CurrentUser, L"Software\\Race", name, number, KEY_READ))
                << "lost value p" << id << "_" << i;
            EXPECT_EQ(number, static_cast<uint32_t>(i));
        }
    }
}

}  // namespace
