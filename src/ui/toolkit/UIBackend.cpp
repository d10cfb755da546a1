// Choice of the window-system backend for this process and the hook that
// lets a backend drain the posted-message queue.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "ui/toolkit/WindowShell.h"
#include "ui/toolkit/gtk/GtkBackend.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

std::atomic<bool> g_bWantHeadless{false};
std::atomic<void (*)()> g_fnDrain{nullptr};

IUIBackend* MakeBackend()
{
    const char* env = std::getenv("TARNWICK_UI_SHELL");
    bool headless = g_bWantHeadless.load() || (env != nullptr && std::strcmp(env, "headless") == 0);
    if (!headless) {
        if (IUIBackend* gtk = CreateGtkBackend()) return gtk;
        // An invisible window would wait forever for input nobody can give:
        // without a display, creating a window fails instead.
        std::fprintf(stderr,
                     "toolkit: no display could be opened (is DISPLAY set?); windows cannot be shown\n");
        auto* none = new CHeadlessBackend();
        none->SetShellsRefused(true);
        return none;
    }
    return new CHeadlessBackend();
}

}  // namespace

IUIBackend& GetUIBackend()
{
    // Made once, kept for the life of the process (shells may outlive main's locals).
    static IUIBackend* s_backend = MakeBackend();
    return *s_backend;
}

void SelectHeadlessBackend() { g_bWantHeadless.store(true); }

void SetPostedMessageDrain(void (*fnDrain)()) { g_fnDrain.store(fnDrain); }

void RunPostedMessageDrain()
{
    if (void (*fn)() = g_fnDrain.load()) fn();
}
