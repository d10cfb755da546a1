// Tests of the install context: Config.ini reading, choices, folders, the
// installed-location lookup and the single-instance test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/InstallPublic.h"
#include "core/TextHelpers.h"
#include "platform/Registry.h"
#include "support/RegistrySandbox.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

// Builds a UTF-16 little-endian file image: the bytes FF FE, then each character as its low byte
// followed by its high byte, so L"A" becomes FF FE 41 00. Each character is written as one 16-bit
// unit, so the text must stay within the Basic Multilingual Plane.
std::string Utf16Le(const std::wstring& text)
{
    std::string out = "\xff\xfe";
    for (wchar_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return out;
}

// Each test gets a new temporary folder with a skin_anima subfolder. Config.ini is written there,
// and LoadConfig is given the parent folder with a trailing slash.
class InstallPublicConfig : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        // The subfolder must exist before WriteConfig runs, because WriteFileBytes writes into it.
        ASSERT_TRUE(MakeDirectory(m_dir.File("skin_anima")));
    }
    void WriteConfig(const std::string& bytes)
    {
        ASSERT_TRUE(WriteFileBytes(m_dir.File("skin_anima/Config.ini"), bytes));
    }
    // Loads the written Config.ini into a fresh context.
    CInstallPublic& Load()
    {
        // emplace destroys the previous context and builds a new one, so no setting carries over
        // from an earlier Load in the same test. A reference returned by an earlier Load no longer
        // refers to a live object afterwards.
        m_context.emplace();
        // LoadConfig is expected to succeed even when Config.ini is absent, empty or garbage;
        // those cases are covered by the tests below.
        EXPECT_TRUE(m_context->LoadConfig(Utf8ToWide(m_dir.Path() + "/")));
        return *m_context;
    }

    CTempDir m_dir;
    std::optional<CInstallPublic> m_context;
};

TEST_F(InstallPublicConfig, DefaultsWithoutConfig)
{
    // No Config.ini is written here, so every getter must give its default value.
    CInstallPublic& c = Load();
    EXPECT_EQ(c.GetWindowResult(), 0);
    EXPECT_EQ(c.GetDownloadPage(), 1);
    EXPECT_EQ(c.GetLastWindowPos().x, 0);
    EXPECT_EQ(c.GetLastWindowPos().y, 0);
    EXPECT_TRUE(c.GetJoinExperience());
    EXPECT_EQ(c.GetLanguage(), L"english");
    EXPECT_EQ(c.GetDefaultDirName(), L"");
    EXPECT_EQ(c.GetDefaultExeName(), L"");
    EXPECT_EQ(c.GetLicenseLink(), L"");
    EXPECT_EQ(c.GetPrivacyLink(), L"");
    // Without a [Config] section, even the fallback key "exe" gives an empty runner name.
    EXPECT_EQ(c.GetRunnerName(L"qorvex_setup_free.exe"), L"");
    EXPECT_EQ(c.GetRunnerName(L"exe"), L"");
    EXPECT_FALSE(c.SkipNetFramework());
}

// The same settings in each accepted encoding give the same context.
TEST_F(InstallPublicConfig, EncodingsGiveTheSameContext)
{
    // Decoy [Other] and [Next] sections sit on both sides of [Config]. The wrong license link and
    // "exe=Wrong" must never show up, so only entries inside [Config] count.
    const std::wstring text =
        L"[Other]\r\nlicense_link_http=https://wrong.example.com/\r\n"
        L"[Config]\r\n"
        L"install_software_defaultdir_name=/Vantrel Reclaimix\r\n"
        L"install_software_defaultexe_name=/Reclaimix.exe\r\n"
        L"license_link_http=https://www.example.com/eula\r\n"
        L"privacy_link_http_fran\u00e7ais=https://www.example.com/fr/privacy\r\n"
        L"install_netframe=1\r\n"
        L"\u65e5\u672c.exe=CConfigOLInteract\r\n"
        L"exe=CCInnosetupOLInteract\r\n"
        L"[Next]\r\nexe=Wrong\r\n";
    const std::string utf8 = WideToUtf8(text);
    // Three images of the same text: plain UTF-8, UTF-8 with the EF BB BF mark, and UTF-16LE with
    // the FF FE mark.
    const std::string variants[] = {utf8, "\xef\xbb\xbf" + utf8, Utf16Le(text)};
    for (const std::string& bytes : variants) {
        WriteConfig(bytes);
        CInstallPublic& c = Load();
        EXPECT_EQ(c.GetDefaultDirName(), L"/Vantrel Reclaimix");
        EXPECT_EQ(c.GetDefaultExeName(), L"/Reclaimix.exe");
        EXPECT_EQ(c.GetLicenseLink(), L"https://www.example.com/eula");
        // The privacy key is privacy_link_http_ followed by the current language. Switching to
        // "français" therefore picks the entry with that suffix, which shows that non-ASCII key
        // names survive each encoding.
        c.SetLanguage(L"fran\u00e7ais");
        EXPECT_EQ(c.GetPrivacyLink(), L"https://www.example.com/fr/privacy");
        EXPECT_TRUE(c.SkipNetFramework());
        EXPECT_EQ(c.GetRunnerName(L"\u65e5\u672c.exe"), L"CConfigOLInteract");
        // "other.exe" has no entry of its own, so it falls back to the "exe" entry.
        EXPECT_EQ(c.GetRunnerName(L"other.exe"), L"CCInnosetupOLInteract");
    }
}

TEST_F(InstallPublicConfig, EntryRules)
{
    WriteConfig(
        "[config]\n"  // section names are not case-sensitive
        "exe=First\n"
        "exe=Second\n"  // the first runner entry wins
        "license_link_http=https://one\n"
        "license_link_http=https://two\n"  // a later named key replaces
        "privacy_link_http_english=https://p1\n"
        "privacy_link_http_english=https://p2\n"
        "privacy_link_http_=https://empty-name\n"
        "License_Link_Http=https://case\n"    // keys are case-sensitive
        "license_link_http =https://space\n"  // trailing space: not the named key
        "=skipped\n"
        "no equals sign\n"
        "a.exe=x=y\n"  // split at the first '='
        "b.exe= padded\n");
    CInstallPublic& c = Load();
    // A later license_link_http replaces the earlier one.
    EXPECT_EQ(c.GetLicenseLink(), L"https://two");
    EXPECT_EQ(c.GetPrivacyLink(), L"https://p2");
    // An empty language resets the choice to "english".
    c.SetLanguage(L"");
    EXPECT_EQ(c.GetLanguage(), L"english");
    c.SetLanguage(L"german");
    // No privacy_link_http_german entry exists, so the link is empty. The entry with an empty
    // suffix is not used as a fallback.
    EXPECT_EQ(c.GetPrivacyLink(), L"");
    // An unlisted name gets the first "exe=" value; the later "exe=Second" is ignored.
    EXPECT_EQ(c.GetRunnerName(L"unlisted.exe"), L"First");
    // Runner lookup reads any key in the section verbatim, so case variants and trailing spaces
    // stay separate keys.
    EXPECT_EQ(c.GetRunnerName(L"License_Link_Http"), L"https://case");
    EXPECT_EQ(c.GetRunnerName(L"license_link_http "), L"https://space");
    EXPECT_EQ(c.GetRunnerName(L"a.exe"), L"x=y");
    EXPECT_EQ(c.GetRunnerName(L"b.exe"), L" padded");
    // An empty name also falls back to the first "exe" entry.
    EXPECT_EQ(c.GetRunnerName(L""), L"First");
}

TEST_F(InstallPublicConfig, NetFrameworkSwitch)
{
    // Skip holds only when the value's leading number equals 1. Leading zeros and a plus sign are
    // accepted, and trailing non-digits after a 1 are ignored. Other numbers, no digits, and a
    // value too large to hold all give false.
    struct Case {
        const char* value;
        bool skip;
    } cases[] = {
        {"1", true},
        {"01", true},
        {"1abc", true},
        {"+1", true},
        {"0", false},
        {"2", false},
        {"", false},
        {"abc", false},
        {"-1", false},
        {"11", false},
        {"99999999999999999999", false},
    };
    for (const Case& k : cases) {
        WriteConfig(std::string("[Config]\ninstall_netframe=") + k.value + "\n");
        EXPECT_EQ(Load().SkipNetFramework(), k.skip) << k.value;
    }
}

// Section data is read into 1024 wide characters: each entry with its NUL,
// then a final NUL. An entry that does not fit, and all after it, are unseen.
TEST_F(InstallPublicConfig, SectionLimit)
{
    // Trace for length 1013: the entry plus its NUL takes 1014 characters, "exe=Late" plus its NUL
    // takes 9 more, and the final NUL makes 1024, which fits. At 1014 the total reaches 1025, so
    // the late entry drops. At 1023 the first entry alone, with its two NULs, needs 1025.
    const std::string head = "a.exe=";
    struct Case {
        size_t length;  // of the first entry, without its NUL
        bool firstSeen;
        bool lateSeen;  // "exe=Late" needs 9 more characters
    } cases[] = {{1013, true, true}, {1014, true, false}, {1022, true, false}, {1023, false, false}};
    // Both encodings must hit the same limits, because the buffer counts wide characters, not file
    // bytes.
    for (bool utf16 : {false, true}) {
        for (const Case& k : cases) {
            // The value is the length minus the 6 characters of "a.exe=", so 1013 gives 1007 'v's.
            const std::string entry = head + std::string(k.length - head.size(), 'v');
            const std::string text = "[Config]\r\n" + entry + "\r\nexe=Late\r\n";
            WriteConfig(utf16 ? Utf16Le(Utf8ToWide(text)) : text);
            CInstallPublic& c = Load();
            // An unseen entry reads as empty, so its size is 0.
            EXPECT_EQ(c.GetRunnerName(L"a.exe").size(), k.firstSeen ? k.length - head.size() : 0)
                << k.length << " utf16 " << utf16;
            EXPECT_EQ(c.GetRunnerName(L"b.exe"), k.lateSeen ? L"Late" : L"")
                << k.length << " utf16 " << utf16;
        }
    }
}

TEST_F(InstallPublicConfig, BadFilesKeepDefaults)
{
    // Empty, binary, and far too large files are read without harm.
    std::string binary;
    // The byte pattern covers every value from 0 to 255, including NULs and bytes that are not
    // valid UTF-8.
    for (int i = 0; i < 4096; ++i) {
        binary.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    }
    // "\xff\xfe" is a UTF-16LE mark with no text. Adding "[" leaves half a character after the
    // mark.
    const std::string files[] = {"", binary, "\xff\xfe", "\xff\xfe["};
    for (const std::string& bytes : files) {
        WriteConfig(bytes);
        // Stderr is captured only to keep load messages out of the test output; its content is not
        // checked here.
        testing::internal::CaptureStderr();
        CInstallPublic& c = Load();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.GetRunnerName(L"x"), L"");
        EXPECT_EQ(c.GetLicenseLink(), L"");
    }

    // A line that is not UTF-8 is left out; its neighbours still count. The
    // file gets one message, however many such lines it has.
    std::string bad = "[Config]\nlicense_link_http=https://ok\n\xff\xfe=bad\nexe=Runner\n";
    for (int i = 0; i < 5000; ++i) {
        // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, so each such line
        // is invalid. Together with the "\xff\xfe=bad" line, that makes 5001 bad lines.
        bad += "\xc3\x28\n";
    }
    WriteConfig(bad);
    testing::internal::CaptureStderr();
    CInstallPublic& c = Load();
    const std::string said = testing::internal::GetCapturedStderr();
    // One newline in the captured output means exactly one message line for the whole file.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said.substr(0, 400);
    EXPECT_NE(said.find("Config.ini: 5001 line(s)"), std::string::npos) << said.substr(0, 400);
    EXPECT_EQ(c.GetLicenseLink(), L"https://ok");
    EXPECT_EQ(c.GetRunnerName(L"x"), L"Runner");

    // Of a file over 1 MiB the first MiB is read, as of any other file; its
    // section holds what fits in the section buffer.
    WriteConfig("[Config]\nexe=Huge\n" + std::string(2 << 20, 'x'));
    EXPECT_EQ(Load().GetRunnerName(L"x"), L"Huge");
    // 2 MiB of empty lines push the [Config] header past the first MiB.
    WriteConfig(std::string(2 << 20, '\n') + "[Config]\nexe=Far\n");
    EXPECT_EQ(Load().GetRunnerName(L"x"), L"");  // beyond the first MiB: unseen

    // A NUL in a line ends the entry there, as for a C string.
    WriteConfig(std::string("[Config]\nexe=Run\0ner\n", 21));
    EXPECT_EQ(Load().GetRunnerName(L"x"), L"Run");
}

TEST_F(InstallPublicConfig, ShippedConfig)
{
    // The skin folder macro is joined to the file name directly, so it must end with a separator.
    const std::string shipped = ReadFileBytes(std::string(TARNWICK_TEST_SKIN_SOURCE_DIR) + "Config.ini");
    ASSERT_FALSE(shipped.empty());
    WriteConfig(shipped);
    CInstallPublic& c = Load();
    EXPECT_EQ(c.GetDefaultDirName(), L"/Vantrel Reclaimix");
    EXPECT_EQ(c.GetDefaultExeName(), L"/Reclaimix.exe");
    EXPECT_FALSE(c.SkipNetFramework());
    EXPECT_EQ(c.GetRunnerName(L"qorvex_setup_free.exe"), L"CConfigOLInteract");
    EXPECT_EQ(c.GetRunnerName(L"ndp452-setup.exe"), L"CCInnosetupOLInteract");
    // An unlisted name gets the shipped file's fallback runner.
    EXPECT_EQ(c.GetRunnerName(L"other.exe"), L"CConfigOLInteract");
    for (const wchar_t* language : {L"english", L"german", L"french", L"spanish", L"japanese", L"chinese"}) {
        c.SetLanguage(language);
        // rfind with a start position of 0 tests whether the link begins with the prefix.
        EXPECT_EQ(c.GetPrivacyLink().rfind(L"https://www.example.com/", 0), 0u) << WideToUtf8(language);
    }
}

TEST(InstallPublic, FileTimes)
{
    // File times are set by UTF-8 name and read by wide name. A second set of the same name
    // replaces the first value. Lookup is case-sensitive, and an unknown name reads as 0.
    CInstallPublic c;
    EXPECT_EQ(c.GetFileTime(L"setup.exe"), 0);
    c.SetFileTime("setup.exe", 1700000000);
    c.SetFileTime("\xe6\x97\xa5.exe", 42);
    c.SetFileTime("setup.exe", 1700000001);
    EXPECT_EQ(c.GetFileTime(L"setup.exe"), 1700000001);
    EXPECT_EQ(c.GetFileTime(L"\u65e5.exe"), 42);
    EXPECT_EQ(c.GetFileTime(L"SETUP.exe"), 0);
}

class InstallPublicRegistry : public testing::Test {
protected:
    // The test stops unless the registry sandbox reports ready.
    void SetUp() override { ASSERT_TRUE(m_registry.IsReady()); }

    // Writes InstallLocation in the 64-bit view (64 = true) or the 32-bit one.
    static void Record(const std::wstring& location, bool view64)
    {
        const uint32_t access =
            platform::KEY_ALL_ACCESS | (view64 ? uint32_t{platform::KEY_WOW64_64KEY} : 0u);
        ASSERT_TRUE(platform::CRegistryStore::CreateKey(platform::E_HIVE::LocalMachine, kKey, access));
        ASSERT_TRUE(platform::CRegistryStore::SetString(platform::E_HIVE::LocalMachine, kKey,
                                                        L"InstallLocation", location, access));
    }

    static constexpr const wchar_t* kKey =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_"
        L"is1";
    CRegistrySandbox m_registry;
};

TEST_F(InstallPublicRegistry, InstalledLocation)
{
    platform::_tagSystemInfo info;
    // Which registry view is read depends on the machine, so the view checks run only on AMD64.
    CInstallPublic().QueryNativeSystemInfo(&info);
    if (info.wProcessorArchitecture != platform::PROCESSOR_ARCHITECTURE_AMD64) {
        GTEST_SKIP() << "the view choice is checked on a 64-bit x86 machine";
    }

    CInstallPublic c;
    c.SetInstallDir(L"/preset");
    // With nothing recorded, FindInstalledLocation returns false and leaves the preset folder in
    // place.
    EXPECT_FALSE(c.FindInstalledLocation());
    EXPECT_EQ(c.GetInstallDir(), L"/preset");
    EXPECT_EQ(c.ReadInstalledLocation(), L"");

    // Recorded only in the 32-bit view: not found on a 64-bit machine.
    Record(L"/opt/32bit", false);
    // A record in only the 32-bit view must not be read on a 64-bit machine.
    EXPECT_EQ(c.ReadInstalledLocation(), L"");

    Record(L"/opt/Vantrel Reclaimix", true);
    EXPECT_EQ(c.ReadInstalledLocation(), L"/opt/Vantrel Reclaimix");
    EXPECT_EQ(c.GetInstallDir(), L"/preset");  // Read changes nothing
    // Unlike ReadInstalledLocation, FindInstalledLocation stores the found folder as the install
    // folder.
    EXPECT_TRUE(c.FindInstalledLocation());
    EXPECT_EQ(c.GetInstallDir(), L"/opt/Vantrel Reclaimix");

    // The 255-byte read holds 127 characters; the 128th makes it absent.
    const std::wstring fits = L"/" + std::wstring(126, L'a');
    Record(fits, true);
    EXPECT_EQ(c.ReadInstalledLocation(), fits);
    Record(fits + L"a", true);
    // An over-long value is treated as absent, not cut short.
    EXPECT_EQ(c.ReadInstalledLocation(), L"");
    c.SetInstallDir(L"/kept");
    // A failed find keeps the folder set before it.
    EXPECT_FALSE(c.FindInstalledLocation());
    EXPECT_EQ(c.GetInstallDir(), L"/kept");
}

TEST(InstallPublic, SingleInstance)
{
    CTempDir runtime;
    // XDG_RUNTIME_DIR points at a new temporary folder so that the name taken here cannot clash
    // with other runs.
    CScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    // The first holder lives in an optional so that it can be destroyed at a chosen point.
    // CheckSingleInstance returns false for the caller that takes a free name and true when the
    // name is already held.
    std::optional<CInstallPublicPtr> first;
    first.emplace();
    EXPECT_FALSE(first->CheckSingleInstance(L"TarnwickCoreTest"));
    {
        CInstallPublic second;
        EXPECT_TRUE(second.CheckSingleInstance(L"TarnwickCoreTest"));
        CInstallPublic other;
        // A different name is independent of the held one.
        EXPECT_FALSE(other.CheckSingleInstance(L"TarnwickCoreTestOther"));
    }
    first.reset();  // the destructor lets the name go
    CInstallPublic third;
    // Once the first holder is destroyed, a new caller gets the name again.
    EXPECT_FALSE(third.CheckSingleInstance(L"TarnwickCoreTest"));
}

}  // namespace
