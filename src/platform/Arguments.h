// A program's own command line and identity, the same way on every system:
// the arguments as UTF-8 (on Windows taken from the wide command line, since
// main's argv there is in the ANSI code page and loses other characters) and
// the process id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// argv[0] included. argc/argv are main's; Windows ignores them.
std::vector<std::string> GetArguments(int argc, char** argv);

uint32_t GetOwnProcessId();

}  // namespace platform
