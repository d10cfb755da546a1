// What the install tests' environment does differently on each system: the
// test root and the variables that move this process's folders into it.
// Defined in posix/ and win32/InstallTestSystem.cpp.
#pragma once

#include <string>

class CScopedEnvList;

namespace installtest {
namespace detail {

// A new private folder for the run's files (UTF-8); empty on failure.
std::string MakeRoot();
// Moves the temp folder (and on Linux the home, runtime and registry
// folders) under root, in env; false on failure.
bool RedirectFolders(const std::string& root, CScopedEnvList& env);
// Undoes what the registry helpers did in this process.
void ResetRegistry();
// The sample program path from a build folder and a file name.
std::string SamplePath(const std::string& buildFolder, const std::string& fileName);

}  // namespace detail
}  // namespace installtest
