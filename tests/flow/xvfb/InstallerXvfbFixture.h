// The fixture of the installer's end-to-end suites: an Xvfb display, the
// demo CDN, the real tarnwick executable in a private home, and what the
// tests read back (the download window's state log, screenshots, files).
#pragma once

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
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

namespace xvfbtest {

inline const std::string kBin = TARNWICK_BINARY_DIR;
inline const std::string kSetupName = "qorvex_setup_free.exe";
inline const std::string kNetName = "ndp452-setup.exe";
inline const std::string kSignedSetup = kBin + "/tools/sample-setup/" + kSetupName;
inline const std::string kSignedNet = kBin + "/tools/sample-netsetup/" + kNetName;

// File names in a folder (not "." and "..").
inline std::vector<std::string> ListFolder(const std::string& folder)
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
inline int CountPixels(const CScreenShot& shot, int wx, int wy, int l, int t, int r, int b,
                       const std::function<bool(TRgb)>& pred)
{
    int n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) n += pred(shot.At(wx + x, wy + y));
    return n;
}

inline bool IsDarkText(TRgb c) { return c.r < 110 && c.g < 120 && c.b < 150; }
inline bool IsWhite(TRgb c) { return c.r > 225 && c.g > 225 && c.b > 225; }
inline bool IsGreen(TRgb c) { return c.g > 120 && c.g - c.r > 50 && c.g - c.b > 30; }
inline bool IsRed(TRgb c) { return c.r > 170 && c.r - c.g > 90 && c.r - c.b > 80; }
inline bool IsAmber(TRgb c) { return c.r > 200 && c.g > 120 && c.b < 90; }
inline bool IsPrimaryBlue(TRgb c) { return c.b > 170 && c.b - c.r > 90; }
inline bool IsDarkBand(TRgb c) { return c.r < 60 && c.g < 110 && c.b > 60 && c.b < 190; }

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
constexpr TPoint kQuitQuit{263, 207};     // the quit question's "Quit"
constexpr TPoint kRestartNow{238, 227};   // the restart question's "Restart now"
constexpr TPoint kRestartCancel{376, 227};
constexpr TPoint kNoticeOk{376, 227};   // a notice's "OK"
constexpr TPoint kCheckOpen{425, 383};  // install check: "Open Program"

class InstallerXvfb : public CXvfbSuite {
protected:
    void SetUp() override
    {
        CXvfbSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(PathExists(kSignedSetup) && PathExists(kSignedNet))
            << "the signed sample packages are not built";
        for (const char* sub : {"home", "run", "reg", "tmp", "shots", "sanitizer"})
            ASSERT_EQ(::mkdir(m_dir.File(sub).c_str(), 0700), 0);
        m_strInstallDir = m_dir.File("apps");
        // The installer's own folder under the user's Downloads.
        m_strDownloads = m_dir.File("home") + "/Downloads/Vantrel Reclaimix Setup";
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

    // Starts a copy of the installer in the test's private home, temp and
    // registry folders, without waiting for anything; extra environment
    // values (name, value) come last. display: the suite's when empty;
    // runAs: a command that starts the installer as another user (setpriv).
    bool LaunchInstaller(CChildProcess& app, const std::string& cdnBase, const std::string& caFile,
                         const std::string& output,
                         const std::vector<std::pair<std::string, std::string>>& extra = {},
                         const std::string& display = "", std::vector<std::string> runAs = {})
    {
        // Every name once: a scoped value set twice would not be restored.
        std::map<std::string, std::string> values;
        auto set = [&values](const std::string& n, const std::string& v) { values[n] = v; };
        set("DISPLAY", display.empty() ? DisplayName() : display);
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
        for (const auto& value : extra) set(value.first, value.second);
        std::vector<std::unique_ptr<CScopedEnv>> env;
        for (const auto& value : values)
            env.push_back(std::make_unique<CScopedEnv>(value.first.c_str(), value.second.c_str()));
        for (const char* name :
             {"LC_ALL", "LC_MESSAGES", "TARNWICK_UI_SHELL", "GDK_SCALE", "XDG_DATA_HOME", "XAUTHORITY"})
            if (values.count(name) == 0) env.push_back(std::make_unique<CScopedEnv>(name, nullptr));
        runAs.push_back(TARNWICK_TEST_EXE);
        return app.Start(runAs, output);
    }

    // Starts the installer and waits for its settled main window.
    void StartInstaller(const std::string& cdnBase, const std::string& caFile,
                        const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        ::unlink(m_dir.File("state.log").c_str());
        ASSERT_TRUE(LaunchInstaller(m_app, cdnBase, caFile, m_dir.File("out.txt"), extra));
        m_main = m_pX->WaitWindow("MainFrame", 30000);
        ASSERT_FALSE(m_main.empty()) << ReadFileBytes(m_dir.File("out.txt"));
        ASSERT_TRUE(m_pX->WaitSettled(m_main));
    }
    void StartInstaller(const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        StartInstaller(m_cdn.BaseUrl(), m_cdn.CaFile(), extra);
    }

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
        m_download = m_pX->WaitWindow("DownloadFrame", 20000);
        ASSERT_FALSE(m_download.empty()) << ReadFileBytes(m_dir.File("out.txt"));
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(WaitUntil([&] { return m_pX->Geometry(m_download, x, y, w, h) && x > 0; }, 10000, 50));
        EXPECT_EQ(x, m_nMainX);
        EXPECT_EQ(y, m_nMainY);
        EXPECT_EQ(w, 650);
        EXPECT_EQ(h, 520);
    }

    // "closebtn", then "Quit" in the quit question: the download window goes
    // at once.
    void QuitWithTheCloseButton()
    {
        ASSERT_TRUE(m_pX->ClickIn(m_download, kCloseButton.x, kCloseButton.y));
        const std::string dialog = m_pX->WaitWindow("CQuitDialog");
        ASSERT_FALSE(dialog.empty());
        ASSERT_TRUE(m_pX->ClickIn(dialog, kQuitQuit.x, kQuitQuit.y));
        EXPECT_TRUE(m_pX->WaitWindowGone("DownloadFrame", 3000));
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

}  // namespace xvfbtest
