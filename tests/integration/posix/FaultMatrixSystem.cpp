// The fault matrix on POSIX: a tmpfs in a private mount namespace, threads
// from /proc, and a shell script as the replacement package.
#include "integration/FaultMatrixSystem.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace {

// Mounts a tmpfs of size $1 over folder $2, then runs the rest of the
// arguments in its place. The arguments are data to the script, never code.
const char kMountScript[] = "mount -t tmpfs -o size=\"$1\" tmpfs \"$2\" && shift 2 && exec \"$@\"";

}  // namespace

std::vector<std::string> WithPrivateTmpfs(const std::string& size, const std::string& folder,
                                          const std::vector<std::string>& command)
{
    std::vector<std::string> argv = {"unshare", "-rm", "sh", "-c", kMountScript, "sh", size, folder};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

bool CanMountPrivateTmpfs(const std::string& scratch, std::string& reason)
{
    if (FindProgram("unshare").empty()) {
        reason = "unshare is not installed";
        return false;
    }
    ::mkdir(scratch.c_str(), 0700);
    const std::string log = scratch + ".log";
    const int status =
        CChildProcess::Run(WithPrivateTmpfs("64k", scratch, {"sh", "-c", "touch \"$0/probe\"", scratch}), log, 20000);
    if (status == 0) return true;
    reason = "unshare -rm with a tmpfs mount was refused (status " + std::to_string(status) +
             "): " + ReadFileBytes(log);
    return false;
}

int ThreadsOf(int64_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return -1;
}

bool WriteSwapReplacement(const std::string& path, const std::string& marker, const std::string& installedExe,
                          std::string& bytes)
{
    bytes = "#!/bin/sh\necho ran > '" + marker + "'\nprintf swapped > '" + installedExe + "'\n";
    return WriteFileBytes(path, bytes) && ::chmod(path.c_str(), 0755) == 0;
}

std::vector<std::string> SystemWritesInProfile() { return {}; }
