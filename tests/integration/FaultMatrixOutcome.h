// _tagMatrixOutcome: what one run of the fault-matrix driver hands back to the
// test: the page the window ended on and what the Downloads folder held after
// shut-down, as a small text file of "key=value" lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One regular file of the Downloads folder.
struct _tagDownloadsEntry {
    std::string strName;
    int64_t nSize = 0;
    int64_t nMtime = 0;
    std::string strSha256;
};

struct _tagMatrixOutcome {
    // "finished", "failure", "offline", or "none" when the driver's time
    // limit passed without an end page.
    std::string strPage;
    // What the window did with each step result, in order (E_STEP_ACTION
    // names), and how often it showed the offline page.
    std::vector<std::string> vecActions;
    int nOfflinePages = 0;
    int nRetries = 0;           // "Restartdownload" clicks the driver made
    std::vector<int> vecCodes;  // codes of the hub's code signal
    bool bSettingsAccepted = false;
    std::vector<_tagDownloadsEntry> vecDownloads;  // sorted by name
    int64_t nElapsedMs = 0;
};

// Writes (reads) the outcome; false on an I/O error or, when reading, a file
// without its "page" line.
bool WriteMatrixOutcome(const std::string& path, const _tagMatrixOutcome& outcome);
bool ReadMatrixOutcome(const std::string& path, _tagMatrixOutcome& outcome);
