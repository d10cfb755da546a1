// The whole installer end to end: the real tarnwick executable on an Xvfb
// display started by the test, clicked through with xdotool, downloading the
// signed sample packages from the demo CDN (nginx on a free loopback port)
// and running them. The download window reports what it shows through its
// state log; screenshots check each page's pixels.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "flow/xvfb/InstallerXvfbFixture.h"

namespace {

using namespace xvfbtest;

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
    EXPECT_TRUE(m_pX->WaitWindow("DownloadFrame", 1).empty());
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
    const std::string offline =
        WaitState({"page=3", "background=file='NetFaild.png'", "HorzontalLayout_Download_Offline"});
    ASSERT_FALSE(offline.empty()) << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_NO_FATAL_FAILURE(ExpectEndPage("offline", IsRed));
    // The settings were never read, so no offline link is known: only Retry
    // is offered, in the middle of its row.
    EXPECT_NE(offline.find("Restartdownload"), std::string::npos) << offline;
    EXPECT_EQ(offline.find("Offlinedownload"), std::string::npos) << offline;
    {
        CScreenShot shot;
        int wx = 0, wy = 0;
        ASSERT_NO_FATAL_FAILURE(ShootWindow("offline-no-link", shot, wx, wy));
        EXPECT_GT(CountPixels(shot, wx, wy, 280, 416, 370, 452, IsPrimaryBlue), 1500)
            << "Retry is not centred";
        EXPECT_EQ(CountPixels(shot, wx, wy, 440, 416, 540, 452, IsDarkText), 0) << "an offline button shows";
    }

    ASSERT_TRUE(m_cdn.Restart()) << ReadFileBytes(m_dir.File("cdn") + ".log");
    // The start script's own readiness check asks for the settings too.
    const size_t settingsBefore = ReadinessRequests();
    ASSERT_TRUE(m_pX->ClickIn(m_download, kMainButton.x, kMainButton.y));  // Retry, alone in its row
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
    // Once the product is installed, the window system's close request asks
    // the close question, as the close button does; "Later" ends the setup.
    ASSERT_TRUE(m_pX->RequestClose(m_download));
    const std::string dialog = m_pX->WaitWindow("CloseDialog");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(m_pX->ClickIn(dialog, kDialogLater.x, kDialogLater.y));
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(InstallerXvfb, TamperedPackageFailsIsDeletedAndIsDownloadedAfreshByTheNextRun)
{
    // The package with one byte changed after it was signed: same size.
    const std::string good = ReadFileBytes(kSignedSetup);
    ASSERT_FALSE(good.empty());
    std::string bytes = good;
    bytes[bytes.size() / 2] ^= 0x20;
    ASSERT_EQ(::mkdir(m_dir.File("tampered").c_str(), 0700), 0);
    const std::string tampered = m_dir.File("tampered") + "/" + kSetupName;
    WriteFileBytes(tampered, bytes);
    StartCdn({tampered}, "0");
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    const std::string failed =
        WaitState({"page=3", "background=file='InstallFaild.png'", "HorzontalLayout_Install_Error"});
    ASSERT_FALSE(failed.empty()) << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_NO_FATAL_FAILURE(ExpectEndPage("failed", IsAmber));
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));
    // The settings named an offline installer: both buttons are offered.
    EXPECT_NE(failed.find("OfflinedownloadInstall"), std::string::npos) << failed;
    // The refused package is gone from Downloads.
    EXPECT_FALSE(PathExists(m_strDownloads + "/" + kSetupName));

    // "Reinstall" is the page's default button; Enter asks first, and Enter
    // again answers with the question's default, "Cancel".
    ASSERT_EQ(m_pX->Xdo({"windowfocus", "--sync", m_download}), 0);
    ASSERT_TRUE(m_pX->Keys({"Return"}));
    std::string restart = m_pX->WaitWindow("CRestartDialog");
    ASSERT_FALSE(restart.empty());
    ASSERT_EQ(m_pX->Xdo({"windowfocus", "--sync", restart}), 0);
    ASSERT_TRUE(m_pX->Keys({"Return"}));
    ASSERT_TRUE(m_pX->WaitWindowGone("CRestartDialog"));
    // "Reinstall", then "Cancel".
    ASSERT_TRUE(m_pX->ClickIn(m_download, kLeftButton.x, kLeftButton.y));
    restart = m_pX->WaitWindow("CRestartDialog");
    ASSERT_FALSE(restart.empty());
    ASSERT_TRUE(m_pX->ClickIn(restart, kRestartCancel.x, kRestartCancel.y));
    ASSERT_TRUE(m_pX->WaitWindowGone("CRestartDialog"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFileBytes(m_dir.File("restart.log")), "") << "restarted without a confirmed answer";
    // "Reinstall", then "Restart now": the restarter is reached once.
    ASSERT_TRUE(m_pX->ClickIn(m_download, kLeftButton.x, kLeftButton.y));
    restart = m_pX->WaitWindow("CRestartDialog");
    ASSERT_FALSE(restart.empty());
    ASSERT_TRUE(m_pX->ClickIn(restart, kRestartNow.x, kRestartNow.y));
    EXPECT_TRUE(WaitUntil([&] { return !ReadFileBytes(m_dir.File("restart.log")).empty(); }, 5000, 50));
    EXPECT_EQ(ReadFileBytes(m_dir.File("restart.log")), "restart\n");

    // The failure page closes without a question.
    ASSERT_TRUE(m_pX->ClickIn(m_download, kCloseButton.x, kCloseButton.y));
    EXPECT_TRUE(m_pX->WaitWindow("CQuitDialog", 1500).empty());
    EXPECT_TRUE(m_pX->WaitWindow("CloseDialog", 1).empty());
    EXPECT_EQ(WaitExit(), 0);

    // The CDN now serves the good package with the same size and time as
    // the refused one: had the refused copy stayed in Downloads, it would
    // be taken again without a download and fail the same way.
    struct stat st {};
    ASSERT_EQ(::stat(m_cdn.DocFile(kSetupName).c_str(), &st), 0);
    WriteFileBytes(m_cdn.DocFile(kSetupName), good);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_cdn.DocFile(kSetupName).c_str(), times, 0), 0);
    const size_t downloadsBefore = m_cdn.CountRequests("GET /download/" + kSetupName);
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    ASSERT_FALSE(WaitState({"background=file='Download.png'", "StartNow"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    EXPECT_GT(m_cdn.CountRequests("GET /download/" + kSetupName), downloadsBefore);
    ExpectSameAsCdn(kSetupName);
    EXPECT_TRUE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));
    ASSERT_TRUE(m_pX->ClickIn(m_download, kMainButton.x, kMainButton.y));  // Start Now
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(InstallerXvfb, CloseDuringTheDownloadAsksTheQuitQuestionThenClosesAtOnceAndDeletesTheParts)
{
    StartCdn({kSignedSetup}, "64k");
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    // A record of the ticker: the download runs.
    const std::regex record(R"(\| 3:\d+\.\d\d[KMG]?B/s)");
    size_t from = 0;
    ASSERT_FALSE(WaitState({"| 0:Downloading...", "closebtn"}, from, 60000, &record).empty())
        << ReadFileBytes(m_dir.File("state.log"));

    // Alt+F4 (the window system's close request) asks what the close button
    // asks: nothing is installed yet, so whether to quit. The question's own
    // close button keeps the window and the download.
    ASSERT_TRUE(m_pX->RequestClose(m_download));
    const std::string dialog = m_pX->WaitWindow("CQuitDialog");
    ASSERT_FALSE(dialog.empty());
    EXPECT_TRUE(m_pX->WaitWindow("CloseDialog", 1).empty());
    ASSERT_TRUE(m_pX->ClickIn(dialog, kDialogClose.x, kDialogClose.y));
    ASSERT_TRUE(m_pX->WaitWindowGone("CQuitDialog"));
    const size_t linesBefore = StateLines().size();
    EXPECT_TRUE(WaitUntil([&] { return StateLines().size() > linesBefore; }, 5000, 50))
        << "the download stopped";
    EXPECT_TRUE(m_app.IsRunning());

    // Confirmed with "Quit": the window goes at once and the installer ends;
    // the abandoned download leaves no part file and no package behind.
    ASSERT_NO_FATAL_FAILURE(QuitWithTheCloseButton());
    EXPECT_EQ(WaitExit(15000), 0);
    for (const std::string& name : ListFolder(m_strDownloads)) ADD_FAILURE() << "left in Downloads: " << name;
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));
}

TEST_F(InstallerXvfb, AfterRetryTheCloseButtonStaysAndQuitsAtOnce)
{
    StartCdn({kSignedSetup}, "96k");
    StartInstaller();
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    ASSERT_FALSE(WaitState({"| 0:Downloading...", "| 4:1"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_TRUE(m_cdn.Stop());
    ASSERT_FALSE(WaitState({"page=3", "background=file='NetFaild.png'"}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_TRUE(m_cdn.Restart("64k"));
    ASSERT_TRUE(m_pX->ClickIn(m_download, kLeftButton.x, kLeftButton.y));  // Retry
    size_t from = 0;
    const std::regex record(R"(\| 3:\d+\.\d\d[KMG]?B/s)");
    const std::string resumed = WaitState({"page=1", "| 0:Downloading..."}, from, 30000, &record);
    ASSERT_FALSE(resumed.empty()) << ReadFileBytes(m_dir.File("state.log"));
    EXPECT_NE(resumed.find("closebtn"), std::string::npos) << resumed;

    ASSERT_NO_FATAL_FAILURE(QuitWithTheCloseButton());
    // No process is left behind.
    EXPECT_EQ(WaitExit(15000), 0);
    for (const std::string& name : ListFolder(m_strDownloads)) ADD_FAILURE() << "left in Downloads: " << name;
}

TEST_F(InstallerXvfb, QuitDuringTheMergeInstallsNothing)
{
    StartCdn({kSignedSetup}, "0");
    // The merge waits 4 s before it starts: the window shows it meanwhile.
    StartInstaller({{"TARNWICK_TEST_MERGE_DELAY_MS", "4000"}});
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    ASSERT_FALSE(WaitState({"| 0:Please wait a moment..."}).empty())
        << ReadFileBytes(m_dir.File("state.log"));
    ASSERT_NO_FATAL_FAILURE(QuitWithTheCloseButton());
    // The process ends once the merge has finished; no setup ran.
    EXPECT_EQ(WaitExit(20000), 0);
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Innosetuplog.txt"));
    EXPECT_EQ(ReadFileBytes(m_dir.File("state.log")).find("Installing..."), std::string::npos)
        << ReadFileBytes(m_dir.File("state.log"));
}

TEST_F(InstallerXvfb, QuitDuringTheInstallationLetsTheSetupFinishAndASecondCopySaysSo)
{
    StartCdn({kSignedSetup}, "0");
    // The setup takes about 20 s.
    StartInstaller({{"TARNWICK_SAMPLE_SETUP_STEP_MS", "1000"}});
    ASSERT_NO_FATAL_FAILURE(OpenDownloadWindow());
    ASSERT_FALSE(WaitState({"| 0:Installing...", "| 2:"}).empty()) << ReadFileBytes(m_dir.File("state.log"));
    // The window goes at once; the process waits for its setup.
    ASSERT_NO_FATAL_FAILURE(QuitWithTheCloseButton());
    EXPECT_TRUE(m_app.IsRunning());

    // A second copy meanwhile says that the setup is still finishing.
    CChildProcess second;
    ASSERT_TRUE(LaunchInstaller(second, m_cdn.BaseUrl(), m_cdn.CaFile(), m_dir.File("second.txt")));
    const std::string notice = m_pX->WaitWindow("CNoticeDialog", 15000);
    ASSERT_FALSE(notice.empty()) << ReadFileBytes(m_dir.File("second.txt"));
    EXPECT_TRUE(m_pX->WaitWindow("MainFrame", 1).empty());
    ASSERT_TRUE(m_pX->ClickIn(notice, kNoticeOk.x, kNoticeOk.y));
    EXPECT_EQ(second.Wait(15000), 0);

    // The setup finishes on its own and installs the product.
    EXPECT_EQ(WaitExit(60000), 0);
    EXPECT_TRUE(PathExists(m_strInstallDir + "/Vantrel Reclaimix/Reclaimix.exe"));
    // Once it has, the installer starts normally.
    StartInstaller();
    EXPECT_TRUE(m_pX->WaitWindow("CNoticeDialog", 1).empty());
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
    ASSERT_TRUE(m_pX->WaitWindowGone("DownloadFrame"));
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
