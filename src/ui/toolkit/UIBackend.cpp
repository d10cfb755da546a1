// The window-system backend of this process, as chosen at start-up by a
// backend library, and the hook that lets a backend drain the posted-message queue.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "ui/toolkit/WindowShell.h"

namespace {

std::atomic<FnMakeUIBackend> g_fnMakeBackend{nullptr};
std::atomic<bool> g_bBackendMade{false};
std::atomic<void (*)()> g_fnDrain{nullptr};

IUIBackend* MakeBackend()
{
    g_bBackendMade.store(true);
    FnMakeUIBackend fn = g_fnMakeBackend.load();
    IUIBackend* backend = fn != nullptr ? fn() : nullptr;
    if (backend == nullptr) {
        std::fprintf(stderr,
                     "toolkit: no window-system backend was chosen; the program must call "
                     "UseGtkBackend() or UseHeadlessBackend() at start-up\n");
        std::abort();
    }
    return backend;
}

}  // namespace

bool SetUIBackendFactory(FnMakeUIBackend fnMake)
{
    if (g_bBackendMade.load()) return false;
    g_fnMakeBackend.store(fnMake);
    return true;
}

IUIBackend& GetUIBackend()
{
    // Made once, kept for the life of the process (shells may outlive main's locals).
    static IUIBackend* s_backend = MakeBackend();
    return *s_backend;
}

void SetPostedMessageDrain(void (*fnDrain)()) { g_fnDrain.store(fnDrain); }

void RunPostedMessageDrain()
{
    if (void (*fn)() = g_fnDrain.load()) fn();
}
