// posix_spawn of the fault-matrix driver: the installer's process layer is
// linked into this executable, so its posix_spawn calls land here first; an
// armed swap replaces the package file and the real posix_spawn follows.
#include "integration/FaultMatrixSpawnHook.h"

#include <dlfcn.h>
#include <spawn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "support/TestFiles.h"

namespace {

std::mutex g_mtxSwap;
std::string g_strPackagePath;  // under g_mtxSwap; empty: not armed
std::string g_strReplacement;  // under g_mtxSwap
bool g_bInPlace = false;       // under g_mtxSwap
std::atomic<bool> g_bSwapDone{false};

using SpawnFn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                        char* const[], char* const[]);

void SwapIfArmed(const char* path)
{
    // Only a checked package is started through its descriptor's /proc path.
    if (path == nullptr || std::string(path).compare(0, 6, "/proc/") != 0) return;
    std::lock_guard<std::mutex> lock(g_mtxSwap);
    if (g_strPackagePath.empty()) return;
    const std::string& target = g_strPackagePath;
    if (!g_bInPlace) {
        if (std::rename(g_strReplacement.c_str(), target.c_str()) == 0) g_bSwapDone = true;
    } else {
        // Same file, new content: written through the existing file.
        const std::string bytes = ReadFileBytes(g_strReplacement);
        g_bSwapDone = !bytes.empty() && WriteFileBytes(target, bytes);
    }
    g_strPackagePath.clear();  // once
}

}  // namespace

bool ArmPackageSwap(const std::string& packagePath, const std::string& replacement, bool inPlace)
{
    std::lock_guard<std::mutex> lock(g_mtxSwap);
    g_strPackagePath = packagePath;
    g_strReplacement = replacement;
    g_bInPlace = inPlace;
    return true;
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
