// CMatrixRun: the row's folders, the driver's command line (inside unshare
// for a private tmpfs) and the before/after comparison of the world.
#include "integration/FaultMatrixRun.h"

#include <algorithm>

#include "integration/FaultMatrixSystem.h"
#include "support/TestFiles.h"

namespace {

// The exit status of a killed child (128 + SIGKILL; the Windows fixture ends
// children with the same status).
constexpr int kKilledStatus = 128 + 9;

// A path below root as the snapshot names it ('/' between names, no
// trailing separator).
std::string RelativeTo(const std::string& root, std::string path)
{
    // Drops the root and the separator after it, e.g. root "/w" and "/w/home/Downloads/" give
    // "home/Downloads"; a path no longer than the root gives the empty string.
    path = path.size() > root.size() ? path.substr(root.size() + 1) : std::string();
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// The world and the output folder sit side by side under folder, so the snapshot of the world
// never sees the driver's log or outcome.
CMatrixRun::CMatrixRun(const std::string& folder)
    : m_strRoot(WithSystemSeparators(folder + "/world")), m_strOut(WithSystemSeparators(folder + "/out"))
{
}

bool CMatrixRun::Prepare()
{
    // The install folder's parent exists, as a user's programs folder would:
    // only the install folder itself may appear.
    for (const char* sub : {"", "/registry", "/programs", "/cwd"}) {
        // The empty suffix makes the root itself first, before its subfolders.
        if (!MakeDirectory(WithSystemSeparators(m_strRoot + sub))) return false;
    }
    if (!MakeDirectory(m_strOut)) return false;
    m_pFolders = std::make_unique<CScopedUserFolders>(m_strRoot);
    // A non-empty Unavailable() means the system refused; the reason is kept so the caller can
    // skip instead of failing.
    if (!m_pFolders->Unavailable().empty()) {
        m_strUnavailable = m_pFolders->Unavailable();
        return false;
    }
    // The snapshot is taken after the scoped folders are set up, so whatever they create under the
    // root counts as the before state, not as a change made by the run.
    m_snapBefore = SnapshotTree(m_strRoot);
    return true;
}

bool CMatrixRun::Start(const _tagDriverOptions& options)
{
    ++m_nRuns;
    const std::vector<std::string> driver = {FAULT_MATRIX_DRIVER,
                                             "--settings",
                                             options.strSettingsUrl,
                                             "--home",
                                             m_pFolders->Home(),
                                             "--tmp",
                                             m_pFolders->Temp(),
                                             "--registry",
                                             m_strRoot + "/registry",
                                             "--install",
                                             InstallDir(),
                                             "--cwd",
                                             WithSystemSeparators(m_strRoot + "/cwd"),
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
    // With a tmpfs size, the driver command is wrapped so the mount covers the installer's own
    // Downloads subfolder; an empty result means the system has no such wrapper, and Start fails.
    const std::vector<std::string> argv =
        options.strTmpfsSize.empty() ? driver : WithPrivateTmpfs(options.strTmpfsSize, Downloads(), driver);
    if (argv.empty()) return false;
    // Removes the previous run's outcome, so a driver that ends without writing one is not read as
    // the earlier run's result.
    std::remove(OutFile("outcome.txt").c_str());
    return m_child.Start(argv, DriverLog());
}

int CMatrixRun::Wait(int timeoutMs)
{
    const int status = m_child.Wait(timeoutMs);
    // On a timeout the driver is killed and reaped with a short wait, and -1 is still returned so
    // the caller sees the timeout.
    if (status == -1) {
        m_child.Kill();
        m_child.Wait(5000);
    }
    return status;
}

bool CMatrixRun::Kill()
{
    if (!m_child.Kill()) return false;
    // True only when the child was reaped within 10 s with the killed status.
    return m_child.Wait(10000) == kKilledStatus;
}

bool CMatrixRun::ReadOutcome(_tagMatrixOutcome& outcome) const
{
    return ReadMatrixOutcome(OutFile("outcome.txt"), outcome);
}

// The allowed paths are the user's Downloads folder, the install folder, the registry store and
// the system's profile folders, all relative to the root as the snapshot names them.
std::vector<std::string> CMatrixRun::ChangesOutsideAllowed() const
{
    // Relative to the world's root: the only places a run may change.
    std::vector<std::string> allowed = {RelativeTo(m_strRoot, UserDownloads()), "programs/Vantrel Reclaimix",
                                        "registry"};
    // Each folder the system writes to in the profile is allowed below the world's home, as a path
    // relative to the root.
    for (const std::string& folder : SystemWritesInProfile())
        allowed.push_back(RelativeTo(m_strRoot, m_pFolders->Home()) + "/" + folder);
    // Compares the snapshot taken in Prepare with a fresh one and reports the changes that fall
    // outside the allowed paths.
    return ChangesOutside(m_snapBefore, SnapshotTree(m_strRoot), allowed);
}

std::string CMatrixRun::DriverLog() const { return m_strOut + "/driver.log"; }
