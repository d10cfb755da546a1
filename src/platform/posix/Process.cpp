// POSIX backend of the process layer: posix_spawn, waiting, the /proc walk
// that ends a process by name, and the execute bit.
#include "platform/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <thread>

#include "platform/ChildReaper.h"
#include "platform/TextCodec.h"

extern char** environ;

namespace platform {

namespace {

std::wstring LowerCase(const std::wstring& text)
{
    std::wstring out(text);
    for (auto& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name of a process's executable: /proc/<pid>/exe when it can be
// read, else argv[0] of its command line. Empty for zombies and kernel threads.
std::string ProcessExeName(const std::string& pidDir)
{
    char buf[4096];
    const ssize_t len = readlink((pidDir + "/exe").c_str(), buf, sizeof(buf) - 1);
    if (len > 0) {
        std::string target(buf, static_cast<size_t>(len));
        const std::string deleted = " (deleted)";
        if (target.size() > deleted.size() &&
            target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
            target.resize(target.size() - deleted.size());
        return BaseName(target);
    }
    std::ifstream cmdline(pidDir + "/cmdline", std::ios::binary);
    std::string argv0;
    if (cmdline && std::getline(cmdline, argv0, '\0')) return BaseName(argv0);
    return std::string();
}

// How long a program asked to end (SIGTERM) may take before it is killed.
constexpr int kEndGraceMs = 2000;

// True once the process is gone or only a zombie waiting for its parent.
bool HasEnded(pid_t pid)
{
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // "pid (comm) S ...": the state follows the last ')'.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
           line[close + 2] == 'X';
}

int DecodeStatus(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

bool KillProcessByName(const std::wstring& name)
{
    const std::wstring wanted = LowerCase(name);
    if (wanted.empty()) return false;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return false;
    std::vector<pid_t> pids;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
    std::sort(pids.begin(), pids.end());
    // Only this user's own programs: another user's copy of the product is
    // none of this installation's business.
    const uid_t self = geteuid();
    std::vector<pid_t> asked;
    for (pid_t pid : pids) {
        const std::string pidDir = "/proc/" + std::to_string(pid);
        struct stat st;
        if (stat(pidDir.c_str(), &st) != 0 || st.st_uid != self) continue;
        const std::string exe = ProcessExeName(pidDir);
        if (exe.empty()) continue;
        if (LowerCase(detail::FromNative(exe)) != wanted) continue;
        // Asked first, so that the program can save and end on its own.
        if (kill(pid, SIGTERM) == 0) asked.push_back(pid);
    }
    if (asked.empty()) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndGraceMs);
    for (;;) {
        asked.erase(std::remove_if(asked.begin(), asked.end(), [](pid_t pid) { return HasEnded(pid); }),
                    asked.end());
        if (asked.empty() || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (pid_t pid : asked) kill(pid, SIGKILL);
    return true;
}

bool MakeExecutable(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mode_t mode = st.st_mode & 07777;
    mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    return fchmod(fd, mode) == 0;
}

CProcess::~CProcess()
{
    // A child that still runs is not killed; the reaper waits for its end so
    // that it does not stay a zombie for the rest of this process's life.
    if (m_nPid > 0 && !m_bEnded && !TryWait()) CChildReaper::Adopt(m_nPid);
}

bool CProcess::Start(const std::vector<std::wstring>& argv, const std::wstring& workFolder, int execFd)
{
    m_nStartError = 0;
    if (m_nPid > 0 || argv.empty()) {
        m_nStartError = EINVAL;
        return false;
    }
    std::vector<std::string> args;
    for (const auto& a : argv) {
        std::string native;
        if (!detail::WideToNative(a, native)) {
            m_nStartError = EINVAL;
            return false;
        }
        args.push_back(native);
    }
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);

    // The checked descriptor is reached through this process's /proc entry;
    // it is close-on-exec, so it does not leak into the package.
    const std::string path =
        execFd >= 0 ? "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(execFd) : args[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string folder;
    if (!workFolder.empty()) {
        folder = detail::ToNative(workFolder);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_nStartError = rc;
        return false;
    }
    m_nPid = pid;
    m_bEnded = false;
    m_nExitCode = -1;
    return true;
}

bool CProcess::TryWait()
{
    if (m_nPid <= 0) return true;
    if (m_bEnded) return true;
    int status = 0;
    const pid_t r = waitpid(m_nPid, &status, WNOHANG);
    if (r == m_nPid) {
        m_bEnded = true;
        m_nExitCode = DecodeStatus(status);
        return true;
    }
    if (r < 0 && errno != EINTR) {
        // Not our child any more (reaped elsewhere): it has ended for us.
        m_bEnded = true;
        return true;
    }
    return false;
}

bool CProcess::Wait(int timeoutMs)
{
    if (m_nPid <= 0 || m_bEnded) return true;
    if (timeoutMs < 0) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(m_nPid, &status, 0);
        } while (r < 0 && errno == EINTR);
        m_bEnded = true;
        if (r == m_nPid) m_nExitCode = DecodeStatus(status);
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!TryWait()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace platform
