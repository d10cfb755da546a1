// The flow tests' system on Windows. The native machine comes from the
// environment the system gives every process: a 32-bit process on a 64-bit
// system sees the native one in PROCESSOR_ARCHITEW6432, any other in
// PROCESSOR_ARCHITECTURE.
#include "flow/FlowTestSystem.h"

#include <cstdlib>

std::string NativeMachineName()
{
    const char* native = std::getenv("PROCESSOR_ARCHITEW6432");
    if (native == nullptr) native = std::getenv("PROCESSOR_ARCHITECTURE");
    if (native == nullptr) return std::string();
    const std::string name = native;
    if (name == "AMD64") return "x86_64";
    if (name == "ARM64") return "aarch64";
    if (name == "x86") return "i686";
    return name;
}

// The download engine writes its parts without delete sharing.
bool OpenFilesCanBeDeleted() { return false; }
