// Setup package runner: the command line, the progress file reading, and
// whole runs of the signed sample package, including refused packages.
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "install/ConfigOLInteract.h"
#include "install/InstallTestSupport.h"
#include "install/OLInteractFactory.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Signature.h"

namespace {

TEST(ConfigOLInteract, FormatsTheSilentCommandLine)
{
    struct {
        const wchar_t* temp;
        const wchar_t* dir;
        const wchar_t* language;
        bool consent;
        const wchar_t* expected;
    } const cases[] = {
        {L"/tmp/", L"/opt/New Folder", L"English", true,
         L"/progress=\"/tmp/progress.txt\" /VERYSILENT /LOG=\"/opt/New Folder/Innosetuplog.txt\" /NORESTART "
         L"/DIR=\"/opt/New Folder\" /LANG=english /agreeImprove=1 /online"},
        {L"/var/tmp/", L"/opt/x", L"", false,
         L"/progress=\"/var/tmp/progress.txt\" /VERYSILENT /LOG=\"/opt/x/Innosetuplog.txt\" /NORESTART "
         L"/DIR=\"/opt/x\" /LANG=english /agreeImprove=0 /online"},
        {L"/t/", L"/o", L"GERMAN", true,
         L"/progress=\"/t/progress.txt\" /VERYSILENT /LOG=\"/o/Innosetuplog.txt\" /NORESTART /DIR=\"/o\" "
         L"/LANG=german /agreeImprove=1 /online"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CConfigOLInteract::FormatParameters(c.temp, c.dir, c.language, c.consent), c.expected);
    }
    EXPECT_EQ(CConfigOLInteract::ProductProcessName(), L"Vantrel Reclaimix .exe");
}

class ConfigOLInteractRun : public testing::Test {
protected:
    void SetUp() override
    {
        installtest::FreshRegistry();
        CInstallPublic& ctx = Singleton<CInstallPublic>::Instance();
        m_strTemp = WideToUtf8(ctx.GetTempFolder());
        m_strProgress = m_strTemp + "progress.txt";
        unlink(m_strProgress.c_str());
        unlink((m_strProgress + "1").c_str());
        m_strFolder = installtest::NewFolder("run");
        setenv("TARNWICK_SAMPLE_SETUP_STEP_MS", "40", 1);
    }

    std::unique_ptr<IOLInteract> MakeRunner(const std::string& package,
                                            const std::wstring& spec = L"CConfigOLInteract")
    {
        return Singleton<COLInteractFactory>::Instance().CreateRunner(
            spec, Utf8ToWide(m_strProgress), Utf8ToWide(package),
            [this](const std::wstring& text, const double& percent) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_vecValues.push_back(percent);
                m_vecTexts.push_back(text);
            });
    }

    void UseInstallDir(const std::string& dir, const std::wstring& language, bool consent)
    {
        CInstallPublic& ctx = Singleton<CInstallPublic>::Instance();
        ctx.SetInstallDir(Utf8ToWide(dir));
        ctx.SetLanguage(language);
        ctx.SetJoinExperience(consent);
    }

    // argv lines echoed by the sample package into its log.
    static std::vector<std::string> LoggedArgv(const std::string& log)
    {
        std::vector<std::string> argv;
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            const std::string prefix = "argv[" + std::to_string(argv.size()) + "]=";
            if (line.compare(0, prefix.size(), prefix) == 0) argv.push_back(line.substr(prefix.size()));
        }
        return argv;
    }

    std::vector<double> Values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecValues;
    }

    std::string m_strTemp, m_strProgress, m_strFolder;
    std::mutex m_mutex;
    std::vector<double> m_vecValues;
    std::vector<std::wstring> m_vecTexts;
};

TEST_F(ConfigOLInteractRun, ReadsTheProgressFileThroughItsCopy)
{
    auto runner = MakeRunner("/nowhere/setup.exe", L"CConfigOLInteract,Product");
    ASSERT_NE(runner, nullptr);
    struct {
        const char* content;  // nullptr: no file
        double value;
        bool reported;
    } const cases[] = {
        {"57.5\r\n", 57.5, true}, {"100", 100.0, true}, {"  42abc", 42.0, true}, {"abc", 0.0, true},
        {"7e1x", 70.0, true},     {"", 0.0, false},     {nullptr, 0.0, false},
        // Read as numbers, but not percentages: reported as 0.
        {"nan", 0.0, true},       {"inf", 0.0, true},   {"1e999", 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        unlink(m_strProgress.c_str());
        if (c.content != nullptr) {
            ASSERT_TRUE(WriteFileBytes(m_strProgress, c.content));
        }
        m_vecValues.clear();
        m_vecTexts.clear();
        EXPECT_DOUBLE_EQ(runner->QueryProgress(), c.value);
        if (c.reported) {
            ASSERT_EQ(m_vecValues.size(), 1u);
            EXPECT_DOUBLE_EQ(m_vecValues[0], c.value);
            EXPECT_EQ(m_vecTexts[0], L"Product");
            EXPECT_EQ(ReadFileBytes(m_strProgress + "1"), c.content);
        } else {
            EXPECT_TRUE(m_vecValues.empty());
        }
    }
}

TEST_F(ConfigOLInteractRun, ProgressIgnoresTheUsersNumberFormat)
{
    // A decimal comma locale must not turn 57.5 into 57.
    locale_t de = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (de == static_cast<locale_t>(0)) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    freelocale(de);
    auto runner = MakeRunner("/nowhere/setup.exe");
    ASSERT_TRUE(WriteFileBytes(m_strProgress, "57.5\n"));
    const std::string old = setlocale(LC_NUMERIC, nullptr);
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const double value = runner->QueryProgress();
    setlocale(LC_NUMERIC, old.c_str());
    EXPECT_DOUBLE_EQ(value, 57.5);
}

TEST_F(ConfigOLInteractRun, SignedPackageInstallsIntoNewFolderWithRisingProgress)
{
    const std::string package = m_strFolder + "/Downloads/qorvex_setup_free.exe";
    std::filesystem::create_directories(m_strFolder + "/Downloads");
    // Downloaded packages are not executable until their check passed.
    ASSERT_TRUE(installtest::CopyFile(installtest::SignedSetup(), package, 0644));
    const std::string dir = m_strFolder + "/Programs/Vantrel Reclaimix";
    UseInstallDir(dir, L"English", true);

    auto runner = MakeRunner(package);
    ASSERT_NE(runner, nullptr);
    bool ran = false;
    installtest::RunWithin(
        std::chrono::seconds(60),
        [&] {
            ran = runner->Run();
            runner->WaitProgress();
        },
        "Run");
    EXPECT_TRUE(ran);
    EXPECT_EQ(runner->GetRunOutcome(), E_RUN_STARTED);
    EXPECT_FALSE(runner->WasRefused());

    EXPECT_TRUE(installtest::IsExecutable(dir + "/Reclaimix.exe"));
    const std::vector<std::string> expected = {
        package,         "/progress=" + m_strTemp + "progress.txt",
        "/VERYSILENT",   "/LOG=" + dir + "/Innosetuplog.txt",
        "/NORESTART",    "/DIR=" + dir,
        "/LANG=english", "/agreeImprove=1",
        "/online",
    };
    EXPECT_EQ(LoggedArgv(ReadFileBytes(dir + "/Innosetuplog.txt")), expected);

    const std::vector<double> values = Values();
    ASSERT_GE(values.size(), 3u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v > 0 && v < 100; }));
    EXPECT_GE(values.back(), 50.0);
    EXPECT_LE(values.back(), 100.0);
    EXPECT_EQ(m_vecTexts.front(), Utf8ToWide(package));

    std::wstring location;
    EXPECT_TRUE(platform::CRegistryStore::QueryString(platform::E_HIVE::LocalMachine,
                                                      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninsta"
                                                      L"ll\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1",
                                                      L"InstallLocation", location,
                                                      platform::KEY_READ | platform::KEY_WOW64_64KEY));
    EXPECT_EQ(location, Utf8ToWide(dir));
}

TEST_F(ConfigOLInteractRun, ShellCharactersInNamesStayLiteral)
{
    setenv("TARNWICK_SAMPLE_SETUP_STEP_MS", "0", 1);
    const std::string downloads = m_strFolder + "/Down loads";
    std::filesystem::create_directories(downloads);
    const std::string package = downloads + "/qorvex \"setup\" $(touch pwned); `touch pwned2` 'x'.exe";
    ASSERT_TRUE(installtest::CopyFile(installtest::SignedSetup(), package, 0644));
    const std::string dir = m_strFolder + "/Pro \"gram\" $(touch pwned3); x\\";
    UseInstallDir(dir, L"english", false);

    auto runner = MakeRunner(package);
    ASSERT_NE(runner, nullptr);
    installtest::RunWithin(
        std::chrono::seconds(60),
        [&] {
            EXPECT_TRUE(runner->Run());
            runner->WaitProgress();
        },
        "Run");
    EXPECT_EQ(runner->GetRunOutcome(), E_RUN_STARTED);
    const std::vector<std::string> argv = LoggedArgv(ReadFileBytes(dir + "/Innosetuplog.txt"));
    ASSERT_EQ(argv.size(), 9u);
    EXPECT_EQ(argv[0], package);
    EXPECT_EQ(argv[3], "/LOG=" + dir + "/Innosetuplog.txt");
    EXPECT_EQ(argv[5], "/DIR=" + dir);
    EXPECT_EQ(argv[7], "/agreeImprove=0");
    EXPECT_TRUE(installtest::Exists(dir + "/Reclaimix.exe"));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    for (const std::string& where : {std::string(cwd), downloads, m_strFolder})
        for (const char* name : {"/pwned", "/pwned2", "/pwned3"})
            EXPECT_FALSE(installtest::Exists(where + name));
}

TEST_F(ConfigOLInteractRun, UncheckedPackagesAreRefusedAndNeverStarted)
{
    setenv("TARNWICK_SAMPLE_SETUP_STEP_MS", "0", 1);
    std::string foreignPrivate, foreignPublic;
    installtest::MakeForeignKey(foreignPrivate, foreignPublic);
    struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } const cases[] = {
        {"tampered byte",
         [](const std::string& p) {
             std::string d = ReadFileBytes(installtest::SignedSetup());
             d[d.size() / 2] ^= 0x20;
             WriteFileBytes(p, d);
         }},
        {"no signature",
         [](const std::string& p) { installtest::CopyFile(installtest::UnsignedSetup(), p); }},
        {"another key",
         [&](const std::string& p) {
             installtest::CopyFile(installtest::UnsignedSetup(), p);
             platform::SignFile(Utf8ToWide(p), foreignPrivate);
         }},
        {"missing file", [](const std::string&) {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = m_strFolder + "/pkg" + std::to_string(++n) + ".exe";
        c.make(package);
        const std::string dir = m_strFolder + "/dir" + std::to_string(n);
        UseInstallDir(dir, L"english", true);
        unlink(m_strProgress.c_str());
        m_vecValues.clear();
        auto runner = MakeRunner(package);
        ASSERT_NE(runner, nullptr);
        EXPECT_FALSE(runner->Run());
        runner->WaitProgress();
        EXPECT_TRUE(runner->WasRefused());
        EXPECT_EQ(runner->GetRunOutcome(), E_RUN_REFUSED);
        EXPECT_FALSE(installtest::Exists(dir + "/Innosetuplog.txt"));
        EXPECT_FALSE(installtest::Exists(dir + "/Reclaimix.exe"));
        EXPECT_FALSE(installtest::Exists(m_strProgress));
        EXPECT_FALSE(installtest::IsExecutable(package));
        EXPECT_TRUE(Values().empty());
    }
}

}  // namespace
