// CMsgManager: the message hub between the download window and the workers:
// the remote-settings fetch, the install queue and its installation thread,
// the merge-done handler and the session that connects the window's slots.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download/DownloadManager.h"
#include "download/HttpTransfer.h"
#include "install/OLInteract.h"

// Reads the remote settings text: everything after its first '=' is the link
// list (ParseUrlList with ','), whose trailing "name=value" pair gives the
// offline link. False, adding no link, when there is no '=' or no link. Any
// thread; touches nothing but its arguments.
bool ParseRemoteSettings(const std::string& text, std::string& offlineUrl,
                         std::map<std::string, uint32_t>& links);

// The settings URL is built from the CDN base in use (the build's, https in a
// release build, or the one a test points the flow at), so its scheme is the
// one every transfer of the installation keeps.
//
// True when every link has the settings URL's scheme, and that scheme is http
// or https. A list with any other link (an http link from an https CDN, a
// file: or smb: link) is refused as a whole: nothing of it is probed.
bool LinksKeepScheme(const std::map<std::string, uint32_t>& links, const std::string& settingsUrl);
// True when the offline link may be handed to the desktop's opener: an https
// link, or one of the settings URL's own scheme when that is http (a CDN base
// over plain HTTP). Never a file:, smb: or other local or shared link.
bool IsUsableOfflineLink(const std::string& link, const std::string& settingsUrl);

// The download side (segments, ticker, signals, start-all/stop-all, the merge
// hand-over) is the base class; this class adds the rest of the hub.
//
// Ownership: the process-wide hub is Singleton<CMsgManager>; tests may own
// their own objects. The hub owns its threads and the runners in its install
// queue. The window's slots and settings callback must outlive the hub.
//
// Threads: FetchSettings and GetState come from the window thread. The
// settings thread runs SettingsThread and, through the window's callback,
// QueueInstall, ClearInstallQueue, BeginSession, BeginInstall and AddSegment.
// The merge thread runs OnMergeDone; the installation thread runs InstallLoop;
// runners call OnRunnerProgress on their own progress threads. The state is
// atomic; the install queue and the installation record have their own locks.
//
// States (GetState): 3 idle -> 1 downloading (BeginSession) -> 4 merging (last
// segment finished) -> 2 installing (BeginInstall) -> 5 done (InstallLoop).
//
// Results reaching the window:
//  - step signal, MSG_STEP_INSTALL_OK: every runner ran, none refused its
//    package, every download merged, and the product's executable exists;
//  - step signal, MSG_STEP_INSTALL_FAIL otherwise. In particular a runner that
//    refused a package (signature check failed; the package is deleted, so
//    that the next attempt downloads it afresh) and a merge that failed (a
//    target stopped part-way or of the wrong size) end here. A failed target
//    is neither stamped nor queued; after a failed merge no runner runs at
//    all (no partial installation), the installation thread still starts and
//    reports the failure, so the window shows its failure page.
//
// Destruction sets the quit flag and joins, in this order: ticker,
// installation, stop-all, start-all, settings. It then stops every segment
// still running and waits for a merge already handed over, so that no worker
// calls into a destroyed hub. Once destruction has begun, no installation
// starts, and a settings fetch still running skips its remaining probes and
// does not call the window's callback.
//
// Settings (SettingsThread): only a whole settings answer counts (FetchText);
// its links are probed only when all of them keep the settings URL's scheme
// (LinksKeepScheme), otherwise every size stays 0 and the window refuses the
// list; the offline link is stored only when IsUsableOfflineLink allows it.
// The probes run MaxParallelTransfers (processors) at a time over shared
// connections (ProbeRemoteFiles); the first failed probe ends them, and the
// links not yet probed keep size 0, which refuses the list as that failure
// does.
class CMsgManager : public CDownloadManager {
public:
    using LinkMap = std::map<std::string, uint32_t>;
    using SettingsCallback = std::function<bool(const LinkMap&)>;
    using ProgressSlot = ProgressSignal::slot_type;
    using StepSlot = StepSignal::slot_type;
    using CodeSlot = CodeSignal::slot_type;

    CMsgManager();
    ~CMsgManager() override;

    // Connects the window's three slots, enters state 1 (only from idle, so a
    // download that already reached its merge keeps its state) and starts the
    // ticker once. Called once per process: a second call connects the slots
    // again and every emission then reaches the window twice.
    void BeginSession(const ProgressSlot& progress, const StepSlot& step, const CodeSlot& code);

    // Starts the settings thread for this URL and returns at once. An earlier
    // fetch is joined first: it has already called its callback, or ends
    // within the request time limits.
    void FetchSettings(const std::string& url, const SettingsCallback& callback);

    // Creates the runner that Config.ini names for the file and appends it to
    // the install queue; a file without a registered runner is skipped.
    void QueueInstall(const std::wstring& targetPath);
    // Empties the install queue, releasing its runners.
    void ClearInstallQueue();
    // State 2 and the installation thread. At most once; later calls, and calls
    // after destruction has begun, do nothing.
    void BeginInstall();

    // Window thread: the user confirmed closing the setup. From now on nothing
    // new starts: a merge that completes queues nothing and reports nothing,
    // no installation thread starts, and a running installation runs no
    // further runner after the current one (which finishes on its own). The
    // destructor does the same first. Any thread; idempotent.
    void BeginClosing();
    // True once BeginClosing (or destruction) has begun.
    bool IsClosing() const { return m_bClosing; }

    // Merge completion (merge thread): stamps each merged target with the
    // server's time and queues it, in target order; emits the step signal with
    // MSG_STEP_DOWNLOAD and the merged map; then BeginInstall.
    void OnMergeDone(const MergeMap& merged, const std::set<std::wstring>& failed);

    // Runner progress: emits a kind 2 record with the text and percent.
    void OnRunnerProgress(const std::wstring& text, const double& percent);

    // Installer files of the queued runners, in queue order (for tests and
    // diagnostics).
    std::vector<std::wstring> GetQueuedFiles();

    // Name of the progress file the setup package writes, in the run's
    // private folder (platform::GetRunFolder).
    static constexpr const wchar_t* kProgressFileName = L"progress.txt";

private:
    void SettingsThread();
    void InstallLoop();

    std::thread m_thSettings;        // SettingsThread; joined by FetchSettings and the destructor
    std::string m_strSettingsUrl;    // written before the settings thread starts
    SettingsCallback m_fnSettings;   // same
    std::thread m_thInstall;         // InstallLoop
    std::mutex m_mtxInstallStart;    // guards m_thInstall creation against destruction
    bool m_bInstallStarted = false;  // under m_mtxInstallStart
    std::atomic<bool> m_bClosing{false};

    std::mutex m_mtxQueue;
    std::deque<std::unique_ptr<IOLInteract>> m_queInstall;  // under m_mtxQueue

    std::mutex m_mtxInstallInfo;
    _tagDownloadInfo m_installInfo;  // the kind 2 record, under m_mtxInstallInfo

    std::atomic<bool> m_bMergeFailed{false};
    std::mutex m_mtxMerge;
    std::condition_variable m_cvMerge;
    bool m_bMergeDone = false;  // under m_mtxMerge
};
