// The demo CDN's script on POSIX: bash as a child process, with the paths
// and the address as they are.
#include "integration/DemoCdnScript.h"

#include "BuildSettings.h"
#include "support/ChildProcess.h"

std::string DemoCdnScriptPath(const std::string& path) { return path; }

std::string DemoCdnHost() { return "127.0.0.1"; }

int RunDemoCdnScript(const std::vector<std::string>& args, const std::string& logPath, int timeoutMs)
{
    std::vector<std::string> argv = {"/bin/bash", std::string(TARNWICK_SOURCE_DIR) + "/tools/demo-cdn/demo-cdn.sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return CChildProcess::Run(argv, logPath, timeoutMs);
}
