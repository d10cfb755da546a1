// Machine facts: native processor architecture and logical processor count.
#pragma once

#include <cstdint>

// No system header here: the windows include this header, and windows.h
// would clash with the toolkit's own RECT, POINT and message names. windows.h
// spells these constants as macros with the same values; when it came first,
// they are dropped so that the names below stay ours.
#undef PROCESSOR_ARCHITECTURE_INTEL
#undef PROCESSOR_ARCHITECTURE_IA64
#undef PROCESSOR_ARCHITECTURE_AMD64
#undef PROCESSOR_ARCHITECTURE_ARM64
#undef PROCESSOR_ARCHITECTURE_UNKNOWN

namespace platform {

enum : uint16_t {
    PROCESSOR_ARCHITECTURE_INTEL = 0,
    PROCESSOR_ARCHITECTURE_IA64 = 6,
    PROCESSOR_ARCHITECTURE_AMD64 = 9,
    PROCESSOR_ARCHITECTURE_ARM64 = 12,
    PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF,
};

struct _tagSystemInfo {
    uint16_t wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    uint32_t dwNumberOfProcessors = 0;
};

// The machine's own architecture (uname; GetNativeSystemInfo on Windows),
// not the process's.
void GetNativeSystemInfo(_tagSystemInfo& info);
// Logical processors available to the process (at least 1).
uint32_t GetProcessorCount();

}  // namespace platform
