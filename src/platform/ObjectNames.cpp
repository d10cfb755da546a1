// Names of the chainer's inter-process objects, the same scheme on every
// system: a test namespace in front, and per-runner unique names made of the
// user, the process and a counter that starts at a random value.
#include "platform/SharedMemory.h"

#include <atomic>
#include <exception>
#include <random>

#include "platform/ObjectNameParts.h"
#include "platform/TestHooks.h"
#include "platform/TextCodec.h"

namespace platform {

namespace {

// A system name is one level: no further separator of either system.
void FlattenSeparators(std::string& text)
{
    for (char& c : text) {
        if (c == '/' || c == '\\') c = '_';
    }
}

// Below 2^31, so that counting up from it never wraps in practice.
uint32_t RandomStart()
{
    try {
        std::random_device device;
        return static_cast<uint32_t>(device()) & 0x7FFFFFFFu;
    } catch (const std::exception&) {
        // No random source: the names are predictable but still refused
        // when taken (exclusive creation); the runner then tries the next ones.
        return static_cast<uint32_t>(detail::CurrentProcessNumber());
    }
}

}  // namespace

std::string SystemObjectName(const std::wstring& name)
{
    std::string native = detail::ToNative(name);
    FlattenSeparators(native);
    const char* ns = TARNWICK_TEST_ENV("TARNWICK_IPC_NAMESPACE");
    if (ns != nullptr && *ns != '\0') {
        std::string prefix(ns);
        FlattenSeparators(prefix);
        return detail::ObjectNamePrefix() + prefix + "." + native;
    }
    return detail::ObjectNamePrefix() + native;
}

uint32_t NextObjectSerial()
{
    // Starts at a random value: another user who can guess the process id
    // still cannot make the objects of the next names in advance.
    static std::atomic<uint32_t> s_nSerial{RandomStart()};
    return ++s_nSerial;
}

std::wstring UniqueObjectName(const std::wstring& base, uint32_t serial)
{
    return base + L"_" + std::to_wstring(detail::CurrentUserNumber()) + L"_" +
           std::to_wstring(detail::CurrentProcessNumber()) + L"_" + std::to_wstring(serial);
}

}  // namespace platform
