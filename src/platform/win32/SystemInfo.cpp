// Machine facts on Windows: the native system information and the process's
// affinity mask.
#include "platform/SystemInfo.h"

#include "platform/SystemHeaders.h"

namespace platform {

void GetNativeSystemInfo(_tagSystemInfo& info)
{
    SYSTEM_INFO system = {};
    ::GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_INTEL:
        case PROCESSOR_ARCHITECTURE_IA64:
        case PROCESSOR_ARCHITECTURE_AMD64:
        case PROCESSOR_ARCHITECTURE_ARM64:
            info.wProcessorArchitecture = system.wProcessorArchitecture;
            break;
        default:
            info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
            break;
    }
    info.dwNumberOfProcessors = GetProcessorCount();
}

uint32_t GetProcessorCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        uint32_t count = 0;
        for (; process != 0; process &= process - 1) {
            ++count;
        }
        return count;
    }
    // The process spans several processor groups: its mask says nothing.
    const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<uint32_t>(active) : 1u;
}

}  // namespace platform
