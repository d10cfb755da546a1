// Machine facts on Linux: uname for the architecture, the affinity mask for
// the processor count.
#include "platform/SystemInfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

uint16_t ArchitectureFromMachine(const char* machine)
{
    if (std::strcmp(machine, "x86_64") == 0) {
        return PROCESSOR_ARCHITECTURE_AMD64;
    }
    if (std::strcmp(machine, "aarch64") == 0 || std::strcmp(machine, "arm64") == 0) {
        return PROCESSOR_ARCHITECTURE_ARM64;
    }
    // i386, i486, i586, i686
    if (std::strlen(machine) == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        std::strcmp(machine + 2, "86") == 0) {
        return PROCESSOR_ARCHITECTURE_INTEL;
    }
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

}  // namespace

void GetNativeSystemInfo(_tagSystemInfo& info)
{
    struct utsname names;
    info.wProcessorArchitecture = uname(&names) == 0 ? ArchitectureFromMachine(names.machine)
                                                     : static_cast<uint16_t>(PROCESSOR_ARCHITECTURE_UNKNOWN);
    info.dwNumberOfProcessors = GetProcessorCount();
}

uint32_t GetProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<uint32_t>(count);
        }
    }
    // More CPUs than cpu_set_t holds, or no affinity support.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<uint32_t>(online) : 1u;
}

}  // namespace platform
