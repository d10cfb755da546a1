// Setup package runner: the command line, the progress file reading (only
// regular files, never through a link), and whole runs of the signed sample
// package, including refused packages and runs through the hub.
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "install/ConfigOLInteract.h"
#include "install/InstallTestSupport.h"
#include "install/MsgManager.h"
#include "install/OLInteractFactory.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Signature.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/WaitUntil.h"

namespace {

TEST(ConfigOLInteract, FormatsTheSilentCommandLine)
{
    struct {
        const wchar_t* progress;
        const wchar_t* dir;
        const wchar_t* language;
        bool consent;
        const wchar_t* expected;
    } const cases[] = {
        {L"/run/user/1000/tarnwick-run-a1B2c3/progress.txt", L"/opt/New Folder", L"English", true,
         L"/progress=\"/run/user/1000/tarnwick-run-a1B2c3/progress.txt\" /VERYSILENT "
         L"/LOG=\"/opt/New Folder/Innosetuplog.txt\" /NORESTART /DIR=\"/opt/New Folder\" /LANG=english "
         L"/agreeImprove=1 /online"},
        {L"/var/tmp/tarnwick-run-x/progress.txt", L"/opt/x", L"", false,
         L"/progress=\"/var/tmp/tarnwick-run-x/progress.txt\" /VERYSILENT /LOG=\"/opt/x/Innosetuplog.txt\" "
         L"/NORESTART /DIR=\"/opt/x\" /LANG=english /agreeImprove=0 /online"},
        {L"/t/progress.txt", L"/o", L"GERMAN", true,
         L"/progress=\"/t/progress.txt\" /VERYSILENT /LOG=\"/o/Innosetuplog.txt\" /NORESTART /DIR=\"/o\" "
         L"/LANG=german /agreeImprove=1 /online"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CConfigOLInteract::FormatParameters(c.progress, c.dir, c.language, c.consent), c.expected);
    }
    EXPECT_EQ(CConfigOLInteract::ProductProcessName(), L"Vantrel Reclaimix .exe");
}

class ConfigOLInteractRun : public testing::Test {
protected:
    void SetUp() override
    {
        installtest::FreshRegistry();
        // The hub's progress file: in the run's private folder.
        m_strProgress = installtest::RunFolder() + WideToUtf8(CMsgManager::kProgressFileName);
        unlink(m_strProgress.c_str());
        unlink((m_strProgress + "1").c_str());
        m_strFolder = installtest::NewFolder("run");
        m_env.Set("TARNWICK_SAMPLE_SETUP_STEP_MS", "40");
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

    // A stand-in for the installed product, running under its process name.
    void StartRunningProduct(CChildProcess& product)
    {
        const std::string exe = m_strFolder + "/" + WideToUtf8(CConfigOLInteract::ProductProcessName());
        ASSERT_TRUE(WriteFileBytes(exe, ReadFileBytes("/bin/sleep")));
        ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
        ASSERT_TRUE(product.Start({exe, "60"}));
        ASSERT_TRUE(WaitUntil([&] {
            char buf[4096];
            const ssize_t n =
                readlink(("/proc/" + std::to_string(product.Pid()) + "/exe").c_str(), buf, sizeof(buf));
            return n > 0 && std::string(buf, static_cast<size_t>(n)) == exe;
        }));
    }

    std::vector<double> Values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecValues;
    }

    std::string m_strProgress, m_strFolder;
    CScopedEnvList m_env;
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
        {"57.5\r\n", 57.5, true},
        {"100", 100.0, true},
        {"  42abc", 42.0, true},
        {"abc", 0.0, true},
        {"7e1x", 70.0, true},
        {"", 0.0, false},
        {nullptr, 0.0, false},
        // Read as numbers, but not percentages: reported as 0.
        {"nan", 0.0, true},
        {"inf", 0.0, true},
        {"1e999", 0.0, true},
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

TEST_F(ConfigOLInteractRun, ProgressReadsOnlyRegularFilesAndNeverWritesThroughALink)
{
    auto runner = MakeRunner("/nowhere/setup.exe");
    const std::string copy = m_strProgress + "1";
    const std::string victim = m_strFolder + "/victim.txt";
    const std::string victimText = "not the installer's\n";
    struct {
        const char* name;
        std::function<void()> plant;
        double value;
    } const cases[] = {
        {"FIFO as the progress file", [&] { ASSERT_EQ(mkfifo(m_strProgress.c_str(), 0600), 0); }, 0.0},
        {"link as the progress file",
         [&] {
             ASSERT_TRUE(WriteFileBytes(victim, "57\n"));
             ASSERT_EQ(symlink(victim.c_str(), m_strProgress.c_str()), 0);
         },
         0.0},
        {"folder as the progress file", [&] { ASSERT_EQ(mkdir(m_strProgress.c_str(), 0700), 0); }, 0.0},
        {"link at the copy's name",
         [&] {
             ASSERT_TRUE(WriteFileBytes(m_strProgress, "57\n"));
             ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
         },
         57.0},
        {"FIFO at the copy's name",
         [&] {
             ASSERT_TRUE(WriteFileBytes(m_strProgress, "42\n"));
             ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0);
         },
         42.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_strProgress);
        std::filesystem::remove_all(copy);
        ASSERT_TRUE(WriteFileBytes(victim, victimText));
        c.plant();
        const std::string victimBefore = ReadFileBytes(victim);
        m_vecValues.clear();
        double value = -1;
        installtest::RunWithin(
            std::chrono::seconds(10), [&] { value = runner->QueryProgress(); }, "QueryProgress");
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(m_vecValues.size(), c.value > 0 ? 1u : 0u);
        EXPECT_EQ(ReadFileBytes(victim), victimBefore);
        if (c.value > 0) {
            // The old copy was replaced by a private regular file.
            struct stat st;
            ASSERT_EQ(lstat(copy.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    std::filesystem::remove_all(m_strProgress);
    std::filesystem::remove_all(copy);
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

    // The product runs: a checked package ends it (politely) first.
    CChildProcess product;
    ASSERT_NO_FATAL_FAILURE(StartRunningProduct(product));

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
    EXPECT_EQ(product.Wait(10000), 128 + SIGTERM);

    EXPECT_TRUE(installtest::IsExecutable(dir + "/Reclaimix.exe"));
    const std::vector<std::string> expected = {
        package,         "/progress=" + m_strProgress,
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
    m_env.Set("TARNWICK_SAMPLE_SETUP_STEP_MS", "0");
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
    m_env.Set("TARNWICK_SAMPLE_SETUP_STEP_MS", "0");
    std::string foreignPrivate, foreignPublic;
    ASSERT_TRUE(MakeEd25519KeyPair(foreignPrivate, foreignPublic));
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
    // The product runs meanwhile: a refused package leaves it alone.
    CChildProcess product;
    ASSERT_NO_FATAL_FAILURE(StartRunningProduct(product));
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
        EXPECT_TRUE(product.IsRunning());
    }
}

// A FIFO and links planted at the names the progress files once had in the
// shared temp folder (and at the name of the package's old temp file): a
// whole installation through the hub neither blocks on them nor writes
// through them, whether the run folder lies under XDG_RUNTIME_DIR or under
// the temp folder.
TEST_F(ConfigOLInteractRun, ObjectsPlantedInTheSharedTempFolderAreNeverUsed)
{
    const std::string temp = std::string(std::getenv("TMPDIR")) + "/";
    const std::string victim = m_strFolder + "/victim.txt";
    const std::string victimText = "someone else's file\n";
    const std::string fifo = temp + "progress.txt";
    const std::string link = temp + "progress.txt1";
    const std::string partLink = temp + "progress.txt.part";

    const std::string exeFolder = installtest::NewFolder("exe");
    std::filesystem::create_directories(exeFolder + "/skin_anima");
    ASSERT_TRUE(WriteFileBytes(exeFolder + "/skin_anima/Config.ini",
                               "[Config]\r\ninstall_software_defaultexe_name=/Reclaimix.exe\r\n"
                               "qorvex_setup_free.exe=CConfigOLInteract\r\n"));
    Singleton<CInstallPublic>::Instance().LoadConfig(Utf8ToWide(exeFolder + "/"));
    const std::string package = m_strFolder + "/qorvex_setup_free.exe";
    ASSERT_TRUE(installtest::CopyFile(installtest::SignedSetup(), package, 0644));

    const std::string runtime = installtest::Root() + "/runtime";
    struct {
        const char* name;
        const char* xdgRuntimeDir;
        std::string parent;
    } const cases[] = {
        {"under XDG_RUNTIME_DIR", runtime.c_str(), runtime + "/"},
        {"under the temp folder", nullptr, temp},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScopedEnv xdg("XDG_RUNTIME_DIR", c.xdgRuntimeDir);
        platform::RemoveRunFolder();
        for (const std::string& path : {fifo, link, partLink}) unlink(path.c_str());
        ASSERT_TRUE(WriteFileBytes(victim, victimText));
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), partLink.c_str()), 0);
        const std::string dir = m_strFolder + "/product" + std::to_string(++n);
        UseInstallDir(dir, L"English", true);

        std::mutex mtx;
        std::condition_variable cv;
        std::vector<E_MSG_STEP> steps;
        std::vector<double> percents;
        installtest::RunWithin(
            std::chrono::seconds(60),
            [&] {
                CMsgManager hub;
                hub.QueueInstall(Utf8ToWide(package));
                ASSERT_EQ(hub.GetQueuedFiles().size(), 1u);
                hub.BeginSession(
                    [&](const _tagDownloadInfo& info) {
                        std::lock_guard<std::mutex> lock(mtx);
                        if (info.kind == 2) percents.push_back(info.percent);
                    },
                    [&](const CDownloadManager::MergeMap&, const E_MSG_STEP& step) {
                        std::lock_guard<std::mutex> lock(mtx);
                        steps.push_back(step);
                        cv.notify_all();
                    },
                    [](const int&, const E_MSG_STEP&) {});
                hub.BeginInstall();
                std::unique_lock<std::mutex> lock(mtx);
                cv.wait(lock, [&] { return !steps.empty(); });
            },
            "installation through the hub");

        ASSERT_EQ(steps, std::vector<E_MSG_STEP>{MSG_STEP_INSTALL_OK});
        EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](double v) { return v > 0 && v < 100; }));

        // The package was told the progress file in the private run folder.
        const std::string runFolder = installtest::RunFolder();
        EXPECT_EQ(runFolder.compare(0, c.parent.size(), c.parent), 0) << runFolder;
        EXPECT_NE(runFolder, c.parent);
        const std::vector<std::string> argv = LoggedArgv(ReadFileBytes(dir + "/Innosetuplog.txt"));
        ASSERT_GE(argv.size(), 2u);
        EXPECT_EQ(argv[1], "/progress=" + runFolder + "progress.txt");
        struct stat st;
        ASSERT_EQ(stat(runFolder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // The hub removed its progress files after the last runner.
        EXPECT_FALSE(installtest::Exists(runFolder + "progress.txt"));
        EXPECT_FALSE(installtest::Exists(runFolder + "progress.txt1"));

        // The planted objects are as they were.
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        for (const std::string& path : {link, partLink}) {
            std::error_code ec;
            EXPECT_EQ(std::filesystem::read_symlink(path, ec).string(), victim) << path;
        }
        EXPECT_EQ(ReadFileBytes(victim), victimText);
    }
    for (const std::string& path : {fifo, link, partLink}) unlink(path.c_str());
    platform::RemoveRunFolder();
}

}  // namespace
