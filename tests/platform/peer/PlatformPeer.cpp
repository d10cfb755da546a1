// Child program for the platform tests. Called as "xdg-open" or "systemctl"
// (through a symlink) it appends its arguments to $PEER_RECORD, called as
// "pwd-writer" its working folder; otherwise
// argv[1] picks a role:
//   lock <name>               take the single-instance lock, print "locked" and
//                             wait to be killed, or print "held" and exit 3
//   regwrite <id> <count>     write <count> DWORDs under HKCU\Software\Race
//   crash <dump> <kind>       install the crash handler, then fail: segv,
//                             abort, fpe or overflow
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/CrashHandler.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

int Record(const std::vector<std::string>& lines)
{
    const char* path = std::getenv("PEER_RECORD");
    if (path == nullptr) {
        return 2;
    }
    FILE* file = std::fopen(path, "a");
    if (file == nullptr) {
        return 2;
    }
    for (const std::string& line : lines) {
        std::fprintf(file, "%s\n", line.c_str());
    }
    std::fclose(file);
    return 0;
}

volatile int g_nZero = 0;

int Recurse(int depth)
{
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (g_nZero != 0) {
        return 0;
    }
    return Recurse(depth + 1) + pad[0];
}

int Crash(const std::string& dump, const std::string& kind)
{
    if (!platform::InstallCrashHandler(Widen(dump))) {
        return 2;
    }
    if (kind == "segv") {
        // A real fault on a page that cannot be written (a null store would
        // be stopped by the undefined-behaviour checker first).
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) {
            return 5;
        }
        *static_cast<volatile int*>(page) = 1;
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "fpe") {
        raise(SIGFPE);
    } else if (kind == "overflow") {
        return Recurse(0);
    }
    return 4;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* slash = std::strrchr(argv[0], '/');
    const std::string self = slash != nullptr ? slash + 1 : argv[0];
    if (self == "xdg-open" || self == "systemctl") {
        return Record(std::vector<std::string>(argv + 1, argv + argc));
    }
    if (self == "pwd-writer") {
        char cwd[4096];
        return getcwd(cwd, sizeof(cwd)) != nullptr ? Record({cwd}) : 2;
    }
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "lock" && argc == 3) {
        platform::CSingleInstanceLock lock;
        if (lock.IsHeldElsewhere(Widen(argv[2]))) {
            std::printf("held\n");
            return 3;
        }
        std::printf(lock.Holds() ? "locked\n" : "nolock\n");
        std::fflush(stdout);
        for (;;) {
            pause();
        }
    }
    if (role == "regwrite" && argc == 4) {
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            const std::wstring name = L"p" + Widen(argv[2]) + L"_" + std::to_wstring(i);
            if (!platform::CRegistryStore::SetDword(platform::E_HIVE::CurrentUser, L"Software\\Race", name,
                                                    static_cast<uint32_t>(i), platform::KEY_ALL_ACCESS)) {
                return 2;
            }
        }
        return 0;
    }
    if (role == "crash" && argc == 4) {
        return Crash(argv[2], argv[3]);
    }
    return 64;
}
