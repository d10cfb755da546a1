// The Windows system headers as this layer includes them: once, in one order
// (winsock2 before windows.h), and without the system's macros that share a
// name with this layer's constants (KEY_*, PROCESSOR_ARCHITECTURE_*): those
// constants carry the system's values, so code inside namespace platform may
// keep using the names. On other systems this header is empty.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#undef KEY_QUERY_VALUE
#undef KEY_SET_VALUE
#undef KEY_CREATE_SUB_KEY
#undef KEY_WOW64_64KEY
#undef KEY_WOW64_32KEY
#undef KEY_READ
#undef KEY_ALL_ACCESS
#undef PROCESSOR_ARCHITECTURE_INTEL
#undef PROCESSOR_ARCHITECTURE_IA64
#undef PROCESSOR_ARCHITECTURE_AMD64
#undef PROCESSOR_ARCHITECTURE_ARM64
#undef PROCESSOR_ARCHITECTURE_UNKNOWN
#endif
