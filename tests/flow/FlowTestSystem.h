// What the flow tests ask of the system they run on: the machine's name, for
// the check of the flow's own architecture decision, and whether a file
// being written can be deleted by someone else.
#pragma once

#include <string>

// "x86_64", "aarch64", ... ; empty when the system does not say.
std::string NativeMachineName();
// POSIX: true (the name goes, the writer keeps its file). Windows: false, a
// file open for writing without delete sharing cannot be deleted.
bool OpenFilesCanBeDeleted();
