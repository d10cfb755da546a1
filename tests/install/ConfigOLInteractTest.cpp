// Setup package runner: the command line, the progress file reading, and
// whole runs of the signed sample package, including refused packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <functional>

#include "install/ConfigOLInteractRun.h"
#include "platform/Registry.h"
#include "support/TestFiles.h"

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
        // Whole-string equality, so any change in switch order, quoting or spacing fails here.
        EXPECT_EQ(CConfigOLInteract::FormatParameters(c.progress, c.dir, c.language, c.consent), c.expected);
    }
    // Compared exactly, including the space before ".exe".
    EXPECT_EQ(CConfigOLInteract::ProductProcessName(), L"Vantrel Reclaimix .exe");
}

TEST_F(ConfigOLInteractRun, ReadsTheProgressFileThroughItsCopy)
{
    // With the spec "CConfigOLInteract,Product", each report carries the text "Product", as the
    // check on the reported text below expects.
    auto runner = MakeRunner("/nowhere/setup.exe", L"CConfigOLInteract,Product");
    ASSERT_NE(runner, nullptr);
    // The value is the number at the start of the file: "  42abc" gives 42, "7e1x" reads the
    // exponent and gives 70, and "abc" gives 0 but is still reported. An empty or absent file
    // gives 0 and no report. nan, inf and the overflowing 1e999 are reported as 0.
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
        // Removed first so a file from the previous row cannot stand in for an absent one.
        installtest::Remove(m_strProgress);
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
            // The file at the progress path plus "1" holds the same bytes as the progress file, so
            // each reported reading went through that copy.
            EXPECT_EQ(ReadFileBytes(m_strProgress + "1"), c.content);
        } else {
            EXPECT_TRUE(m_vecValues.empty());
        }
    }
}

TEST_F(ConfigOLInteractRun, ProgressIgnoresTheUsersNumberFormat)
{
    // A decimal comma locale must not turn 57.5 into 57. Its name differs
    // between the C libraries.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    bool comma = false;
    // The first name that both sets and yields a comma decimal point is used; the other names are
    // not tried.
    for (const char* name : {"de_DE.UTF-8", "German_Germany.1252", "de-DE"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr &&
            std::string(std::localeconv()->decimal_point) == ",") {
            comma = true;
            break;
        }
    }
    if (!comma) {
        // Restored before skipping so later tests do not run under a partly changed locale.
        std::setlocale(LC_NUMERIC, old.c_str());
        GTEST_SKIP() << "no German locale here";
    }
    auto runner = MakeRunner("/nowhere/setup.exe");
    ASSERT_TRUE(WriteFileBytes(m_strProgress, "57.5\n"));
    const double value = runner->QueryProgress();
    // Restored before the check, so a failing expectation cannot leave the comma locale in place.
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_DOUBLE_EQ(value, 57.5);
}

TEST_F(ConfigOLInteractRun, SignedPackageInstallsIntoNewFolderWithRisingProgress)
{
    INSTALLTEST_USE_SETUPS_REGISTRY();
    const std::string package = m_strFolder + "/Downloads/qorvex_setup_free.exe";
    std::filesystem::create_directories(std::filesystem::u8path(m_strFolder + "/Downloads"));
    // Downloaded packages are not executable until their check passed.
    ASSERT_TRUE(installtest::CopyTestFile(installtest::SignedSetup(), package));
    const std::string dir = m_strFolder + "/Programs/Vantrel Reclaimix";
    UseInstallDir(dir, L"English", true);

    // The product runs: a checked package ends it (politely) first.
    CChildProcess product;
    ASSERT_NO_FATAL_FAILURE(StartRunningProduct(product));

    auto runner = MakeRunner(package);
    ASSERT_NE(runner, nullptr);
    bool ran = false;
    // Bounds Run and the wait for the last progress to 60 seconds.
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
    EXPECT_EQ(product.Wait(10000), installtest::EndedByNameStatus());

    EXPECT_TRUE(installtest::IsRunnableProgram(dir + "/Reclaimix.exe"));
    // The quotes that FormatParameters writes are absent here. Each switch arrives as one
    // argument, with the folder's space kept inside /LOG= and /DIR=.
    const std::vector<std::string> expected = {
        package,         "/progress=" + m_strProgress,
        "/VERYSILENT",   "/LOG=" + dir + "/Innosetuplog.txt",
        "/NORESTART",    "/DIR=" + dir,
        "/LANG=english", "/agreeImprove=1",
        "/online",
    };
    const std::string log = ReadFileBytes(dir + "/Innosetuplog.txt");
    EXPECT_EQ(LoggedArgv(log), expected);
    // What ran is the checked copy, not the downloaded file.
    EXPECT_TRUE(installtest::IsCheckedCopyImage(LoggedLine(log, "image="), package)) << log;

    const std::vector<double> values = Values();
    // At least three reports, never falling, with at least one strictly between 0 and 100. The
    // last must be between 50 and 100.
    ASSERT_GE(values.size(), 3u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v > 0 && v < 100; }));
    EXPECT_GE(values.back(), 50.0);
    EXPECT_LE(values.back(), 100.0);
    // The first report's text is the package path.
    EXPECT_EQ(m_vecTexts.front(), Utf8ToWide(package));

    std::wstring location;
    // The install location is read from the 64-bit registry view and must equal the folder chosen
    // above.
    EXPECT_TRUE(platform::CRegistryStore::QueryString(platform::E_HIVE::LocalMachine,
                                                      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninsta"
                                                      L"ll\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1",
                                                      L"InstallLocation", location,
                                                      platform::KEY_READ | platform::KEY_WOW64_64KEY));
    EXPECT_EQ(location, Utf8ToWide(dir));
}

TEST_F(ConfigOLInteractRun, ShellCharactersInNamesStayLiteral)
{
    INSTALLTEST_USE_SETUPS_REGISTRY();
    // Step delay 0 keeps the run short; this test checks names, not progress.
    m_env.Set("TARNWICK_SAMPLE_SETUP_STEP_MS", "0");
    const std::string downloads = m_strFolder + "/Down loads";
    std::filesystem::create_directories(std::filesystem::u8path(downloads));
    // Both the download folder name and the package name contain characters that a shell would act
    // on.
    const std::string package = downloads + "/" + installtest::TrickyPackageName();
    ASSERT_TRUE(installtest::CopyTestFile(installtest::SignedSetup(), package));
    const std::string dir = m_strFolder + "/" + installtest::TrickyFolderName();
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
    // Nine arguments, the same count as in the previous test, so no name was split or merged.
    ASSERT_EQ(argv.size(), 9u);
    EXPECT_EQ(argv[0], package);
    EXPECT_EQ(argv[3], "/LOG=" + dir + "/Innosetuplog.txt");
    EXPECT_EQ(argv[5], "/DIR=" + dir);
    EXPECT_EQ(argv[7], "/agreeImprove=0");
    EXPECT_TRUE(installtest::Exists(dir + "/Reclaimix.exe"));
    // None of the three "pwned" files may exist in the working folder, the download folder or the
    // test folder.
    const std::string cwd = std::filesystem::current_path().u8string();
    for (const std::string& where : {cwd, downloads, m_strFolder})
        for (const char* name : {"/pwned", "/pwned2", "/pwned3"})
            EXPECT_FALSE(installtest::Exists(where + name));
}

TEST_F(ConfigOLInteractRun, UncheckedPackagesAreRefusedAndNeverStarted)
{
    m_env.Set("TARNWICK_SAMPLE_SETUP_STEP_MS", "0");
    const std::string otherSigner = m_strFolder + "/other-signer.exe";
    // An empty return means the signing worked.
    ASSERT_EQ(installtest::SignByAnotherSigner(installtest::UnsignedSetup(), otherSigner), "");
    struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } const cases[] = {
        {"tampered byte",
         [](const std::string& p) {
             std::string d = ReadFileBytes(installtest::SignedSetup());
             // Flipping one bit at the middle byte keeps the file's size but breaks its signature
             // check.
             d[d.size() / 2] ^= 0x20;
             WriteFileBytes(p, d);
         }},
        {"no signature",
         [](const std::string& p) { installtest::CopyTestFile(installtest::UnsignedSetup(), p); }},
        {"another signer", [&](const std::string& p) { installtest::CopyTestFile(otherSigner, p); }},
        {"missing file", [](const std::string&) {}},
    };
    // The product runs meanwhile: a refused package leaves it alone.
    CChildProcess product;
    // Started once for all rows; each refusal must leave it running.
    ASSERT_NO_FATAL_FAILURE(StartRunningProduct(product));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own package and folder, numbered 1 to 4, so no row sees files from
        // another.
        const std::string package = m_strFolder + "/pkg" + std::to_string(++n) + ".exe";
        c.make(package);
        const std::string dir = m_strFolder + "/dir" + std::to_string(n);
        UseInstallDir(dir, L"english", true);
        // Removed so the later check shows that a refused run never wrote the progress file.
        installtest::Remove(m_strProgress);
        m_vecValues.clear();
        auto runner = MakeRunner(package);
        ASSERT_NE(runner, nullptr);
        EXPECT_FALSE(runner->Run());
        // Called after a refusal too, and it must return.
        runner->WaitProgress();
        EXPECT_TRUE(runner->WasRefused());
        // A refused run reports E_RUN_REFUSED, unlike the E_RUN_SKIPPED or E_RUN_START_FAILED of
        // other runs that do not start.
        EXPECT_EQ(runner->GetRunOutcome(), E_RUN_REFUSED);
        EXPECT_FALSE(installtest::Exists(dir + "/Innosetuplog.txt"));
        EXPECT_FALSE(installtest::Exists(dir + "/Reclaimix.exe"));
        EXPECT_FALSE(installtest::Exists(m_strProgress));
        // An empty string means nothing of the refused package was left behind.
        EXPECT_EQ(installtest::LeftoverOfRefusedPackage(package), "");
        EXPECT_TRUE(Values().empty());
        EXPECT_TRUE(product.IsRunning());
    }
}

}  // namespace
