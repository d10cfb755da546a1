// Links, programs and restart on Linux: posix_spawn with an argv, never a
// shell. Children that nobody waits for are reaped by a small thread each.
#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/TextCodec.h"

extern char** environ;

namespace platform {

namespace {

// Starts argv[0] (looked up in PATH when searchPath). The child gets an empty
// signal mask and default SIGPIPE handling, whatever this process set.
bool Spawn(const std::vector<std::string>& args, const std::string& workDir, bool searchPath, pid_t& pid)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attr) != 0) {
        return false;
    }
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return false;
    }
    sigset_t empty;
    sigset_t defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    bool ok = posix_spawnattr_setsigmask(&attr, &empty) == 0 &&
              posix_spawnattr_setsigdefault(&attr, &defaults) == 0 &&
              posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    if (ok && !workDir.empty()) {
        ok = posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str()) == 0;
    }
    if (ok) {
        const int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                                  : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
        ok = rc == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return ok;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

// The child runs on its own; this only keeps it from staying a zombie.
void ReapLater(pid_t pid)
{
    try {
        std::thread([pid] { WaitFor(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread: the zombie goes away with this process.
    }
}

class CSystemdRestarter : public IRestarter {
public:
    bool Restart() override
    {
        pid_t pid = -1;
        if (!Spawn({"systemctl", "reboot"}, std::string(), true, pid)) {
            return false;
        }
        // Never waited for here: the request comes from the window thread,
        // which must not hang on the system's answer.
        ReapLater(pid);
        return true;
    }
};

CSystemdRestarter g_defaultRestarter;
std::atomic<IRestarter*> g_pRestarter{nullptr};

}  // namespace

bool OpenLink(const std::string& url)
{
    if (url.empty() || url[0] == '-' || url.find('\0') != std::string::npos) {
        return false;
    }
    pid_t pid = -1;
    if (!Spawn({"xdg-open", url}, std::string(), true, pid)) {
        return false;
    }
    ReapLater(pid);
    return true;
}

bool StartProgram(const std::wstring& path, const std::wstring& workDir)
{
    std::string program;
    std::string folder;
    if (path.empty() || !detail::WideToNative(path, program) || !detail::WideToNative(workDir, folder) ||
        program.find('\0') != std::string::npos || folder.find('\0') != std::string::npos) {
        return false;
    }
    if (program[0] != '/') {
        // The child changes folder before exec; keep the path meaning what
        // it means here.
        std::vector<char> cwd(4096);
        while (getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE) {
                return false;
            }
            cwd.resize(cwd.size() * 2);
        }
        program = std::string(cwd.data()) + "/" + program;
    }
    pid_t pid = -1;
    if (!Spawn({program}, folder, false, pid)) {
        return false;
    }
    ReapLater(pid);
    return true;
}

void SetRestarter(IRestarter* restarter) { g_pRestarter.store(restarter, std::memory_order_release); }

bool RestartComputer()
{
    IRestarter* restarter = g_pRestarter.load(std::memory_order_acquire);
    return restarter != nullptr ? restarter->Restart() : g_defaultRestarter.Restart();
}

}  // namespace platform
