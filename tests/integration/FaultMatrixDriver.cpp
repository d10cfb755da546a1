// The fault-matrix driver: one installer run of the download flow in a
// process of its own, the main thread playing the download window, with
// start-up and shut-down as the installer does them; writes what it saw to
// an outcome file. Started by fault_matrix_tests, one process per row run.
//
//   fault_matrix_driver --settings URL --home DIR --tmp DIR --registry DIR
//                       --install DIR --cwd DIR --out FILE [--ca FILE]
//                       [--stall S] [--connect S] [--retries N] [--limit-ms MS]
//                       [--swap-name NAME --swap-with FILE [--swap-mode in-place]]
//                       [--exe-folder DIR]
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "BuildSettings.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/StartUp.h"
#include "core/TextHelpers.h"
#include "download/FStream.h"
#include "download/HttpTransfer.h"
#include "integration/FaultMatrixOutcome.h"
#include "integration/FaultMatrixSpawnHook.h"
#include "integration/FlowHarness.h"
#include "support/TestFiles.h"

namespace {

using Posted = CFlowHarness::Posted;
using Sink = CRecordingFlowSink;

const char* ActionName(E_STEP_ACTION action)
{
    switch (action) {
        case E_STEP_ACTION::StopSegmentsAndResetRow:
            return "StopSegmentsAndResetRow";
        case E_STEP_ACTION::ShowFinishedPage:
            return "ShowFinishedPage";
        case E_STEP_ACTION::ShowErrorPage:
            return "ShowErrorPage";
        case E_STEP_ACTION::ShowPleaseWait:
            return "ShowPleaseWait";
        case E_STEP_ACTION::None:
            break;
    }
    return "None";
}

bool IsEnd(const Posted& p)
{
    return (p.nMessage == Sink::POSTED_STEP_RESULT &&
            (p.nParam == MSG_STEP_INSTALL_OK || p.nParam == MSG_STEP_INSTALL_FAIL)) ||
           p.nMessage == Sink::POSTED_STEP_ERROR;
}

// The regular files of a folder with size, time and digest, sorted by name.
std::vector<_tagDownloadsEntry> ListFolder(const std::string& folder)
{
    std::vector<_tagDownloadsEntry> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (dirent* e = readdir(dir)) {
        const std::string path = folder + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        entries.push_back({e->d_name, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime),
                           Sha256OfFile(path)});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const _tagDownloadsEntry& a, const _tagDownloadsEntry& b) { return a.strName < b.strName; });
    return entries;
}

// The window's part of one run: the settings fetch, the message loop until an
// end page, "Restartdownload" on the offline page while retries are left,
// then the close button (the harness's destructor) and the hub's end.
void RunWindow(const std::string& settingsUrl, int retries, int limitMs, _tagMatrixOutcome& outcome)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    CFlowHarness h(settingsUrl);
    h.Fetch();
    outcome.strPage = "none";
    for (;;) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        const Posted end = h.RunWindowUntil(IsEnd, std::max(left, 0));
        if (end.nMessage == 0) break;
        if (end.nMessage == Sink::POSTED_STEP_RESULT) {
            outcome.strPage = end.nParam == MSG_STEP_INSTALL_OK ? "finished" : "failure";
            break;
        }
        // The offline page: every segment stopped before the user can click.
        h.SettleWindow();
        outcome.strPage = "offline";
        if (outcome.nRetries >= retries) break;
        ++outcome.nRetries;
        h.Retry();
    }
    for (E_STEP_ACTION action : h.Actions()) outcome.vecActions.push_back(ActionName(action));
    outcome.nOfflinePages = h.OfflinePages();
    outcome.vecCodes = h.Codes();
    outcome.bSettingsAccepted = h.Flow().SettingsAccepted();
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* required :
         {"--settings", "--home", "--tmp", "--registry", "--install", "--cwd", "--out"}) {
        if (args[required].empty()) {
            std::fprintf(stderr, "fault_matrix_driver: %s missing\n", required);
            return 2;
        }
    }
    // The run's whole world: nothing may fall back on the caller's folders.
    setenv("HOME", args["--home"].c_str(), 1);
    setenv("TMPDIR", args["--tmp"].c_str(), 1);
    setenv("TARNWICK_REGISTRY_DIR", args["--registry"].c_str(), 1);
    // The sample package runs its 20 steps quickly.
    setenv("TARNWICK_SAMPLE_SETUP_STEP_MS", "20", 1);
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    if (chdir(args["--cwd"].c_str()) != 0) return 2;

    const auto t0 = std::chrono::steady_clock::now();
    _tagProcessHooks hooks;
    hooks.fnHttpGlobalInit = [] { HttpGlobalInit(); };
    hooks.fnHttpGlobalCleanup = [] { HttpGlobalCleanup(); };
    hooks.fnReleaseMergeWorker = [] { Singleton<CFStream>::Release(); };
    // The skin's Config.ini beside the installer's executable names the
    // runners; a row may bring its own.
    const std::string exeFolder =
        args["--exe-folder"].empty() ? std::string(TARNWICK_BINARY_DIR) + "/src/" : args["--exe-folder"];
    StartUp(hooks, Utf8ToWide(exeFolder));
    CInstallPublic& context = Singleton<CInstallPublic>::Instance();
    context.SetInstallDir(Utf8ToWide(args["--install"]));
    // The installer's own folder under Downloads, where it downloads.
    const std::string downloads = WideToUtf8(context.GetSetupFilesFolder());
    if (!args["--swap-name"].empty()) {
        const std::string folder = downloads.empty() || downloads.back() == '/' ? downloads : downloads + "/";
        ArmPackageSwap(folder + args["--swap-name"], args["--swap-with"], args["--swap-mode"] == "in-place");
    }
    if (!args["--ca"].empty()) SetCaBundle(args["--ca"]);
    // The installer's own limits are 180 s and 5 s; a row may not wait that long.
    SetSegmentTimeouts(std::atol(args["--stall"].empty() ? "180" : args["--stall"].c_str()),
                       std::atol(args["--connect"].empty() ? "5" : args["--connect"].c_str()));

    _tagMatrixOutcome outcome;
    RunWindow(args["--settings"], std::atoi(args["--retries"].c_str()),
              args["--limit-ms"].empty() ? 60000 : std::atoi(args["--limit-ms"].c_str()), outcome);
    ShutDown(hooks);

    outcome.vecDownloads = ListFolder(downloads);
    outcome.nElapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    if (!WriteMatrixOutcome(args["--out"], outcome)) return 3;
    // A row that swaps the package must not pass without the swap made.
    if (!args["--swap-name"].empty() && !PackageSwapDone()) {
        std::fprintf(stderr, "fault_matrix_driver: the package swap was armed but not made\n");
        return 4;
    }
    return 0;
}
