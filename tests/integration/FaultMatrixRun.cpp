// CMatrixRun: the row's folders, the driver's command line (inside unshare
// for a private tmpfs) and the before/after comparison of the world.
#include "integration/FaultMatrixRun.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include "support/TestFiles.h"

namespace {

// Relative to the world's root: the only places a run may change.
const std::vector<std::string> kAllowed = {"home/Downloads", "programs/Vantrel Reclaimix", "registry"};

// Mounts a tmpfs of size $1 over folder $2, then runs the rest of the
// arguments in its place. The arguments are data to the script, never code.
const char kMountScript[] = "mount -t tmpfs -o size=\"$1\" tmpfs \"$2\" && shift 2 && exec \"$@\"";

}  // namespace

CMatrixRun::CMatrixRun(const std::string& folder) : m_strRoot(folder + "/world"), m_strOut(folder + "/out") {}

bool CMatrixRun::Prepare()
{
    // The install folder's parent exists, as a user's programs folder would:
    // only the install folder itself may appear.
    for (const char* sub : {"", "/home", "/tmp", "/registry", "/programs", "/cwd"}) {
        if (::mkdir((m_strRoot + sub).c_str(), 0700) != 0) return false;
    }
    if (::mkdir(m_strOut.c_str(), 0700) != 0) return false;
    m_snapBefore = SnapshotTree(m_strRoot);
    return true;
}

bool CMatrixRun::Start(const _tagDriverOptions& options)
{
    ++m_nRuns;
    std::vector<std::string> argv;
    if (!options.strTmpfsSize.empty()) {
        argv = {"unshare", "-rm", "sh", "-c", kMountScript, "sh", options.strTmpfsSize, Downloads()};
    }
    const std::vector<std::string> driver = {FAULT_MATRIX_DRIVER,
                                             "--settings",
                                             options.strSettingsUrl,
                                             "--home",
                                             m_strRoot + "/home",
                                             "--tmp",
                                             m_strRoot + "/tmp",
                                             "--registry",
                                             m_strRoot + "/registry",
                                             "--install",
                                             InstallDir(),
                                             "--cwd",
                                             m_strRoot + "/cwd",
                                             "--out",
                                             OutFile("outcome.txt"),
                                             "--ca",
                                             options.strCaFile,
                                             "--stall",
                                             std::to_string(options.nStallSeconds),
                                             "--connect",
                                             std::to_string(options.nConnectSeconds),
                                             "--retries",
                                             std::to_string(options.nRetries),
                                             "--limit-ms",
                                             std::to_string(options.nLimitMs),
                                             "--swap-name",
                                             options.strSwapName,
                                             "--swap-with",
                                             options.strSwapWith,
                                             "--swap-mode",
                                             options.bSwapInPlace ? "in-place" : "rename",
                                             "--exe-folder",
                                             options.strExeFolder};
    argv.insert(argv.end(), driver.begin(), driver.end());
    std::remove(OutFile("outcome.txt").c_str());
    return m_child.Start(argv, DriverLog());
}

int CMatrixRun::Wait(int timeoutMs)
{
    const int status = m_child.Wait(timeoutMs);
    if (status == -1) {
        m_child.Signal(SIGKILL);
        m_child.Wait(5000);
    }
    return status;
}

bool CMatrixRun::Kill()
{
    if (!m_child.Signal(SIGKILL)) return false;
    return m_child.Wait(10000) == 128 + SIGKILL;
}

bool CMatrixRun::ReadOutcome(_tagMatrixOutcome& outcome) const
{
    return ReadMatrixOutcome(OutFile("outcome.txt"), outcome);
}

std::vector<std::string> CMatrixRun::ChangesOutsideAllowed() const
{
    return ChangesOutside(m_snapBefore, SnapshotTree(m_strRoot), kAllowed);
}

std::string CMatrixRun::DriverLog() const { return m_strOut + "/driver.log"; }

bool CanMountPrivateTmpfs(const std::string& scratch, std::string& reason)
{
    if (FindProgram("unshare").empty()) {
        reason = "unshare is not installed";
        return false;
    }
    ::mkdir(scratch.c_str(), 0700);
    const std::string log = scratch + ".log";
    const int status = CChildProcess::Run({"unshare", "-rm", "sh", "-c", kMountScript, "sh", "64k", scratch,
                                           "sh", "-c", "touch \"$0/probe\"", scratch},
                                          log, 20000);
    if (status == 0) return true;
    reason = "unshare -rm with a tmpfs mount was refused (status " + std::to_string(status) +
             "): " + ReadFileBytes(log);
    return false;
}
