// What each system gives the shared naming of inter-process objects
// (ObjectNames.cpp): its name prefix and the numbers of this user and this
// process. Defined in each system's SharedMemory.cpp.
#pragma once

#include <string>

namespace platform {
namespace detail {

// Put in front of every object name: "/" for POSIX IPC names, "Local\" (this
// session's namespace) on Windows.
std::string ObjectNamePrefix();
// The effective user's number (the uid; on Windows the last part of the
// user's SID) and this process's id.
unsigned long CurrentUserNumber();
unsigned long CurrentProcessNumber();

}  // namespace detail
}  // namespace platform
