// Arguments and process id on Windows: the wide command line split by the
// system's own rules and converted to UTF-8.
#include "platform/Arguments.h"

#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"

#include <shellapi.h>

namespace platform {

std::vector<std::string> GetArguments(int, char**)
{
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 0; i < count; ++i) args.push_back(detail::ToNative(wide[i]));
    ::LocalFree(wide);
    return args;
}

uint32_t GetOwnProcessId() { return static_cast<uint32_t>(::GetCurrentProcessId()); }

}  // namespace platform
