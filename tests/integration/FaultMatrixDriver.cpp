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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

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
#include "platform/PathSeparator.h"
#include "support/ScopedEnv.h"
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

bool IsSeparator(char c) { return platform::IsPathSeparator(static_cast<wchar_t>(c)); }

// The regular files of a folder with size, time and digest, sorted by name.
std::vector<_tagDownloadsEntry> ListFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<_tagDownloadsEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(fs::u8path(folder), error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (!fs::is_regular_file(it->symlink_status(statError))) continue;
        const std::string path = it->path().u8string();
        entries.push_back(
            {it->path().filename().u8string(), FileSize(path), FileMtime(path), Sha256OfFile(path)});
    }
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
    // (Windows takes the profile from the machine's profile list, which the
    // test points at the world; the check below proves it.)
    for (const char* name : {"HOME", "USERPROFILE"}) SetTestEnv(name, args["--home"].c_str());
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) SetTestEnv(name, args["--tmp"].c_str());
    SetTestEnv("TARNWICK_REGISTRY_DIR", args["--registry"].c_str());
    // The sample package runs its 20 steps quickly.
    SetTestEnv("TARNWICK_SAMPLE_SETUP_STEP_MS", "20");
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        SetTestEnv(name, nullptr);
    std::error_code cwdError;
    std::filesystem::current_path(std::filesystem::u8path(args["--cwd"]), cwdError);
    if (cwdError) return 2;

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
    const std::string& home = args["--home"];
    if (downloads.size() <= home.size() ||
        !std::equal(home.begin(), home.end(), downloads.begin(),
                    [](char a, char b) { return a == b || (IsSeparator(a) && IsSeparator(b)); })) {
        std::fprintf(stderr, "fault_matrix_driver: the Downloads folder %s is not in the world's profile %s\n",
                     downloads.c_str(), home.c_str());
        return 2;
    }
    if (!args["--swap-name"].empty()) {
        const std::string folder = IsSeparator(downloads.back()) ? downloads : downloads + "/";
        if (!ArmPackageSwap(folder + args["--swap-name"], args["--swap-with"],
                            args["--swap-mode"] == "in-place")) {
            std::fprintf(stderr, "fault_matrix_driver: the package swap cannot be armed\n");
            return 2;
        }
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
