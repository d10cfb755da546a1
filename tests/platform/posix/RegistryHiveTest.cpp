// Tests of the registry store's Linux form, REGEDIT4 hive files: writer
// processes and threads at once, damaged files, value kinds it keeps without
// handling them, and where the files are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryTestBed.h"
#include "platform/TestHelpers.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

// Each test gets its own temp folder and points the store at it, so the hive files it reads and
// writes are only ones the test made.
class RegistryHiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty path means no temp folder; passing it to SetFolder would send the store back to
        // the environment or home folder, as the folder test below shows.
        ASSERT_FALSE(m_dir.Path().empty());
        CRegistryStore::SetFolder(Widen(m_dir.Path()));
    }
    // An empty folder undoes the override, so tests that run later fall back to the environment
    // variable or HOME.
    void TearDown() override { CRegistryStore::SetFolder(L""); }

    // Returns the raw bytes of a hive file in this test's folder, with no parsing, so tests can
    // check the exact text written.
    std::string HiveText(const char* file) const { return ReadFileBytes(m_dir.File(file)); }

    CTempDir m_dir{"tarnwick-registry"};
};

TEST_F(RegistryHiveTest, StoreFolderIsNotMadeByReading)
{
    // The folder "later" does not exist yet; a read must report the key missing without creating
    // the folder.
    CRegistryStore::SetFolder(Widen(m_dir.File("later")));
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, L"Software", KEY_READ));
    struct stat st;
    // A nonzero stat result means the path is still absent.
    EXPECT_NE(stat(m_dir.File("later").c_str(), &st), 0);
}

TEST_F(RegistryHiveTest, ConcurrentWriterProcessesLoseNothing)
{
    // The key is created before any writer starts, so every writer only adds values to it.
    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, L"Software\\Race", KEY_ALL_ACCESS));
    // The children find the store through the environment.
    CScopedEnv env("TARNWICK_REGISTRY_DIR", m_dir.Path().c_str());
    // Four child processes and two threads each write 25 values, 150 in all; a lost update from
    // any rewrite shows up as a missing value.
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
    // Thread ids continue after the children's ids 0..3, so the threads use ids 4 and 5 and their
    // value names cannot match a child's.
    for (int id = kWriters; id < kWriters + kThreads; ++id) {
        threads.emplace_back([id, &failures] {
            for (int i = 0; i < kValues; ++i) {
                const std::wstring name = L"p" + std::to_wstring(id) + L"_" + std::to_wstring(i);
                if (!CRegistryStore::SetDword(E_HIVE::CurrentUser, L"Software\\Race", name,
                                              static_cast<uint32_t>(i), KEY_ALL_ACCESS)) {
                    // The counter is atomic because both threads may increment it.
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
        // Each child gets up to 120000 ms and must exit with 0.
        EXPECT_EQ(child->Wait(120000), 0);
    }
    // Checks the values of all six writer ids, 25 each.
    ExpectAllRaceValues(kWriters + kThreads, kValues);
    struct stat st;
    // No user.reg.tmp may be left behind once every writer is done.
    EXPECT_NE(stat(m_dir.File("user.reg.tmp").c_str(), &st), 0);
}

TEST_F(RegistryHiveTest, DamagedHiveIsReadAsFarAsItGoes)
{
    // This section ends every case, so the parser must get past the damage to reach it.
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
                                      // Builds 60000 levels of "\a", 120000 bytes in total, far
                                      // beyond any key depth the store accepts.
                                      std::string deep;
                                      for (int i = 0; i < 60000; ++i) deep += "\\a";
                                      return deep;
                                  }() +
                                  "]\n\"x\"=\"y\"\n" + good},
        {"overlong key name", "[HKEY_CURRENT_USER\\Software\\" + std::string(300, 'k') + "]\n" + good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case replaces user.reg completely, so cases do not affect one another.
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

TEST_F(RegistryHiveTest, ValueKindsItDoesNotHandleSurviveRewrites)
{
    // "bin" continues onto a second line after a trailing backslash; both it and "exp" must be
    // kept as they are.
    WriteFileBytes(m_dir.File("user.reg"),
                   "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Mixed]\n\"bin\"=hex:01,02,03,\\\n  04,05\n"
                   "\"exp\"=hex(2):25,00\n\"s\"=\"text\"\n");
    // A hex value is stored but not handled, so its type reads as None.
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, L"Software\\Mixed", L"bin", KEY_READ),
              E_REG_TYPE::None);
    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, L"Software\\Mixed", L"d", 1, KEY_ALL_ACCESS));
    const std::string hive = HiveText("user.reg");
    // The unhandled lines must come back verbatim and in their old order, with the new dword added
    // after the existing values.
    EXPECT_NE(
        hive.find(
            "\"bin\"=hex:01,02,03,\\\n  04,05\n\"exp\"=hex(2):25,00\n\"s\"=\"text\"\n\"d\"=dword:00000001\n"),
        std::string::npos)
        << hive;
}

// REG_EXPAND_SZ ("hex(2):", UTF-16LE up to its NUL) reads as a string of its
// own kind, as stored (nothing expanded), and is written back byte for byte.
TEST_F(RegistryHiveTest, ExpandableStringsReadAsText)
{
    // Read as UTF-16LE up to the 00,00 unit, these bytes give the text expected at the
    // ExpandString check below.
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
    // Reading a string value as a dword fails; the store does not convert between types.
    EXPECT_FALSE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, key, L"Loc", number, KEY_READ));

    ASSERT_TRUE(CRegistryStore::SetDword(E_HIVE::CurrentUser, key, L"d", 1, KEY_ALL_ACCESS));
    // A rewrite caused by another value keeps the hex(2) lines byte for byte, continuation
    // included.
    EXPECT_NE(HiveText("user.reg").find(exp), std::string::npos) << HiveText("user.reg");
    ASSERT_TRUE(CRegistryStore::SetString(E_HIVE::CurrentUser, key, L"Loc", L"plain", KEY_ALL_ACCESS));
    // Setting a plain string over the value changes its stored type to String.
    EXPECT_EQ(CRegistryStore::QueryType(E_HIVE::CurrentUser, key, L"Loc", KEY_READ), E_REG_TYPE::String);
}

// The folder comes from SetFolder first, then TARNWICK_REGISTRY_DIR, then HOME; each result ends
// with a slash.
TEST(RegistryFolderTest, FolderFromSetterEnvironmentOrHome)
{
    // HOME is fixed so that the default folder is predictable.
    CScopedEnv home("HOME", "/home/someone");
    {
        // Passing nullptr unsets the variable, so the HOME default applies.
        CScopedEnv env("TARNWICK_REGISTRY_DIR", nullptr);
        EXPECT_EQ(CRegistryStore::GetFolder(), L"/home/someone/.local/share/tarnwick/registry/");
    }
    CScopedEnv env("TARNWICK_REGISTRY_DIR", "/srv/reg");
    EXPECT_EQ(CRegistryStore::GetFolder(), L"/srv/reg/");
    CRegistryStore::SetFolder(L"/var/other");
    EXPECT_EQ(CRegistryStore::GetFolder(), L"/var/other/");
    // Clearing the override goes back to the environment variable, not to HOME.
    CRegistryStore::SetFolder(L"");
    EXPECT_EQ(CRegistryStore::GetFolder(), L"/srv/reg/");
}

}  // namespace
