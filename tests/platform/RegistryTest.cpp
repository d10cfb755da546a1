// Tests of the registry store: round trips, 32/64-bit views, no implicit
// creation, several writer processes at once, and damaged hive files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "platform/TestHelpers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

const std::wstring kUninstall =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        CRegistryStore::SetFolder(Widen(m_dir.Path()));
    }
    void TearDown() override { CRegistryStore::SetFolder(L""); }

    std::string HiveText(const char* file) const { return ReadFileBytes(m_dir.File(file)); }

    CTempDir m_dir{"tarnwick-registry"};
};

TEST_F(RegistryTest, ValuesRoundTripAndKeyNamesIgnoreCase)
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

    // Replacing keeps one value; the file keeps the first spelling of names.
    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"count", 7,
                                         KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, L"Software\\Vantrel\\App", L"Count", number,
                                           KEY_READ));
    EXPECT_EQ(number, 7u);
    const std::string hive = HiveText("user.reg");
    EXPECT_EQ(hive.rfind("REGEDIT4\n\n", 0), 0u);
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Vantrel\\App]\n"), std::string::npos);
    EXPECT_NE(hive.find("\"Count\"=dword:00000007\n"), std::string::npos);
    EXPECT_EQ(hive.find("\"count\""), std::string::npos);
    EXPECT_NE(hive.find("@=\"default\"\n"), std::string::npos);
    EXPECT_NE(hive.find("\"Path\"=\"C:\\\\Program \\\"Files\\\"\\nline two \xc3\xa9"), std::string::npos);
    // The other hive is a file of its own and stays untouched.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::LocalMachine, L"Software\\Vantrel\\App", KEY_WOW64_64KEY));
    struct stat st;
    EXPECT_NE(stat(m_dir.File("system.reg").c_str(), &st), 0);
}

TEST_F(RegistryTest, LocalMachineSoftwareHasTwoViews)
{
    std::wstring text;
    ASSERT_TRUE(
        CRegistryStore::CreateKey(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", L"/opt/x64",
                                          KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    // The 64-bit value is not seen from the default (32-bit) view.
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text,
                                             KEY_ALL_ACCESS));

    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, kUninstall, KEY_ALL_ACCESS));
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", L"/opt/x86",
                                          KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text,
                                            KEY_ALL_ACCESS | KEY_WOW64_32KEY));
    EXPECT_EQ(text, L"/opt/x86");
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text,
                                            KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    EXPECT_EQ(text, L"/opt/x64");

    // The 32-bit view is the Wow6432Node subtree, reachable by name from the
    // 64-bit view, and naming it explicitly does not redirect twice.
    const std::wstring wowPath =
        L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
        L"{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1";
    for (const uint32_t access : {uint32_t(KEY_READ), uint32_t(KEY_READ | KEY_WOW64_64KEY)}) {
        EXPECT_TRUE(
            CRegistryStore::QueryString(E_HIVE::LocalMachine, wowPath, L"InstallLocation", text, access));
        EXPECT_EQ(text, L"/opt/x86");
    }
    EXPECT_NE(HiveText("system.reg").find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\"),
              std::string::npos);
    // Keys outside SOFTWARE and the whole of HKCU are shared by both views.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, L"SYSTEM\\Setup", KEY_ALL_ACCESS));
    EXPECT_TRUE(
        CRegistryStore::KeyExists(E_HIVE::LocalMachine, L"SYSTEM\\Setup", KEY_READ | KEY_WOW64_64KEY));
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\Shared", KEY_ALL_ACCESS));
    EXPECT_TRUE(
        CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Shared", KEY_READ | KEY_WOW64_64KEY));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Wow6432Node\\Shared", KEY_READ));
}

TEST_F(RegistryTest, OpeningNeverCreates)
{
    const std::wstring persisted =
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility "
        L"Assistant\\Persisted";
    std::wstring text;
    uint32_t number = 0;
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, persisted, 0x2001F));
    EXPECT_FALSE(CRegistryStore::SetDword(E_HIVE::CurrentUser, persisted, L"/opt/tarnwick", 1, 0x2001F));
    EXPECT_FALSE(CRegistryStore::SetString(E_HIVE::CurrentUser, persisted, L"x", L"y", 0x2001F));
    EXPECT_FALSE(
        CRegistryStore::QueryDword(E_HIVE::CurrentUser, persisted, L"/opt/tarnwick", number, KEY_READ));
    EXPECT_FALSE(
        CRegistryStore::QueryString(E_HIVE::LocalMachine, kUninstall, L"InstallLocation", text, KEY_READ));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, persisted, 0x2001F));
    struct stat st;
    EXPECT_NE(stat(m_dir.File("user.reg").c_str(), &st), 0);

    // Once the key is there the value is written, and parents came with it.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, persisted, KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\Microsoft\\Windows NT", KEY_READ));
    EXPECT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, persisted, L"/opt/tarnwick", 1, 0x2001F));
    EXPECT_TRUE(
        CRegistryStore::QueryDword(E_HIVE::CurrentUser, persisted, L"/opt/tarnwick", number, KEY_READ));
    EXPECT_EQ(number, 1u);

    // A store folder that does not exist yet is not made by reading.
    CRegistryStore::SetFolder(Widen(m_dir.File("later")));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software", KEY_READ));
    EXPECT_NE(stat(m_dir.File("later").c_str(), &st), 0);
}

TEST_F(RegistryTest, DeleteKeyAndBadPaths)
{
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\A\\B", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));  // has B
    EXPECT_TRUE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"software\\a\\b", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software\\A\\B", KEY_READ));
    EXPECT_TRUE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::DeleteKey(E_HIVE::CurrentUser, L"Software\\A", KEY_ALL_ACCESS));
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software", KEY_READ));

    for (const wchar_t* bad : {L"\\Software", L"Software\\", L"Software\\\\A", L"Soft\nware", L"A\\B\x01"}) {
        SCOPED_TRACE(testing::Message() << "path index " << bad[0]);
        EXPECT_FALSE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, bad, KEY_ALL_ACCESS));
        EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, bad, KEY_READ));
    }
    EXPECT_FALSE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, L"SOFTWARE\\X",
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    // A string with a NUL cannot be stored and leaves the old value.
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software", L"v", L"old", KEY_ALL_ACCESS));
    EXPECT_FALSE(CRegistryStore::SetString(E_HIVE::CurrentUser, L"Software", L"v", std::wstring(L"a\0b", 3),
                                           KEY_ALL_ACCESS));
    std::wstring text;
    EXPECT_TRUE(CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software", L"v", text, KEY_READ));
    EXPECT_EQ(text, L"old");
}

TEST_F(RegistryTest, ConcurrentWriterProcessesLoseNothing)
{
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\Race", KEY_ALL_ACCESS));
    // The children find the store through the environment.
    CScopedEnv env("TARNWICK_REGISTRY_DIR", m_dir.Path().c_str());
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    std::vector<std::unique_ptr<CChildProcess>> children;
    for (int id = 0; id < kWriters; ++id) {
        children.push_back(std::make_unique<CChildProcess>());
        ASSERT_TRUE(
            children.back()->Start({PeerPath(), "regwrite", std::to_string(id), std::to_string(kValues)}));
    }
    // Two threads of this process write alongside the children.
    constexpr int kThreads = 2;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int id = kWriters; id < kWriters + kThreads; ++id) {
        threads.emplace_back([id, &failures] {
            for (int i = 0; i < kValues; ++i) {
                const std::wstring name = L"p" + std::to_wstring(id) + L"_" + std::to_wstring(i);
                if (!CRegistryStore::SetDword(E_HIVE::CurrentUser, L"Software\\Race", name,
                                              static_cast<uint32_t>(i), KEY_ALL_ACCESS)) {
                    ++failures;
                }
            }
        });
    }
    // Each thread ends after its kValues writes; each write waits only for
    // the lock, which every writer holds for one file rewrite.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    for (auto& child : children) {
        EXPECT_EQ(child->Wait(120000), 0);
    }
    for (int id = 0; id < kWriters + kThreads; ++id) {
        for (int i = 0; i < kValues; ++i) {
            uint32_t number = 0xFFFFFFFF;
            const std::wstring name = L"p" + std::to_wstring(id) + L"_" + std::to_wstring(i);
            ASSERT_TRUE(
                CRegistryStore::QueryDword(E_HIVE::CurrentUser, L"Software\\Race", name, number, KEY_READ))
                << "lost value p" << id << "_" << i;
            EXPECT_EQ(number, static_cast<uint32_t>(i));
        }
    }
    struct stat st;
    EXPECT_NE(stat(m_dir.File("user.reg.tmp").c_str(), &st), 0);
}

TEST_F(RegistryTest, DamagedHiveIsReadAsFarAsItGoes)
{
    const std::string good = "[HKEY_CURRENT_USER\\Software\\Good]\n\"v\"=\"ok\"\n\n";
    struct Case {
        const char* label;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no header", good},
        {"binary junk", std::string("\x00\xff\xfe[\x01]\n", 7) + good},
        {"unterminated section", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Bad\n\"x\"=\"y\"\n" + good},
        {"unterminated strings",
         "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Bad]\n\"x=\"y\n\"z\"=\"open\n@\n=\n" + good},
        {"bad dwords",
         "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Bad]\n\"a\"=dword:\n\"b\"=dword:123456789\n"
         "\"c\"=dword:xyz\n" +
             good},
        {"values before any section", "REGEDIT4\n\"x\"=\"y\"\n" + good},
        {"other hive and empty names",
         "[HKEY_LOCAL_MACHINE\\Software\\Good]\n\"v\"=\"no\"\n[]\n[\\]\n"
         "[HKEY_CURRENT_USER\\\\x]\n" +
             good},
        {"invalid utf-8", "[HKEY_CURRENT_USER\\Software\\\xc3\x28]\n\"\xff\"=\"\xfe\"\n" + good},
        {"CRLF line ends", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Good]\r\n\"v\"=\"ok\"\r\n"},
        {"lone quote", "\"\n[\n]\n@=\n" + good},
        // Beyond the key depth and name length limits: skipped at once (this
        // used to recurse once per level and take quadratic time).
        {"absurdly deep key", "[HKEY_CURRENT_USER\\Software" +
                                  [] {
                                      std::string deep;
                                      for (int i = 0; i < 60000; ++i) deep += "\\a";
                                      return deep;
                                  }() +
                                  "]\n\"x\"=\"y\"\n" + good},
        {"overlong key name", "[HKEY_CURRENT_USER\\Software\\" + std::string(300, 'k') + "]\n" + good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFileBytes(m_dir.File("user.reg"), c.text);
        std::wstring text;
        EXPECT_TRUE(
            CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software\\Good", L"v", text, KEY_READ));
        EXPECT_EQ(text, L"ok");
        // Writing over a damaged file leaves a clean one that still has it.
        EXPECT_TRUE(
            CRegistryStore::SetDword(E_HIVE::CurrentUser, L"Software\\Good", L"n", 5, KEY_ALL_ACCESS));
        EXPECT_TRUE(
            CRegistryStore::QueryString(E_HIVE::CurrentUser, L"Software\\Good", L"v", text, KEY_READ));
        EXPECT_EQ(text, L"ok");
    }
    // A child section implies its parents.
    EXPECT_TRUE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software", KEY_READ));
}

TEST_F(RegistryTest, ValueKindsItDoesNotHandleSurviveRewrites)
{
    WriteFileBytes(m_dir.File("user.reg"),
                   "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Mixed]\n\"bin\"=hex:01,02,03,\\\n  04,05\n"
                   "\"exp\"=hex(2):25,00\n\"s\"=\"text\"\n");
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, L"Software\\Mixed", L"bin", KEY_READ),
              E_REG_TYPE::None);
    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, L"Software\\Mixed", L"d", 1, KEY_ALL_ACCESS));
    const std::string hive = HiveText("user.reg");
    EXPECT_NE(
        hive.find(
            "\"bin\"=hex:01,02,03,\\\n  04,05\n\"exp\"=hex(2):25,00\n\"s\"=\"text\"\n\"d\"=dword:00000001\n"),
        std::string::npos)
        << hive;
}

// REG_EXPAND_SZ ("hex(2):", UTF-16LE up to its NUL) reads as a string of its
// own kind, as stored (nothing expanded), and is written back byte for byte.
TEST_F(RegistryTest, ExpandableStringsReadAsText)
{
    const std::string exp = "\"Loc\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,\\\n  e5,65,00,00\n";
    WriteFileBytes(m_dir.File("user.reg"),
                   "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Exp]\n" + exp +
                       "\"odd\"=hex(2):2f,00,00\n\"lone\"=hex(2):00,d8,00,00\n\"bad\"=hex(2):2g,00\n");
    const std::wstring key = L"Software\\Exp";
    std::wstring text;
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, key, L"Loc", KEY_READ),
              E_REG_TYPE::ExpandString);
    ASSERT_TRUE(CRegistryStore::QueryString(E_HIVE::CurrentUser, key, L"Loc", text, KEY_READ));
    EXPECT_EQ(text, L"%HOME%/\u65e5");
    // An odd trailing byte is no unit; a lone surrogate or a bad digit is no text.
    ASSERT_TRUE(CRegistryStore::QueryString(E_HIVE::CurrentUser, key, L"odd", text, KEY_READ));
    EXPECT_EQ(text, L"/");
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, key, L"lone", KEY_READ), E_REG_TYPE::None);
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, key, L"bad", KEY_READ), E_REG_TYPE::None);
    uint32_t number = 0;
    EXPECT_FALSE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, key, L"Loc", number, KEY_READ));

    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, key, L"d", 1, KEY_ALL_ACCESS));
    EXPECT_NE(HiveText("user.reg").find(exp), std::string::npos) << HiveText("user.reg");
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, key, L"Loc", L"plain", KEY_ALL_ACCESS));
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, key, L"Loc", KEY_READ), E_REG_TYPE::String);
}

TEST(RegistryFolderTest, FolderFromSetterEnvironmentOrHome)
{
    CScopedEnv home("HOME", "/home/someone");
    {
        CScopedEnv env("TARNWICK_REGISTRY_DIR", nullptr);
        EXPECT_EQ(CRegistryStore::GetFolder(), L"/home/someone/.local/share/tarnwick/registry/");
    }
    CScopedEnv env("TARNWICK_REGISTRY_DIR", "/srv/reg");
    EXPECT_EQ(CRegistryStore::GetFolder(), L"/srv/reg/");
    CRegistryStore::SetFolder(L"/var/other");
    EXPECT_EQ(CRegistryStore::GetFolder(), L"/var/other/");
    CRegistryStore::SetFolder(L"");
    EXPECT_EQ(CRegistryStore::GetFolder(), L"/srv/reg/");
}

}  // namespace
