// The flow tests' system on POSIX: uname's machine field; an open file's
// name can always be removed.
#include "flow/FlowTestSystem.h"

#include <sys/utsname.h>

std::string NativeMachineName()
{
    struct utsname name;
    return ::uname(&name) == 0 ? std::string(name.machine) : std::string();
}

bool OpenFilesCanBeDeleted() { return true; }
