// The native machine on POSIX: uname's machine field.
#include "flow/NativeMachine.h"

#include <sys/utsname.h>

std::string NativeMachineName()
{
    struct utsname name;
    return ::uname(&name) == 0 ? std::string(name.machine) : std::string();
}
