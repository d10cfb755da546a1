// posix_spawn of the fault-matrix driver: the installer's process layer is
// linked into this executable, so its posix_spawn calls land here first; an
// armed swap replaces the package file and the real posix_spawn follows.
#include "integration/FaultMatrixSpawnHook.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mtxSwap;
std::string g_strPackageName;  // under g_mtxSwap; empty: not armed
std::string g_strReplacement;  // under g_mtxSwap
bool g_bInPlace = false;       // under g_mtxSwap
std::atomic<bool> g_bSwapDone{false};

using SpawnFn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                        char* const[], char* const[]);

// The path behind a /proc/<pid>/fd/<n> link, empty for anything else.
std::string LinkTarget(const char* path)
{
    if (path == nullptr || std::string(path).compare(0, 6, "/proc/") != 0) return std::string();
    char target[4096];
    const ssize_t n = readlink(path, target, sizeof(target) - 1);
    if (n <= 0) return std::string();
    return std::string(target, static_cast<size_t>(n));
}

// Writes the bytes of `from` into the existing file `to`, truncating it.
bool CopyInto(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = in >= 0 && out >= 0;
    char block[4096];
    ssize_t n = 0;
    while (ok && (n = read(in, block, sizeof(block))) > 0)
        ok = write(out, block, static_cast<size_t>(n)) == n;
    ok = ok && n == 0;
    if (in >= 0) close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    return ok;
}

void SwapIfArmed(const char* path)
{
    const std::string target = LinkTarget(path);
    if (target.empty()) return;
    std::lock_guard<std::mutex> lock(g_mtxSwap);
    if (g_strPackageName.empty()) return;
    const size_t slash = target.rfind('/');
    if (target.substr(slash + 1) != g_strPackageName) return;
    if (!g_bInPlace) {
        if (std::rename(g_strReplacement.c_str(), target.c_str()) == 0) g_bSwapDone = true;
    } else {
        g_bSwapDone = CopyInto(g_strReplacement, target);
    }
    g_strPackageName.clear();  // once
}

}  // namespace

void ArmPackageSwap(const std::string& packageName, const std::string& replacement, bool inPlace)
{
    std::lock_guard<std::mutex> lock(g_mtxSwap);
    g_strPackageName = packageName;
    g_strReplacement = replacement;
    g_bInPlace = inPlace;
}

bool PackageSwapDone() { return g_bSwapDone; }

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attr, char* const argv[], char* const envp[])
{
    static const SpawnFn s_fnReal = reinterpret_cast<SpawnFn>(dlsym(RTLD_NEXT, "posix_spawn"));
    SwapIfArmed(path);
    if (s_fnReal == nullptr) return ENOSYS;
    return s_fnReal(pid, path, actions, attr, argv, envp);
}
