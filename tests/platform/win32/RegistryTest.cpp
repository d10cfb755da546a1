// Tests of the registry store on the real Windows registry: values other
// programs wrote, writer processes. HKLM and HKCU are redirected, in this
// process only, to private keys under
// HKCU\Software\TarnwickTest\<unique>, removed at the end: the machine's own
// product keys are never written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Win32TestHelpers.h"
#include "platform/Registry.h"
#include "platform/RegistryTestBed.h"
#include "support/win32/RegistryShadow.h"

using namespace platform;
using namespace platform_test;
using namespace win32_test;

namespace {

// The system's access flags (this layer's names hide the system's macros).
constexpr REGSAM kAll = 0xF003F;

// The tests of the store's interface are shared (RegistryTest.cpp); these are
// of the Windows registry itself.
class SystemRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_shadow.Start());
        m_strBase = m_shadow.BasePath();
        m_hUser = m_shadow.User();
    }

    void TearDown() override
    {
        EXPECT_TRUE(m_shadow.Stop());
        HKEY gone = nullptr;
        EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, m_strBase.c_str(), 0, KEY_QUERY_VALUE, &gone),
                  ERROR_FILE_NOT_FOUND);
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
    HKEY m_hUser = nullptr;
};

// The store has no folder on Windows; setting one changes nothing.
TEST_F(SystemRegistryTest, StoreHasNoFolder)
{
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\Vantrel", KEY_ALL_ACCESS));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software\\Vantrel", L"", L"x", KEY_ALL_ACCESS));
    CRegistryStore::SetFolder(L"C:\\elsewhere");
    EXPECT_EQ(CRegistryStore::GetFolder(), L"");
    std::wstring text;
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software\\Vantrel", L"", text, KEY_READ));
    EXPECT_EQ(text, L"x");
    CRegistryStore::SetFolder(L"");
}

// Values other programs wrote: the kinds the store reads, what it reports
// for the rest, and strings without their terminating NUL.
TEST_F(SystemRegistryTest, ValuesWrittenByOthersAreReadByTheirKind)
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

TEST_F(SystemRegistryTest, WriterProcessesAndThisOneLoseNothing)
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
    ExpectAllRaceValues(kWriters + 1, kValues);
}

}  // namespace
