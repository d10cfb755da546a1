// The machine the flow tests run on, as the system names it to programs,
// for the check of the flow's own architecture decision.
#pragma once

#include <string>

// "x86_64", "aarch64", ... ; empty when the system does not say.
std::string NativeMachineName();
