// The whole installer end to end: the real tarnwick executable on an Xvfb
// display started by the test, clicked through with xdotool, downloading the
// signed sample packages from the demo CDN (nginx on a free loopback port)
// and running them. The download window reports what it shows through its
// state log; screenshots check each page's pixels.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuildSettings.h"
#include "integration/DemoCdn.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "support/XDisplay.h"
#include "support/XvfbSuite.h"

namespace {

const std::string kBin = TARNWICK_BINARY_DIR;
const std::string kSetupName = "qorvex_setup_free.exe";
const std::string kNetName = "ndp452-setup.exe";
const std::string kSignedSetup = kBin + "/tools/sample-setup/" + kSetupName;
const std::string kSignedNet = kBin + "/tools/sample-netsetup/" + kNetName;

// File names in a folder (not "." and "..").
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Pixels of a screenshot area (window coordinates) that satisfy pred.
int CountPixels(const CScreenShot& shot, int wx, int wy, int l, int t, int r, int b,
                const std::function<bool(TRgb)>& pred)
{
    int n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) n += pred(shot.At(wx + x, wy + y));
    return n;
}

bool IsDarkText(TRgb c) { return c.r < 110 && c.g < 120 && c.b < 150; }
bool IsWhite(TRgb c) { return c.r > 225 && c.g > 225 && c.b > 225; }
bool IsGreen(TRgb c) { return c.g > 120 && c.g - c.r > 50 && c.g - c.b > 30; }
bool IsRed(TRgb c) { return c.r > 170 && c.r - c.g > 90 && c.r - c.b > 80; }
bool IsAmber(TRgb c) { return c.r > 200 && c.g > 120 && c.b < 90; }
bool IsPrimaryBlue(TRgb c) { return c.b > 170 && c.b - c.r > 90; }
bool IsDarkBand(TRgb c) { return c.r < 60 && c.g < 110 && c.b > 60 && c.b < 190; }

// Window coordinates of the download window and its dialogs.
struct TPoint {
    int x, y;
};
constexpr TPoint kCloseButton{623, 23};
constexpr TPoint kMainButton{325, 434};   // Start Now
constexpr TPoint kLeftButton{214, 434};   // Retry, Reinstall
constexpr TPoint kRightButton{436, 434};  // Offline download
constexpr TPoint kDialogClose{429, 22};   // the close dialog's own close button
constexpr TPoint kDialogLater{263, 207};  // "Later": close the setup
constexpr TPoint kCheckOpen{425, 383};    // install check: "Open Program"

class InstallerXvfb : public CXvfbSuite {
protected:
    void SetUp() override
    {
        CXvfbSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(PathExists(kSignedSetup) && PathExists(kSignedNet)) << "the signed sample packages are not built";
        for (const char* sub : {"home", "run", "reg", "tmp", "shots", "sanitizer"})
            ASSERT_EQ(::mkdir(m_dir.File(sub).c_str(), 0700), 0);
        m_strInstallDir = m_dir.File("apps");
        m_strDownloads = m_dir.File("home") + "/Downloads";
    }

    void TearDown() override
    {
        if (m_app.IsRunning()) {
            m_app.Signal(SIGKILL);
            m_app.Wait(10000);
        }
        // A sanitizer build of the installer reports into this folder; every
        // report is a failure (a plain build writes nothing here).
        for (const std::string& name : ListFolder(m_dir.File("sanitizer"))) {
            const std::string report = ReadFileBytes(m_dir.File("sanitizer") + "/" + name);
            EXPECT_TRUE(report.empty()) << name << ":\n" << report.substr(0, 6000);
        }
    }

    // Starts the demo CDN with the given packages (default: both signed ones).
    void StartCdn(const std::vector<std::string>& files = {}, const std::string& rate = "256k")
    {
        ASSERT_TRUE(m_cdn.Start(m_dir.File("cdn"),
                                files.empty() ? std::vector<std::string>{kSignedSetup, kSignedNet} : files,
                                rate))
            << ReadFileBytes(m_dir.File("cdn") + ".log");
    }

    // Starts the installer and waits for its settled main window.
    void StartInstaller(const std::string& cdnBase, const std::string& caFile)
    {
        std::vector<std::unique_ptr<CScopedEnv>> env;
        auto set = [&env](const char* n, const std::string& v) {
            env.push_back(std::make_unique<CScopedEnv>(n, v.c_str()));
        };
        set("DISPLAY", DisplayName());
        set("HOME", m_dir.File("home"));
        set("XDG_RUNTIME_DIR", m_dir.File("run"));
        set("TARNWICK_REGISTRY_DIR", m_dir.File("reg"));
        set("TMPDIR", m_dir.File("tmp"));
        set("LANG", "en_US.UTF-8");
        set("TARNWICK_TEST_CDN_BASE", cdnBase);
        set("TARNWICK_TEST_CA_BUNDLE", caFile);
        set("TARNWICK_TEST_STATE_LOG", m_dir.File("state.log"));
        // Links open through a desktop opener that only records them.
        const std::string opener = m_dir.File("bin") + "/xdg-open";
        if (!PathExists(opener)) {
            ::mkdir(m_dir.File("bin").c_str(), 0700);
            WriteFileBytes(opener, "#!/bin/sh\necho \"$1\" >>'" + m_dir.File("opened.log") + "'\n");
            ::chmod(opener.c_str(), 0700);
        }
        set("PATH", m_dir.File("bin") + ":" +
                        (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"));
        set("TARNWICK_TEST_RESTART_LOG", m_dir.File("restart.log"));
        set("TARNWICK_SAMPLE_PRODUCT_LOG", m_dir.File("product.log"));
        // The setup takes about two seconds, so its progress shows.
        set("TARNWICK_SAMPLE_SETUP_STEP_MS", "100");
        const std::string sanitizer = "log_path=" + m_dir.File("sanitizer") + "/report";
        set("TSAN_OPTIONS", sanitizer);
        set("ASAN_OPTIONS", sanitizer);
        // Leaks are checked; the table of suppressed system-library leaks
        // is not a finding and would otherwise fill the report file.
        set("LSAN_OPTIONS", "print_suppressions=0");
        set("UBSAN_OPTIONS", sanitizer);
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "TARNWICK_UI_SHELL", "GDK_SCALE"})
            env.push_back(std::make_unique<CScopedEnv>(name, nullptr));
        ::unlink(m_dir.File("state.log").c_str());
        ASSERT_TRUE(m_app.Start({TARNWICK_TEST_EXE}, m_dir.File("out.txt")));
        m_main = m_pX->WaitWindow("Online installation", 30000);
        ASSERT_FALSE(m_main.empty()) << ReadFileBytes(m_dir.File("out.txt"));
        ASSERT_TRUE(m_pX->WaitSettled(m_main));
    }
    void StartInstaller() { StartInstaller(m_cdn.BaseUrl(), m_cdn.CaFile()); }

    // Chooses the install folder in the custom panel and presses Install Now.
    void PressInstallNow()
    {
        ASSERT_TRUE(m_pX->ClickIn(m_main, 100, 488));  // Custom Installation
        ASSERT_TRUE(m_pX->ClickIn(m_main, 200, 569));  // the folder's edit box
        ASSERT_TRUE(m_pX->Keys({"ctrl+a"}));
        ASSERT_TRUE(m_pX->Type(m_strInstallDir));
        ASSERT_TRUE(m_pX->Geometry(m_main, m_nMainX, m_nMainY, m_nMainW, m_nMainH));
        ASSERT_TRUE(m_pX->ClickIn(m_main, 325, 263));  // Install Now
    }

    // Install Now, Yes in the caution dialog, and the download window at the
    // main window's place.
    void OpenDownloadWindow()
    {
        ASSERT_NO_FATAL_FAILURE(PressInstallNow());
        const std::string warn = m_pX->WaitWindow("CWarnDialog");
        ASSERT_FALSE(warn.empty());
        ASSERT_TRUE(m_pX->ClickIn(warn, 263, 207));  // Yes
        m_download = m_pX->WaitWindow("Online Download", 20000);
        ASSERT_FALSE(m_download.empty()) << ReadFileBytes(m_dir.File("out.txt"));
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(WaitUntil([&] { return m_pX->Geometry(m_download, x, y, w, h) && x > 0; }, 10000, 50));
        EXPECT_EQ(x, m_nMainX);
        EXPECT_EQ(y, m_nMainY);
        EXPECT_EQ(w, 650);
        EXPECT_EQ(h, 520);
    }

    std::vector<std::string> StateLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(m_dir.File("state.log")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The first state line (from index `from` on) that holds every text;
    // empty on timeout. `from` moves past the line found.
    std::string WaitState(const std::vector<std::string>& texts, size_t& from, int timeoutMs = 60000,
                          const std::regex* pattern = nullptr)
    {
        std::string found;
        WaitUntil(
            [&] {
                const std::vector<std::string> lines = StateLines();
                for (size_t i = from; i < lines.size(); ++i) {
                    bool all = true;
                    for (const std::string& t : texts) all = all && lines[i].find(t) != std::string::npos;
                    if (all && pattern != nullptr) all = std::regex_search(lines[i], *pattern);
                    if (all) {
                        found = lines[i];
                        from = i + 1;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs, 50);
        return found;
    }
    std::string WaitState(const std::vector<std::string>& texts, int timeoutMs = 60000)
    {
        size_t from = 0;
        return WaitState(texts, from, timeoutMs);
    }

    // A screenshot kept in the shots folder under this name; the window's
    // place in wx, wy.
    void ShootWindow(const std::string& name, CScreenShot& shot, int& wx, int& wy)
    {
        int w = 0, h = 0;
        ASSERT_TRUE(m_pX->Geometry(m_download, wx, wy, w, h));
        // Let the page's last change reach the screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_TRUE(m_pX->Shot(shot, m_dir.File("shots") + "/" + name + ".png"));
    }

    // The end page's title and text: dark ink in the title band, muted ink
    // under it, and the status mark's colour in its circle.
    void ExpectEndPage(const std::string& name, const std::function<bool(TRgb)>& markColour)
    {
        CScreenShot shot;
        int wx = 0, wy = 0;
        ASSERT_NO_FATAL_FAILURE(ShootWindow(name, shot, wx, wy));
        EXPECT_GT(CountPixels(shot, wx, wy, 40, 318, 610, 352, IsDarkText), 80) << name << ": no title";
        EXPECT_GT(CountPixels(shot, wx, wy, 40, 356, 610, 380, [](TRgb c) { return c.r < 170 && c.b < 200; }),
                  40)
            << name << ": no text";
        EXPECT_GT(CountPixels(shot, wx, wy, 285, 210, 365, 290, markColour), 300)
            << name << ": no status mark";
        // The header of the page's picture, not the slides.
        EXPECT_TRUE(IsDarkBand(shot.At(wx + 20, wy + 20)));
    }

    // Bytes of a downloaded file against the CDN's copy.
    void ExpectSameAsCdn(const std::string& name)
    {
        const std::string got = ReadFileBytes(m_strDownloads + "/" + name);
        const std::string want = ReadFileBytes(m_cdn.DocFile(name));
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(got == want) << name << ": " << got.size() << " bytes, the CDN has " << want.size();
    }

    // The settings requests in the access log of a freshly started CDN: its
    // start script's own check, once nginx has logged it.
    size_t ReadinessRequests()
    {
        WaitUntil([&] { return m_cdn.CountRequests("GET /app_config/") > 0; }, 5000, 20);
        return m_cdn.CountRequests("GET /app_config/");
    }

    // Waits for the installer to end; its exit status.
    int WaitExit(int timeoutMs = 30000) { return m_app.Wait(timeoutMs); }

    // The finished page through a whole installation, from the download
    // window's opening on.
    void RunToFinishedPage()
    {
        size_t from = 0;
        const std::string downloading = WaitState({"| 0:Downloading...", "B/s"}, from, 60000);
        ASSERT_FALSE(downloading.empty()) << ReadFileBytes(m_dir.File("state.log"));
        ASSERT_FALSE(WaitState({"| 0:Please wait a moment..."}, from).empty());
        ASSERT_FALSE(WaitState({"| 0:Installing...", "| 2:"}, from).empty());
        ASSERT_FALSE(WaitState({"background=file='Download.png'", "StartNow"}, from).empty())
            << ReadFileBytes(m_dir.File("state.log"));
    }

    CDemoCdn m_cdn;
    CChildProcess m_app;
    std::string m_main, m_download, m_strInstallDir, m_strDownloads;
    int m_nMainX = 0, m_nMainY = 0, m_nMainW = 0, m_nMainH = 0;
};

TEST_F(InstallerXvfb, InstallsThroughEveryPageThenStartNowAndASecondRunOpensTheProgram)
{
    StartCdn();
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());

    // The download page: slides over the dark band, progress with percent,
    // speed and remaining time.
    size_t from = 0;
    // A record of the ticker: remaining time, speed with two decimals, percent.
    const std::regex record(R"(\| 2:\d\d:\d\d:\d\d \| 3:\d+\.\d\d[KMG]?B/s \| 4:\d+%)");
    const std::string first =
        WaitState({"| 0:Downloading...", "AnimLayout", "DownloadCtrl"}, from, 60000, &record);
    ASSERT_FALSE(first.empty()) << ReadFileBytes(m_dir.File("state.log"));
    {
        CScreenShot shot;
        int wx = 0, wy = 0;
        ASSERT_NO_FATAL_FAILURE(ShootWindow("download", shot, wx, wy));
        EXPECT_GT(CountPixels(shot, wx, wy, 0, 0, 650, 300, [](TRgb c) { return c.b > c.r + 30; }), 650 * 150)
            << "no slide";
        EXPECT_GT(CountPixels(shot, wx, wy, 40, 356, 610, 460, IsDarkText), 40) << "no status text";
        EXPECT_GT(CountPixels(shot, wx, wy, 40, 356, 610, 460, IsPrimaryBlue), 10) << "no progress bar";
    }
    // Progress moves: a later record with another percent.
    const std::string percent = first.substr(first.rfind("| 4:"));
    EXPECT_TRUE(WaitUntil([&] { return StateLines().back().find(percent) == std::string::npos; }, 30000, 50))
        << "the percent stayed at " << percent;

    ASSERT_FALSE(WaitState({"| 0:Please wait a moment..."}, from).empty());
    const std::string installing = WaitState({"| 0:Installing...", "| 2:"}, from);
    ASSERT_FALSE(installing.empty()) << ReadFileBytes(m_dir.File("state.log"));
    EXPECT_EQ(installing.find("| 2(hidden)"), std::string::npos) << installing;
    EXPECT_NE(installing.find("| 3(hidden)"), std::string::npos) << installing;
    {
        CScreenShot shot;
        int wx = 0, wy = 0;
        ASSERT_NO_FATAL_FAILURE(ShootWindow("installing", shot, wx, wy));
        EXPECT_GT(CountPixels(shot, wx, wy, 40, 356, 610, 460, IsDarkText), 40);
    }

    ASSERT_FALSE(WaitState({"background=file='Download.png'", "StartNow", "closebtn"}, from).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_NO_FATAL_FAILURE(ExpectEndPage("finished", IsGreen));
    {
        CScreenShot shot;
        int wx = 0, wy = 0;
        ASSERT_NO_FATAL_FAILURE(ShootWindow("finished-button", shot, wx, wy));
        EXPECT_GT(CountPixels(shot, wx, wy, 230, 416, 420, 452, IsWhite), 40) << "no Start Now text";
        EXPECT_GT(CountPixels(shot, wx, wy, 230, 416, 420, 452, IsPrimaryBlue), 2000)
            << "no Start Now button";
    }
    ExpectSameAsCdn(kSetupName);

    ASSERT_TRUE(m_pX->ClickIn(m_download, kMainButton.x, kMainButton.y));
    EXPECT_EQ(WaitExit(), 0);
    const std::string product = m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe";
    ASSERT_TRUE(WaitUntil([&] { return !ReadFileBytes(m_dir.File("product.log")).empty(); }, 10000, 50));
    EXPECT_EQ(ReadFileBytes(m_dir.File("product.log")),
              "started " + product + " in " + m_strInstallDir + "/Vantrel Reclaimix\n");

    // A second run finds the product: the install check dialog, whose "Open
    // Program" starts it and ends the setup without a download window.
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(PressInstallNow());
    const std::string check = m_pX->WaitWindow("CInstallCheckDialog");
    ASSERT_FALSE(check.empty());
    ASSERT_TRUE(m_pX->ClickIn(check, kCheckOpen.x, kCheckOpen.y));
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_TRUE(m_pX->WaitWindow("Online Download", 1).empty());
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFileBytes(m_dir.File("product.log")).find("started", 10) != std::string::npos; },
        10000, 50));
}

TEST_F(InstallerXvfb, CdnDownAtStartShowsTheOfflinePageAndRetryFetchesTheSettingsAgain)
{
    StartCdn();
    ASSERT_TRUE(m_cdn.Stop());
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    ASSERT_FALSE(
        WaitState({"page=3", "background=file='NetFaild.png'", "HorzontalLayout_Download_Offline"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_NO_FATAL_FAILURE(ExpectEndPage("offline", IsRed));

    ASSERT_TRUE(m_cdn.Restart()) << ReadFileBytes(m_dir.File("cdn") + ".log");
    // The start script's own readiness check asks for the settings too.
    const size_t settingsBefore = ReadinessRequests();
    ASSERT_TRUE(m_pX->ClickIn(m_download, kLeftButton.x, kLeftButton.y));  // Retry
    size_t from = 0;
    ASSERT_FALSE(WaitState({"page=1", "background= "}, from).empty());
    ASSERT_FALSE(WaitState({"background=file='Download.png'", "StartNow"}, from).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    EXPECT_EQ(m_cdn.CountRequests("GET /app_config/"), settingsBefore + 1)
        << ReadFileBytes(m_dir.File("cdn") + "/logs/access.log");
    ExpectSameAsCdn(kSetupName);
    ExpectSameAsCdn(kNetName);
}

TEST_F(InstallerXvfb, DownloadCutMidwayResumesFromThePartFilesAfterRetry)
{
    StartCdn({kSignedSetup}, "96k");
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    // Some way into the download the CDN goes away.
    ASSERT_FALSE(WaitState({"| 0:Downloading...", "| 4:2"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_TRUE(m_cdn.Stop());
    ASSERT_FALSE(WaitState({"page=3", "background=file='NetFaild.png'"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    // The settings named an offline installer: "Offline download" opens it.
    ASSERT_TRUE(m_pX->ClickIn(m_download, kRightButton.x, kRightButton.y));
    EXPECT_TRUE(WaitUntil([&] { return !ReadFileBytes(m_dir.File("opened.log")).empty(); }, 5000, 50));
    EXPECT_EQ(ReadFileBytes(m_dir.File("opened.log")), m_cdn.BaseUrl() + "/offline.html\n");

    // The restarted CDN starts a fresh access log (its start script checks
    // the settings once).
    ASSERT_TRUE(m_cdn.Restart("0"));
    const size_t settingsBefore = ReadinessRequests();
    ASSERT_TRUE(m_pX->ClickIn(m_download, kLeftButton.x, kLeftButton.y));  // Retry
    ASSERT_FALSE(WaitState({"background=file='Download.png'", "StartNow"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    // No new settings request; the segments went on from their part files:
    // every request of the package asked for a range that does not start at 0.
    EXPECT_EQ(m_cdn.CountRequests("GET /app_config/"), settingsBefore);
    const size_t requests = m_cdn.CountRequests("GET /download/" + kSetupName);
    EXPECT_GT(requests, 0u);
    EXPECT_EQ(m_cdn.CountRequests("\"bytes=0-"), 0u) << ReadFileBytes(m_dir.File("cdn") + "/logs/access.log");
    ExpectSameAsCdn(kSetupName);
    // Once the hub is done, the window system's close request closes it.
    ASSERT_TRUE(m_pX->RequestClose(m_download));
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(InstallerXvfb, TamperedPackageEndsOnTheFailurePageWhoseCloseButtonAsksNothing)
{
    // The package with one byte changed after it was signed.
    std::string bytes = ReadFileBytes(kSignedSetup);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 0x20;
    ASSERT_EQ(::mkdir(m_dir.File("tampered").c_str(), 0700), 0);
    const std::string tampered = m_dir.File("tampered") + "/" + kSetupName;
    WriteFileBytes(tampered, bytes);
    StartCdn({tampered}, "0");
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    ASSERT_FALSE(
        WaitState({"page=3", "background=file='InstallFaild.png'", "HorzontalLayout_Install_Error"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_NO_FATAL_FAILURE(ExpectEndPage("failed", IsAmber));
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));
    // "Reinstall" asks the computer to restart (here: the test's restarter).
    ASSERT_TRUE(m_pX->ClickIn(m_download, kLeftButton.x, kLeftButton.y));
    EXPECT_TRUE(WaitUntil([&] { return !ReadFileBytes(m_dir.File("restart.log")).empty(); }, 5000, 50));
    EXPECT_EQ(ReadFileBytes(m_dir.File("restart.log")), "restart\n");
    ASSERT_TRUE(m_pX->ClickIn(m_download, kCloseButton.x, kCloseButton.y));
    EXPECT_TRUE(m_pX->WaitWindow("CCloseDialog", 1500).empty());
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(InstallerXvfb, CloseDuringTheDownloadAsksThenClosesAtOnceLeavingThePartFiles)
{
    StartCdn({kSignedSetup}, "64k");
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    // A record of the ticker: the download runs.
    const std::regex record(R"(\| 3:\d+\.\d\d[KMG]?B/s)");
    size_t from = 0;
    ASSERT_FALSE(WaitState({"| 0:Downloading..."}, from, 60000, &record).empty())
        << ReadFileBytes(m_dir.File("state.log"));

    // Alt+F4 (the window system's close request) does nothing while the
    // download runs.
    ASSERT_TRUE(m_pX->RequestClose(m_download));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(m_app.IsRunning());
    EXPECT_FALSE(m_pX->WaitWindow("Online Download", 1000).empty());

    // The close dialog's own close button keeps the window and the download.
    ASSERT_TRUE(m_pX->ClickIn(m_download, kCloseButton.x, kCloseButton.y));
    std::string dialog = m_pX->WaitWindow("CCloseDialog");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(m_pX->ClickIn(dialog, kDialogClose.x, kDialogClose.y));
    ASSERT_TRUE(m_pX->WaitWindowGone("CCloseDialog"));
    const size_t linesBefore = StateLines().size();
    EXPECT_TRUE(WaitUntil([&] { return StateLines().size() > linesBefore; }, 5000, 50))
        << "the download stopped";
    EXPECT_TRUE(m_app.IsRunning());

    // Confirmed: the window goes at once and the installer ends; the part
    // files stay for the next run, no merged package appears.
    ASSERT_TRUE(m_pX->ClickIn(m_download, kCloseButton.x, kCloseButton.y));
    dialog = m_pX->WaitWindow("CCloseDialog");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(m_pX->ClickIn(dialog, kDialogLater.x, kDialogLater.y));
    EXPECT_TRUE(m_pX->WaitWindowGone("Online Download", 3000));
    EXPECT_EQ(WaitExit(15000), 0);
    bool parts = false;
    for (const std::string& name : ListFolder(m_strDownloads)) {
        EXPECT_NE(name, kSetupName);
        parts = parts || name.rfind(kSetupName + "_", 0) == 0;
    }
    EXPECT_TRUE(parts) << "no part file left";
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));
}

TEST_F(InstallerXvfb, KilledDuringTheDownloadTheNextRunPlansAfreshAndInstalls)
{
    StartCdn({kSignedSetup}, "96k");
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    ASSERT_FALSE(WaitState({"| 0:Downloading...", "| 4:1"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_TRUE(m_app.Signal(SIGKILL));
    ASSERT_EQ(m_app.Wait(10000), 128 + SIGKILL);
    ASSERT_TRUE(m_pX->WaitWindowGone("Online Download"));
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));

    ASSERT_TRUE(m_cdn.Stop());
    ASSERT_TRUE(m_cdn.Restart("0"));
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    ASSERT_NO_FATAL_FAILURE(RunToFinishedPage());
    ExpectSameAsCdn(kSetupName);
    EXPECT_TRUE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));
    for (const std::string& name : ListFolder(m_strDownloads))
        EXPECT_EQ(name.rfind(kSetupName + "_", 0), std::string::npos) << "part file left: " << name;
    ASSERT_TRUE(m_pX->ClickIn(m_download, kMainButton.x, kMainButton.y));  // Start Now
    EXPECT_EQ(WaitExit(), 0);
}

}  // namespace
