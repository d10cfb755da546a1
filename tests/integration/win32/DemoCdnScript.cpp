// The demo CDN's script on Windows: run by /bin/sh on the Linux side of wine
// (its nginx and openssl are Linux programs), with Linux names for the files,
// and "localhost" as the host, the name Schannel matches in the certificate.
#include "integration/DemoCdnScript.h"

#include <fstream>

#include "BuildSettings.h"
#include "support/win32/LinuxCommand.h"
#include "support/win32/LinuxPath.h"

std::string DemoCdnScriptPath(const std::string& path) { return ToLinuxPath(path); }

std::string DemoCdnHost() { return "localhost"; }

int RunDemoCdnScript(const std::vector<std::string>& args, const std::string& logPath, int timeoutMs)
{
    // The source folder is a Linux path already (the build ran on Linux).
    std::vector<std::string> words = {"/bin/bash", std::string(TARNWICK_SOURCE_DIR) + "/tools/demo-cdn/demo-cdn.sh"};
    words.insert(words.end(), args.begin(), args.end());
    std::string output;
    const int status = RunLinuxCommand(LinuxShellWords(words), timeoutMs, &output);
    std::ofstream(logPath, std::ios::app) << output;
    return status;
}
