// CMatrixRun: one fault-matrix row's private world (home, temp, registry
// store, install and working folders), the driver started in it, and what
// the run left there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "integration/FaultMatrixOutcome.h"
#include "integration/FaultMatrixTree.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"
#include "support/UserFolders.h"

// How the driver runs; see FaultMatrixDriver.cpp for the meaning.
struct _tagDriverOptions {
    std::string strSettingsUrl;
    std::string strCaFile;  // empty: the build's default
    int nStallSeconds = 2;  // the installer's own limit (180 s) is too long for a row
    int nConnectSeconds = 2;
    int nRetries = 0;         // "Restartdownload" clicks on the offline page
    int nLimitMs = 60000;     // the driver gives up waiting for an end page after this
    std::string strSwapName;  // package swapped after its check, and the file put in its place
    std::string strSwapWith;
    bool bSwapInPlace = false;  // write into the package file instead of renaming over it
    // Non-empty: the driver runs with a tmpfs of this size over the
    // Downloads folder (WithPrivateTmpfs).
    std::string strTmpfsSize;
    // Non-empty: the folder whose skin_anima/Config.ini names the runners,
    // in place of the build's.
    std::string strExeFolder;
};

// Owned by one test; the folder is made and removed by the test. Start and
// Wait run the driver as a child process (argv, no shell of our own). While
// the object lives, the world's profile and temp folders are this process's
// (CScopedUserFolders: on Windows the profile can be moved no other way);
// the driver is pointed at them too.
class CMatrixRun {
public:
    // folder: an empty folder for this run's world and its output.
    explicit CMatrixRun(const std::string& folder);

    // Makes the world's folders and takes the "before" snapshot of it.
    // False, with the reason in Unavailable() where the system refuses.
    bool Prepare();
    const std::string& Unavailable() const { return m_strUnavailable; }
    bool Start(const _tagDriverOptions& options);
    // The driver's exit status, or -1 when it did not end within timeoutMs
    // (it is killed then).
    int Wait(int timeoutMs);
    // SIGKILL to the running driver, and its end reaped.
    bool Kill();
    bool ReadOutcome(_tagMatrixOutcome& outcome) const;

    // Changes since Prepare outside the Downloads, install and registry
    // folders (and the system's own caches in a Windows profile).
    std::vector<std::string> ChangesOutsideAllowed() const;

    std::string Root() const { return m_strRoot; }
    // The user's Downloads folder and the installer's own folder in it
    // (after Prepare).
    std::string UserDownloads() const { return m_pFolders ? m_pFolders->Downloads() : std::string(); }
    std::string Downloads() const { return WithSystemSeparators(UserDownloads() + "Vantrel Reclaimix Setup/"); }
    std::string InstallDir() const { return WithSystemSeparators(m_strRoot + "/programs/Vantrel Reclaimix"); }
    std::string OutFile(const std::string& name) const { return m_strOut + "/" + name; }
    std::string DriverLog() const;
    int64_t Pid() const { return m_child.Pid(); }

private:
    std::string m_strRoot;  // the world: snapshotted
    std::string m_strOut;   // the driver's outcome and log: not part of the world
    std::unique_ptr<CScopedUserFolders> m_pFolders;
    std::string m_strUnavailable;
    TreeSnapshot m_snapBefore;
    CChildProcess m_child;
    int m_nRuns = 0;
};
