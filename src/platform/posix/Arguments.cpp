// Arguments and process id on POSIX systems: argv is already UTF-8 text.
#include "platform/Arguments.h"

#include <unistd.h>

namespace platform {

std::vector<std::string> GetArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

uint32_t GetOwnProcessId() { return static_cast<uint32_t>(getpid()); }

}  // namespace platform
