// The installer as an ordinary user sees it, under Xvfb: the preset folder in
// the user's data home, a folder the user may not create refused with a
// warning, a 1024x600 screen, and the window manager's close (Alt+F4).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InstallerXvfbFixture.h"

namespace xvfbtest {
namespace {

const char kTestUser[] = "tarnwick-test";
const std::string kProductFolder = "Vantrel Reclaimix";
const std::string kProductExe = "Reclaimix.exe";

// Main window coordinates: the custom panel's link, the folder's edit box
// and the language combo in the grown window, Install Now.
constexpr TPoint kCustomLink{100, 488};
constexpr TPoint kFolderEdit{200, 568};
constexpr TPoint kInstallNow{325, 263};
struct TRect {
    int l, t, r, b;
};
constexpr TRect kLanguageCombo{470, 553, 610, 583};
constexpr TRect kDownloadClose{608, 8, 638, 38};
// The quit dialog's buttons.
constexpr TPoint kQuitButton{263, 207};
constexpr TPoint kQuitCancel{381, 207};

// Who the installer runs as: this process's user, or (when this process is
// root) the test user, so that the installer is never root here.
struct TRunAs {
    bool bSwitch = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

class PerUserInstallXvfb : public InstallerXvfb {
protected:
    // An ordinary user for the installer: this one, or the test user made
    // when missing. Its folders of the fixture become its own.
    void PrepareUser()
    {
        if (::geteuid() != 0) {
            m_runAs = TRunAs{false, ::geteuid(), ::getegid()};
            return;
        }
        if (::getpwnam(kTestUser) == nullptr) {
            const int status = CChildProcess::Run({"useradd", "--system", "--no-create-home", kTestUser},
                                                  m_dir.File("useradd.txt"));
            ASSERT_EQ(status, 0) << ReadFileBytes(m_dir.File("useradd.txt"));
        }
        const passwd* entry = ::getpwnam(kTestUser);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->pw_uid, 0u);
        m_runAs = TRunAs{true, entry->pw_uid, entry->pw_gid};
        // The build tree must be reachable by that user (a checkout under a
        // private home is not): the installer, its skin and its packages.
        const std::string exe = TARNWICK_TEST_EXE;
        const std::string skin = exe.substr(0, exe.rfind('/')) + "/skin_anima/MainUI.xml";
        if (CChildProcess::Run(
                {"setpriv", "--reuid=" + std::to_string(m_runAs.uid),
                 "--regid=" + std::to_string(m_runAs.gid), "--clear-groups", "sh", "-c",
                 "test -x \"$1\" && test -r \"$2\" && test -r \"$3\"", "sh", exe, skin, kSignedSetup},
                m_dir.File("reach.txt")) != 0)
            GTEST_SKIP() << "the build tree cannot be reached by the test user " << kTestUser;
        // The fixture's own folder holds the logs the installer writes; the
        // private folders are the user's alone.
        ASSERT_EQ(::chown(m_dir.Path().c_str(), m_runAs.uid, m_runAs.gid), 0);
        ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
        for (const char* sub : {"home", "run", "reg", "tmp", "sanitizer"})
            ASSERT_EQ(::chown(m_dir.File(sub).c_str(), m_runAs.uid, m_runAs.gid), 0) << sub;
    }

    // Starts the installer on a display as the prepared user, with the
    // fixture's environment, and waits for its settled main window.
    void StartAsUser(const std::string& display, const CXDisplayTools& x, const std::string& cdnBase,
                     const std::string& caFile)
    {
        ::unlink(m_dir.File("state.log").c_str());
        std::vector<std::string> runAs;
        if (m_runAs.bSwitch)
            runAs = {"setpriv", "--reuid=" + std::to_string(m_runAs.uid),
                     "--regid=" + std::to_string(m_runAs.gid), "--clear-groups"};
        ASSERT_TRUE(LaunchInstaller(m_app, cdnBase, caFile, m_dir.File("out.txt"), {}, display, runAs));
        m_main = x.WaitWindow("MainFrame", 30000);
        ASSERT_FALSE(m_main.empty()) << ReadFileBytes(m_dir.File("out.txt"));
        ASSERT_TRUE(x.WaitSettled(m_main));
    }

    std::string Home() const { return m_dir.File("home"); }

    TRunAs m_runAs;
};

TEST_F(PerUserInstallXvfb, OrdinaryUserInstallsIntoTheDataHomeByDefault)
{
    ASSERT_NO_FATAL_FAILURE(PrepareUser());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartCdn());
    ASSERT_NO_FATAL_FAILURE(StartAsUser(DisplayName(), *m_pX, m_cdn.BaseUrl(), m_cdn.CaFile()));
    // No folder typed: Install Now in the main window as it opens.
    ASSERT_TRUE(m_pX->ClickIn(m_main, kInstallNow.x, kInstallNow.y));
    const std::string warn = m_pX->WaitWindow("CWarnDialog");
    ASSERT_FALSE(warn.empty()) << "no caution: "
                               << (m_pX->WaitWindow("CNoticeDialog", 1).empty() ? "" : "a warning");
    ASSERT_TRUE(m_pX->ClickIn(warn, 263, 207));  // Yes
    ASSERT_NO_FATAL_FAILURE(RunToFinishedPage());
    const std::string folder = Home() + "/.local/share/" + kProductFolder;
    struct stat st;
    ASSERT_EQ(::stat((folder + "/" + kProductExe).c_str(), &st), 0)
        << ListFolder(folder).size() << " entries";
    EXPECT_EQ(st.st_uid, m_runAs.uid);
}

TEST_F(PerUserInstallXvfb, FolderTheUserMayNotCreateIsRefusedWithAWarning)
{
    ASSERT_NO_FATAL_FAILURE(PrepareUser());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartCdn({}, "0"));
    ASSERT_NO_FATAL_FAILURE(StartAsUser(DisplayName(), *m_pX, m_cdn.BaseUrl(), m_cdn.CaFile()));
    int x = 0, y = 0, w = 0, h = 0;
    // Type the folder, then close the panel again: the warning reopens it.
    ASSERT_TRUE(m_pX->ClickIn(m_main, kCustomLink.x, kCustomLink.y));
    ASSERT_TRUE(m_pX->ClickIn(m_main, kFolderEdit.x, kFolderEdit.y));
    ASSERT_TRUE(m_pX->Keys({"ctrl+a"}));
    ASSERT_TRUE(m_pX->Type("/opt/forbidden-x"));
    ASSERT_TRUE(m_pX->ClickIn(m_main, kCustomLink.x, kCustomLink.y));
    ASSERT_TRUE(WaitUntil([&] { return m_pX->Geometry(m_main, x, y, w, h) && h == 520; }, 5000, 50));
    ASSERT_TRUE(m_pX->ClickIn(m_main, kInstallNow.x, kInstallNow.y));

    const std::string notice = m_pX->WaitWindow("CNoticeDialog");
    ASSERT_FALSE(notice.empty()) << ReadFileBytes(m_dir.File("out.txt"));
    EXPECT_TRUE(m_pX->WaitWindow("CWarnDialog", 500).empty()) << "the caution came with the warning";
    ASSERT_TRUE(m_pX->Geometry(m_main, x, y, w, h));
    EXPECT_EQ(h, 600) << "the custom panel is not open";
    // Enter takes the warning's only answer; the window stays, nothing was
    // made or fetched.
    ASSERT_TRUE(m_pX->Keys({"Return"}));
    ASSERT_TRUE(m_pX->WaitWindowGone("CNoticeDialog"));
    EXPECT_FALSE(m_pX->WaitWindow("MainFrame", 1).empty());
    EXPECT_FALSE(PathExists("/opt/forbidden-x"));
    EXPECT_TRUE(ListFolder(m_strDownloads).empty());
    EXPECT_EQ(m_cdn.CountRequests(kSetupName), 0u);
    EXPECT_TRUE(m_app.IsRunning());

    // The edit box has the keyboard: a usable folder typed at once goes on
    // to the caution.
    ASSERT_TRUE(m_pX->Keys({"ctrl+a"}));
    ASSERT_TRUE(m_pX->Type(Home() + "/apps"));
    ASSERT_TRUE(m_pX->ClickIn(m_main, kInstallNow.x, kInstallNow.y));
    EXPECT_FALSE(m_pX->WaitWindow("CWarnDialog").empty());
    EXPECT_TRUE(m_pX->WaitWindow("CNoticeDialog", 500).empty());
}

TEST_F(PerUserInstallXvfb, SmallScreenKeepsTheLanguageRowAndTheDownloadWindowOnIt)
{
    CXvfbServer small;
    std::string skip, error;
    ASSERT_TRUE(small.Start(1024, 600, skip, error)) << skip << error;
    CXDisplayTools x(small.Name(), m_dir.Path());
    ASSERT_NO_FATAL_FAILURE(PrepareUser());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartAsUser(small.Name(), x, "https://127.0.0.1:1", ""));
    int wx = 0, wy = 0, w = 0, h = 0;
    ASSERT_TRUE(x.ClickIn(m_main, kCustomLink.x, kCustomLink.y));
    ASSERT_TRUE(WaitUntil([&] { return x.Geometry(m_main, wx, wy, w, h) && h == 600; }, 5000, 50));
    ASSERT_TRUE(x.WaitSettled(m_main));
    ASSERT_TRUE(x.Geometry(m_main, wx, wy, w, h));
    EXPECT_GE(wy, 0);
    EXPECT_LE(wy + h, 600);
    EXPECT_LE(wy + kLanguageCombo.b, 600);
    // The combo is drawn where it should be: its white field with the
    // language's name in dark ink.
    CScreenShot shot;
    ASSERT_TRUE(x.Shot(shot, m_dir.File("shots") + "/small-screen-panel.png"));
    const TRect& c = kLanguageCombo;
    EXPECT_GT(CountPixels(shot, wx, wy, c.l + 4, c.t + 4, c.r - 34, c.b - 4, IsWhite), 500);
    EXPECT_GT(CountPixels(shot, wx, wy, c.l + 4, c.t + 4, c.r - 34, c.b - 4, IsDarkText), 20);

    ASSERT_TRUE(x.ClickIn(m_main, kFolderEdit.x, kFolderEdit.y));
    ASSERT_TRUE(x.Keys({"ctrl+a"}));
    ASSERT_TRUE(x.Type(Home() + "/apps"));
    ASSERT_TRUE(x.ClickIn(m_main, kInstallNow.x, kInstallNow.y));
    const std::string warn = x.WaitWindow("CWarnDialog");
    ASSERT_FALSE(warn.empty());
    ASSERT_TRUE(x.ClickIn(warn, 263, 207));  // Yes
    const std::string download = x.WaitWindow("DownloadFrame", 20000);
    ASSERT_FALSE(download.empty()) << ReadFileBytes(m_dir.File("out.txt"));
    ASSERT_TRUE(x.WaitSettled(download));
    ASSERT_TRUE(x.Geometry(download, wx, wy, w, h));
    EXPECT_GE(wx + kDownloadClose.l, 0);
    EXPECT_GE(wy + kDownloadClose.t, 0);
    EXPECT_LE(wx + kDownloadClose.r, 1024);
    EXPECT_LE(wy + kDownloadClose.b, 600);
    // The installer goes before its display does.
    m_app.Signal(SIGKILL);
    m_app.Wait(10000);
}

TEST_F(PerUserInstallXvfb, WindowManagerCloseAsksTheQuitQuestion)
{
    ASSERT_NO_FATAL_FAILURE(PrepareUser());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartAsUser(DisplayName(), *m_pX, "https://127.0.0.1:1", ""));
    ASSERT_TRUE(m_pX->RequestClose(m_main));
    std::string quit = m_pX->WaitWindow("CQuitDialog");
    ASSERT_FALSE(quit.empty()) << "Alt+F4 closed without asking";
    ASSERT_TRUE(m_pX->ClickIn(quit, kQuitCancel.x, kQuitCancel.y));
    ASSERT_TRUE(m_pX->WaitWindowGone("CQuitDialog"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(m_app.IsRunning());
    EXPECT_FALSE(m_pX->WaitWindow("MainFrame", 1).empty());

    ASSERT_TRUE(m_pX->RequestClose(m_main));
    quit = m_pX->WaitWindow("CQuitDialog");
    ASSERT_FALSE(quit.empty());
    ASSERT_TRUE(m_pX->ClickIn(quit, kQuitButton.x, kQuitButton.y));
    EXPECT_EQ(WaitExit(), 0) << ReadFileBytes(m_dir.File("out.txt"));
    EXPECT_TRUE(m_pX->WaitWindow("DownloadFrame", 1000).empty()) << "quitting went on to the download";
}

}  // namespace
}  // namespace xvfbtest
