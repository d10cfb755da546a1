// Tests of the registry store through its interface, on each system's own
// store: round trips, 32/64-bit views, no implicit creation, deleting and bad
// paths. What each system keeps where is checked through the test bed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Registry.h"
#include "platform/RegistryTestBed.h"

using namespace platform;
using namespace platform_test;

namespace {

// A key under SOFTWARE in LocalMachine, the part of the store that has separate 32-bit and 64-bit
// views; the two-view test writes it and the never-creates test expects it absent.
const std::wstring kUninstall =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";

// Google Test builds a new fixture for each test, and so a new CRegistryTestBed, so every test
// starts on an empty private store; SetUp stops the test before any write when that store could
// not be made.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_bed.IsReady()); }

    CRegistryTestBed m_bed;
};

TEST_F(RegistryTest, ValuesRoundTripAndKeyNamesIgnoreCase)
{
    // The key has to be created first, because writes into a missing key fail rather than create
    // it, as the never-creates test shows.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, kRoundTripKey, KEY_ALL_ACCESS));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, kRoundTripKey, L"Path", kTrickyText, KEY_ALL_ACCESS));
    // This is the key of kRoundTripKey in other letter case, so the value lands beside Path and is
    // read back below through kRoundTripKey as COUNT.
    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, L"software\\VANTREL\\app", L"Count", 0xABCD1234u,
                                         KEY_ALL_ACCESS));
    // An empty value name addresses the key's default value, which is then read back like any
    // other string.
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, kRoundTripKey, L"", L"default", KEY_ALL_ACCESS));

    std::wstring text;
    uint32_t number = 0;
    // Both the key path and the value name are spelled differently from the write, so the match
    // must ignore case in each of them.
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::CurrentUser, L"SOFTWARE\\vantrel\\App", L"path", text, KEY_READ));
    EXPECT_EQ(text, kTrickyText);
    EXPECT_TRUE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, kRoundTripKey, L"COUNT", number, KEY_READ));
    EXPECT_EQ(number, 0xABCD1234u);
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::CurrentUser, kRoundTripKey, L"", text, KEY_READ));
    EXPECT_EQ(text, L"default");
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, kRoundTripKey, L"Count", KEY_READ), E_REG_TYPE::Dword);
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, kRoundTripKey, L"Path", KEY_READ), E_REG_TYPE::String);
    // QueryType has no separate failure result; a value that does not exist comes back as None.
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, kRoundTripKey, L"Nope", KEY_READ), E_REG_TYPE::None);
    // A value of the other type is not returned.
    EXPECT_FALSE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, kRoundTripKey, L"Path", number, KEY_READ));
    EXPECT_FALSE(CRegistryStore::QueryString(E_HIVE::CurrentUser, kRoundTripKey, L"Count", text, KEY_READ));

    // Replacing keeps one value, under its first spelling.
    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, kRoundTripKey, L"count", 7, KEY_ALL_ACCESS));
    // Reading under the first spelling after writing as count proves the value was replaced and
    // not added a second time; ExpectRoundTripStored then checks that the stored name kept its
    // first spelling.
    EXPECT_TRUE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, kRoundTripKey, L"Count", number, KEY_READ));
    EXPECT_EQ(number, 7u);
    // The other hive is a store of its own and stays untouched.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::LocalMachine, kRoundTripKey, KEY_WOW64_64KEY));
    // This check comes last, after every write of the test, because it expects Count = 7 and the
    // default value to be in place already.
    m_bed.ExpectRoundTripStored();
}

TEST_F(RegistryTest, LocalMachineSoftwareHasTwoViews)
{
    std::wstring text;
    // KEY_WOW64_64KEY picks the 64-bit view; the create and the write must both carry it, or they
    // would land in the other view.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", L"C:\\x64",
                                          KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    // The 64-bit value is not seen from the default (32-bit) view.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS));
    EXPECT_FALSE(
        CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text, KEY_ALL_ACCESS));

    // Without a view flag the same path names a different key in the 32-bit view, so it has to be
    // created again before the write.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", L"C:\\x86",
                                          KEY_ALL_ACCESS));
    // KEY_WOW64_32KEY must reach the same key as no flag, while the 64-bit view still holds its
    // own value.
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text,
                                            KEY_ALL_ACCESS | KEY_WOW64_32KEY));
    EXPECT_EQ(text, L"C:\\x86");
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text,
                                            KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    EXPECT_EQ(text, L"C:\\x64");

    // The 32-bit view is the Wow6432Node subtree, reachable by name from the
    // 64-bit view, and naming it explicitly does not redirect twice.
    const std::wstring wowPath =
        L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
        L"{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";
    m_bed.ExpectViewsStoredApart(kUninstall, wowPath, L"C:\\x86", L"C:\\x64");
    // The default access is tried along with the 64-bit view because it is the one that redirects;
    // redirecting the Wow6432Node path again would miss the key.
    for (const uint32_t access : {uint32_t(KEY_READ), uint32_t(KEY_READ | KEY_WOW64_64KEY)}) {
        // Records which access mask a failure came from, since the loop body is the same for both.
        SCOPED_TRACE(testing::Message() << "access " << access);
        EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::LocalMachine, wowPath, L"InstallLocation", text, access));
        EXPECT_EQ(text, L"C:\\x86");
    }

    // Keys outside SOFTWARE and the whole of HKCU are shared by both views.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, L"SYSTEM\\Setup", KEY_ALL_ACCESS));
    // SYSTEM lies outside SOFTWARE, so a key made through the default view must also show up in
    // the 64-bit view.
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::LocalMachine, L"SYSTEM\\Setup", KEY_READ | KEY_WOW64_64KEY));
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\Shared", KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Shared", KEY_READ | KEY_WOW64_64KEY));
    // HKCU Software is not redirected, so no Wow6432Node copy may appear beside the shared key.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Wow6432Node\\Shared", KEY_READ));
    // Both views at once are refused.
    EXPECT_FALSE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, L"SOFTWARE\\X",
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    EXPECT_FALSE(
        CRegistryStore::KeyExists(E_HIVE::LocalMachine, kUninstall, KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY));
}

TEST_F(RegistryTest, OpeningNeverCreates)
{
    const std::wstring persisted =
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility "
        L"Assistant\\Persisted";
    // A path used as a value name; once the key exists, the same name is written and read back
    // unchanged.
    const std::wstring program = CRegistryTestBed::ProgramPath();
    std::wstring text;
    uint32_t number = 0;
    // In the fresh store the key is absent at the start, so the writes below meet a missing key.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, persisted, 0x2001F));
    EXPECT_FALSE(CRegistryStore::SetDword(E_HIVE::CurrentUser, persisted, program, 1, 0x2001F));
    EXPECT_FALSE(CRegistryStore::SetString(E_HIVE::CurrentUser, persisted, L"x", L"y", 0x2001F));
    EXPECT_FALSE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, persisted, program, number, KEY_READ));
    // kUninstall was created in the two-views test; it is absent here because each test has its
    // own store, and this query must not create it either.
    EXPECT_FALSE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text, KEY_READ));
    // Repeating the first check after the failed writes and queries shows that none of them made
    // the key on the way.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, persisted, 0x2001F));
    // The bed looks past the interface to confirm that nothing at all reached the user hive, not
    // even a parent key.
    m_bed.ExpectUserHiveUntouched();

    // Once the key is there the value is written, and parents came with it.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, persisted, KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Microsoft\\Windows NT", KEY_READ));
    EXPECT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, persisted, program, 1, 0x2001F));
    EXPECT_TRUE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, persisted, program, number, KEY_READ));
    EXPECT_EQ(number, 1u);
}

TEST_F(RegistryTest, DeleteKeyAndBadPaths)
{
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\A\\B", KEY_ALL_ACCESS));
    // A key that still has a subkey is not deleted, because deletion does not recurse, so B must
    // go first.
    EXPECT_FALSE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));  // has B
    // Deleting through a lower-case spelling still reaches the key that was created as
    // Software\A\B.
    EXPECT_TRUE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"software\\a\\b", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\A\\B", KEY_READ));
    EXPECT_TRUE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));
    // A second delete of the same key fails because the key no longer exists.
    EXPECT_FALSE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));
    // The empty path is the hive's root: it cannot be deleted, yet KeyExists finds it, and
    // Software also survives the failed delete.
    EXPECT_FALSE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"", KEY_ALL_ACCESS));  // the root
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software", KEY_READ));
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"", KEY_READ));

    // Each of these paths must be refused: a leading or trailing separator, an empty component
    // between two separators, control characters, a 256-character component, and a NUL inside the
    // path, which only survives because the length-taking constructor is used.
    const std::wstring bad[] = {L"\\Software",
                                L"Software\\",
                                L"Software\\\\A",
                                L"Soft\nware",
                                L"A\\B\x01",
                                L"Software\\" + std::wstring(256, L'k'),
                                std::wstring(L"Soft\0ware", 9)};
    for (const std::wstring& path : bad) {
        // Traces the length rather than the text, because several of these paths hold control
        // characters or a NUL.
        SCOPED_TRACE(testing::Message() << "path of " << path.size() << " characters");
        EXPECT_FALSE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, path, KEY_ALL_ACCESS));
        // KeyExists must refuse the same paths rather than map them onto some other key.
        EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, path, KEY_READ));
    }
    // None of them made a key under another spelling.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Soft", KEY_READ));
    // A string with a NUL cannot be stored and leaves the old value.
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software", L"v", L"old", KEY_ALL_ACCESS));
    // The count form of the constructor keeps the embedded NUL, giving the three characters a, NUL
    // and b.
    EXPECT_FALSE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software", L"v", std::wstring(L"a\0b", 3),
                                           KEY_ALL_ACCESS));
    std::wstring text;
    // The failed write must leave the earlier value exactly as it was.
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software", L"v", text, KEY_READ));
    EXPECT_EQ(text, L"old");
}

}  // namespace
