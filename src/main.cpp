// Entry point of the tarnwick executable: start-up, the single-instance
// test, the two windows one after the other, and shut-down. Exit code 0.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/Singleton.h"
#include "core/SkinFolder.h"
#include "core/StartUp.h"
#include "download/FStream.h"
#include "download/HttpTransfer.h"
#include "install/MsgManager.h"
#include "platform/Folders.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/gtk/GtkBackend.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

// Test hooks, read only by the process-level tests of this executable.
// TARNWICK_TEST_HOLD_MS: the first copy keeps the single-instance lock this
// long before shutting down (no window runs yet to keep it alive).
// TARNWICK_TEST_CRASH=1: the process dereferences null after start-up.

// The store must reach the crash handler as a real fault, also in builds
// whose undefined-behaviour checker would stop at it first.
__attribute__((no_sanitize("undefined"))) void StoreThroughNull()
{
    // Both volatile: the compiler may neither see the null nor drop the store.
    volatile int* volatile nothing = nullptr;
    *nothing = 1;
}

void RunTestHooks()
{
    if (const char* hold = std::getenv("TARNWICK_TEST_HOLD_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(hold)));
    }
    if (const char* crash = std::getenv("TARNWICK_TEST_CRASH")) {
        if (crash[0] == '1') {
            StoreThroughNull();
        }
    }
}

}  // namespace

int main()
{
    _tagProcessHooks hooks;
    hooks.fnHttpGlobalInit = [] { HttpGlobalInit(); };
    hooks.fnHttpGlobalCleanup = [] { HttpGlobalCleanup(); };
    // Shut-down releases the merge worker and then the message hub, after
    // the install context; their destructors join their threads.
    hooks.fnReleaseMergeWorker = [] { Singleton<CFStream>::Release(); };
    hooks.fnReleaseMessageHub = [] { Singleton<CMsgManager>::Release(); };

    const std::wstring exeFolder = platform::GetExecutableFolder();

    // 1. Window toolkit: GTK windows (TARNWICK_UI_SHELL=headless runs the same
    //    windows without a display); layouts and images come from the skin folder.
    const char* shell = std::getenv("TARNWICK_UI_SHELL");
    if (shell != nullptr && std::strcmp(shell, "headless") == 0)
        UseHeadlessBackend();
    else
        UseGtkBackend();
    CPaintManagerUI::SetResourcePath(SkinFolderOf(exeFolder));

    // 2. Crash dump, 3. compatibility value (result ignored).
    InstallCrashDump();
    MarkCompatibilityHandled();

    // 4. HTTP library, install context and Config.ini. 5. COM: nothing here.
    StartUp(hooks, exeFolder);

    // 6. A second copy ends here, silently.
    if (IsAnotherCopyRunning(L"TarnwickApp")) {
        ShutDown(hooks);
        return 0;
    }

    RunTestHooks();

    // 7. Main window: CMainWindow "Online installation", 650 x 520, centred,
    //    message loop until it quits.
    // 8. When Singleton<CInstallPublic>::Instance().GetWindowResult() == 1:
    //    CDownloadFrame "Online Download", 650 x 520, moved to
    //    GetLastWindowPos(), message loop until it quits.
    //    Both are run here by the window side once they exist.

    // 9.
    ShutDown(hooks);
    return 0;
}
