// Entry point of the tarnwick executable: start-up, the single-instance
// test, the two windows one after the other, and shut-down. Exit code 0.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "core/InstallPublic.h"
#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "core/SkinFolder.h"
#include "core/StartUp.h"
#include "core/StartUpTrace.h"
#include "core/TextHelpers.h"
#include "download/FStream.h"
#include "download/HttpTransfer.h"
#include "flow/DownloadFrame.h"
#include "install/MsgManager.h"
#include "platform/Folders.h"
#include "platform/Shell.h"
#include "platform/TestHooks.h"
#include "ui/CloseDialog.h"
#include "ui/FolderWarning.h"
#include "ui/MainWindow.h"
#include "ui/NoticeDialog.h"
#include "ui/QuitDialog.h"
#include "ui/RestartDialog.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/SystemBackend.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

// Test hooks, read only by the process-level tests of this executable.
// TARNWICK_TEST_HOLD_MS: the first copy keeps the single-instance lock this
// long before shutting down (no window runs yet to keep it alive).
// TARNWICK_TEST_CRASH=1: the process dereferences null after start-up.
// TARNWICK_TEST_REPORT=1: after the main window, the hand-over values are
// printed on stdout as "window-result=<n> position=<x>,<y>".
// TARNWICK_TEST_DIALOG=close|quit|restart|folder|finishing: that dialog is
// shown on its own (for screenshots) before the main window.
// TARNWICK_BENCH_FIRST_PAINT=1: the wall-clock time of the main window's first
// paint is printed ("first-paint-ns=N") and the window then closes.
// TARNWICK_TEST_CDN_BASE and TARNWICK_TEST_CA_BUNDLE: the CDN base and CA
// bundle the download window uses instead of the build settings (the
// real-window tests start their own CDN on a free port).
// TARNWICK_TEST_STATE_LOG: the download window appends a line describing
// what it shows (page, background, visible parts, progress row) to this file
// whenever that changes.
// TARNWICK_TEST_CLOSE_MS: the main window is asked to close (as the window
// system would) after this many milliseconds; for runs without a user.

// The store must reach the crash handler as a real fault, also in builds
// whose undefined-behaviour checker would stop at it first.
__attribute__((no_sanitize("undefined"))) void StoreThroughNull()
{
    // Both volatile: the compiler may neither see the null nor drop the store.
    volatile int* volatile nothing = nullptr;
    *nothing = 1;
}

// TARNWICK_TEST_RESTART_LOG: the computer is not restarted; each request
// appends a line "restart" to this file instead.
class CRestartLogHook : public platform::IRestarter {
public:
    explicit CRestartLogHook(std::string path) : m_strPath(std::move(path)) {}
    bool Restart() override
    {
        FILE* file = std::fopen(m_strPath.c_str(), "a");
        if (file == nullptr) return false;
        std::fputs("restart\n", file);
        return std::fclose(file) == 0;
    }

private:
    std::string m_strPath;
};

void RunTestHooks()
{
    if (const char* ca = TARNWICK_TEST_ENV("TARNWICK_TEST_CA_BUNDLE"); ca != nullptr && ca[0] != '\0')
        SetCaBundle(ca);
    if (const char* log = TARNWICK_TEST_ENV("TARNWICK_TEST_RESTART_LOG"); log != nullptr && log[0] != '\0') {
        static CRestartLogHook restartLog(log);
        platform::SetRestarter(&restartLog);
    }
    if (const char* hold = TARNWICK_TEST_ENV("TARNWICK_TEST_HOLD_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(hold)));
    }
    if (const char* crash = TARNWICK_TEST_ENV("TARNWICK_TEST_CRASH")) {
        if (crash[0] == '1') {
            StoreThroughNull();
        }
    }
}

// True when a window system can be reached: the headless shell is chosen
// explicitly, the system's own may lack a display (Linux without X or Wayland).
bool HasWindowSystem(bool bHeadless) { return bHeadless || SystemHasWindowDisplay(); }

// Asks a window to close after a delay unless stopped first; the thread only
// posts, which is safe from any thread.
class CCloseTimerHook {
public:
    CCloseTimerHook(HWND hWnd, long nDelayMs)
    {
        if (nDelayMs <= 0) return;
        m_thClose = std::thread([this, hWnd, nDelayMs] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(nDelayMs);
            while (!m_bStop.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!m_bStop.load()) CWindowWnd::PostMessage(hWnd, WM_CLOSE);
        });
    }
    ~CCloseTimerHook()
    {
        // Cannot hang: the thread checks the flag every 10 ms.
        m_bStop.store(true);
        if (m_thClose.joinable()) m_thClose.join();
    }

private:
    std::atomic<bool> m_bStop{false};
    std::thread m_thClose;
};

// 7. The main window "Online installation", 650 x 520, centred and
// activated; the message loop runs until the window has quit. The window
// object deletes itself after its final message.
void RunMainWindow()
{
    auto* mainWindow = new CMainWindow();
    // Shown once centred rather than created visible, so it does not first
    // appear in the corner of the screen.
    const HWND hWnd = mainWindow->Create(nullptr, L"Online installation", UI_WNDSTYLE_DIALOG & ~WS_VISIBLE, 0,
                                         0, 0, 650, 520);
    // A window that could not be made has been destroyed (and deleted)
    // already, or never had a shell; no loop runs then.
    if (hWnd == nullptr) return;
    TraceStartUp("main-window-made");
    mainWindow->CenterWindow();
    // Start-up timing (bench/startup): the wall-clock time of the first
    // painted main window, then the window closes as the user would.
    if (const char* bench = TARNWICK_TEST_ENV("TARNWICK_BENCH_FIRST_PAINT");
        bench != nullptr && bench[0] == '1') {
        mainWindow->SetFirstPaintHook([hWnd] {
            TraceStartUp("first-paint");
            // Wall-clock nanoseconds since the epoch: the benchmark compares
            // them with its own launch time.
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            std::printf("first-paint-ns=%lld\n", static_cast<long long>(now.count()));
            std::fflush(stdout);
            CWindowWnd::PostMessage(hWnd, WM_CLOSE);
        });
    }
    mainWindow->ShowWindow(true, true);
    TraceStartUp("main-window-shown");
    const char* closeMs = TARNWICK_TEST_ENV("TARNWICK_TEST_CLOSE_MS");
    CCloseTimerHook closeHook(hWnd, closeMs != nullptr ? std::atol(closeMs) : 0);
    CPaintManagerUI::MessageLoop();
}

// Dialogs shown before the main window speak the user's language (the main
// window selects it again from its own list).
void SelectUserLanguage()
{
    CLanguageText& texts = Singleton<CLanguageText>::Instance();
    texts.SelectLanguage(texts.GetUserLanguageCode(), CPaintManagerUI::GetResourcePath() + L"lang/");
}

// One dialog on its own, in the user's language, as the installer shows it
// (for screenshots): close, quit, restart, folder or finishing.
void RunDialogHook()
{
    const char* dialog = TARNWICK_TEST_ENV("TARNWICK_TEST_DIALOG");
    if (dialog == nullptr || dialog[0] == '\0') return;
    SelectUserLanguage();
    const std::string which = dialog;
    if (which == "folder") {
        ShowFolderWarning(nullptr, E_FOLDER_PROBLEM::NotAllowed);
        return;
    }
    if (which == "finishing") {
        ShowSetupFinishing();
        return;
    }
    if (which == "close") {
        CCloseDialog().Run(nullptr, L"CCloseDialog");
    } else if (which == "quit") {
        CQuitDialog().Run(nullptr, L"CQuitDialog");
    } else if (which == "restart") {
        CRestartDialog().Run(nullptr, L"CRestartDialog", CRestartDialog::kWidth, CRestartDialog::kHeight);
    }
}

// A second copy started while the first one's setup finishes: the notice,
// in the user's language.
void TellSetupFinishing()
{
    SelectUserLanguage();
    ShowSetupFinishing();
}

void ReportHandOver(const CInstallPublic& context)
{
    const char* report = TARNWICK_TEST_ENV("TARNWICK_TEST_REPORT");
    if (report == nullptr || report[0] != '1') return;
    const _tagPoint pos = context.GetLastWindowPos();
    std::printf("window-result=%d position=%d,%d\n", context.GetWindowResult(), pos.x, pos.y);
    std::fflush(stdout);
}

// 8. The download window: CDownloadFrame "Online Download", created 650 x 520
// without a parent, moved to the main window's last position (no activation,
// no size change), shown, and run with its own message loop until it quits.
// It is called only when the main window left the result 1. The window object
// is handed back to be deleted only after shut-down: the hub's workers may
// reach its slots until the hub has been released.
std::unique_ptr<CDownloadFrame> RunDownloadWindow(const _tagPoint& ptWindowPos)
{
    auto frame = std::make_unique<CDownloadFrame>(Singleton<CMsgManager>::Instance(),
                                                  Singleton<CInstallPublic>::Instance());
    CDownloadFrame* downloadWindow = frame.get();
    if (const char* base = TARNWICK_TEST_ENV("TARNWICK_TEST_CDN_BASE"); base != nullptr && base[0] != '\0') {
        downloadWindow->GetFlow().SetRemoteSettingsUrl(
            CDownloadFlow::GetRemoteSettingsUrl(CDownloadFlow::IsX64System(), Utf8ToWide(base)));
    }
    if (const char* log = TARNWICK_TEST_ENV("TARNWICK_TEST_STATE_LOG"); log != nullptr && log[0] != '\0') {
        const std::string path = log;
        downloadWindow->SetStateObserver([path](const std::wstring& state) {
            if (FILE* file = std::fopen(path.c_str(), "a")) {
                std::fprintf(file, "%s\n", WideToUtf8(state).c_str());
                std::fclose(file);
            }
        });
    }
    const HWND hWnd = downloadWindow->Create(nullptr, L"Online Download", UI_WNDSTYLE_DIALOG & ~WS_VISIBLE, 0,
                                             0, 0, 650, 520);
    if (hWnd == nullptr) return frame;
    downloadWindow->SetWindowPos(ptWindowPos.x, ptWindowPos.y, 650, 400,
                                 SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    // The main window may have stood partly off a small screen (its custom
    // panel makes it taller); this window's buttons must stay reachable.
    downloadWindow->KeepInWorkArea();
    // SW_SHOW: shown and activated.
    downloadWindow->ShowWindow(true, true);
    CPaintManagerUI::MessageLoop();
    return frame;
}

}  // namespace

int main()
{
    TraceStartUp("main");
    _tagProcessHooks hooks;
    // The HTTP library is set up only when the download window is about to
    // open: libcurl and OpenSSL with what they pull in add some 7 MiB and
    // dozens of libraries to a start that only shows the main window. Its
    // clean-up does nothing when it was never loaded.
    hooks.fnHttpGlobalCleanup = [] { HttpGlobalCleanup(); };
    // Shut-down releases the merge worker and then the message hub, after
    // the install context; their destructors join their threads.
    hooks.fnReleaseMergeWorker = [] { Singleton<CFStream>::Release(); };
    hooks.fnReleaseMessageHub = [] { Singleton<CMsgManager>::Release(); };

    const std::wstring exeFolder = platform::GetExecutableFolder();

    // 1. Window toolkit: the system's windows, GTK or Win32 (TARNWICK_UI_SHELL=headless
    //    runs the same windows without a display); layouts and images come
    //    from the skin folder.
    const char* shell = TARNWICK_TEST_ENV("TARNWICK_UI_SHELL");
    const bool bHeadless = shell != nullptr && std::strcmp(shell, "headless") == 0;
    if (bHeadless)
        UseHeadlessBackend();
    else
        UseSystemBackend();
    CPaintManagerUI::SetResourcePath(SkinFolderOf(exeFolder));
    TraceStartUp("toolkit");

    // 2. Crash dump, 3. compatibility value (result ignored).
    InstallCrashDump();
    MarkCompatibilityHandled();
    TraceStartUp("crash-handler-and-registry");

    // 4. HTTP library, install context and Config.ini. 5. COM: nothing here.
    StartUp(hooks, exeFolder);
    TraceStartUp("http-and-config");

    // 6. A second copy ends here, silently, unless the first one has closed
    //    its windows and only waits for its setup to finish: the user would
    //    otherwise see nothing happen and not know why.
    bool bFinishing = false;
    if (IsAnotherCopyRunning(L"TarnwickApp", &bFinishing)) {
        if (bFinishing && HasWindowSystem(bHeadless)) TellSetupFinishing();
        ShutDown(hooks);
        return 0;
    }

    TraceStartUp("single-instance");
    RunTestHooks();

    // 7. and 8.: the two windows, one after the other. Without any window
    //    system (no display) nothing can be shown and the setup ends quietly.
    std::unique_ptr<CDownloadFrame> downloadWindow;
    if (HasWindowSystem(bHeadless)) {
        RunDialogHook();
        RunMainWindow();
        CInstallPublic& context = Singleton<CInstallPublic>::Instance();
        ReportHandOver(context);
        if (context.GetWindowResult() == 1) {
            HttpGlobalInit();
            downloadWindow = RunDownloadWindow(context.GetLastWindowPos());
            // The window has closed: whatever the hub still does, nothing new
            // starts. A setup package already running finishes first (the
            // hub's release waits for it); later copies are told so.
            CMsgManager& hub = Singleton<CMsgManager>::Instance();
            hub.BeginClosing();
            if (hub.GetState() == CDownloadManager::STATE_INSTALLING) MarkSetupFinishing();
        }
    }

    // 9. The download window's object goes last, once no hub thread is left.
    ShutDown(hooks);
    downloadWindow.reset();
    TraceStartUp("exit");
    return 0;
}
