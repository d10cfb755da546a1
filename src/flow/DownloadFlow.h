// CDownloadFlow: the download window's decisions without the window: the
// remote settings, the download plan, starting and stopping the transfer, the
// hub's slots and what the window thread does with each hand-over.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/DownloadFile.h"
#include "download/DownloadInfo.h"
#include "download/DownloadManager.h"
#include "download/MsgStep.h"
#include "install/MsgManager.h"

class CInstallPublic;

// What the flow hands to the window thread. Called on hub threads (settings,
// ticker, segment workers, merge, installation); an implementation only posts
// and returns at once (the window's thread does the rest). It must not call
// back into the flow or the hub.
class IDownloadFlowSink {
public:
    virtual ~IDownloadFlowSink() = default;
    // WM_DOWNLOAD_INFO: an owned copy of a progress record.
    virtual void PostDownloadInfo(std::unique_ptr<_tagDownloadInfo> info) = 0;
    // WM_STEP_RESULT: the step of the hub's step signal.
    virtual void PostStepResult(int step) = 0;
    // WM_STEP_ERROR: the step of the hub's code signal, 0 for failed settings.
    virtual void PostStepError(int step) = 0;
    // The settings were accepted and the transfer (or, allPresent, the
    // installation of files already complete) has begun.
    virtual void PostTransferBegun(bool allPresent) = 0;
};

// What the window thread does with a WM_STEP_RESULT.
enum class E_STEP_ACTION { None, StopSegmentsAndResetRow, ShowFinishedPage, ShowErrorPage, ShowPleaseWait };

// Ownership: owned by the download window; the hub, the install context and
// the sink are borrowed and must outlive the flow, except that the hub may be
// destroyed first (the flow is then not used again). The flow owns its segment
// list together with the hub (shared pointers).
//
// Threads: construction, SetRemoteSettingsUrl, FetchRemoteSettings,
// RetryDownload, StopSegments, StopTransfers, AbandonTransfers, CanClose and
// the static decisions run on the window thread. OnRemoteSettings, ResetPlan
// and BeginTransfer run on the hub's settings thread (tests call them from
// their own). The three slots run on hub threads and only copy and post to
// the sink. The segment list, the remote and accepted settings URLs and the
// fetch flag are under m_mtxPlan; the lock is never held across a hub call, a
// segment's Start/Stop or a post.
//
// Slots: BeginTransfer connects slots bound to this object; they may be called
// until the hub is destroyed, so the flow outlives the hub (in the installer
// the window lives to process exit; tests destroy the hub first).
class CDownloadFlow {
public:
    CDownloadFlow(CMsgManager& hub, CInstallPublic& context, IDownloadFlowSink& sink);
    virtual ~CDownloadFlow() = default;
    CDownloadFlow(const CDownloadFlow&) = delete;
    CDownloadFlow& operator=(const CDownloadFlow&) = delete;

    // Processor architecture values 9 (AMD64) and 6 (IA64) count as x64;
    // every other value (x86 0, ARM64 12, unknown) as x86.
    static bool IsX64Architecture(uint16_t processorArchitecture);
    // The machine's native architecture (platform::GetNativeSystemInfo).
    static bool IsX64System();
    // TARNWICK_CDN_BASE + "/app_config/qorvex/qorvex_setup_free_x64.ini" (x64)
    // or "..._x86.ini".
    static std::wstring GetRemoteSettingsUrl(bool bX64);
    // The same path on another CDN base (scheme, host and port).
    static std::wstring GetRemoteSettingsUrl(bool bX64, const std::wstring& cdnBase);

    // The URL FetchRemoteSettings asks for; by default
    // GetRemoteSettingsUrl(IsX64System()). Tests point it at their own server.
    void SetRemoteSettingsUrl(const std::wstring& url);

    // Window thread. Hands the settings URL to the hub's settings thread, with
    // OnRemoteSettings as its callback, and returns at once. Does nothing while
    // an earlier fetch has not yet reached its callback, or once settings were
    // accepted (the transfer has begun): the hub would join that fetch on this
    // thread and the plan would be made twice. After a failed result (step
    // error 0) a new fetch is allowed: the earlier settings thread ran its
    // callback to the end before the window saw the failure, so the hub's join
    // of it returns at once. The hub's stop-all thread (the offline page's) is
    // joined first, so that it has finished walking the hub's segment list
    // before the new plan appends to it; while no settings were accepted that
    // list is empty and the join returns at once too.
    void FetchRemoteSettings();

    // Settings thread: the hub's result, link -> probed size (0: failed probe),
    // in map order. An empty map, a failed probe, two links of one file name
    // or a link whose file cannot be planned (unsafe name): nothing stays
    // planned or queued and step error 0 is posted; false. Otherwise each file
    // already complete in the installer's setup-files folder (size and server
    // time) is queued for installation, the others are planned;
    // PostTransferBegun, then the transfer begins; true. A result arriving
    // after settings were accepted is ignored (false, no post). Virtual so
    // that a test can watch the results FetchRemoteSettings gets.
    virtual bool OnRemoteSettings(const CMsgManager::LinkMap& links);

    // Settings thread: forgets the accepted settings (URL and size), releases the planned
    // segments (none was started), empties the install queue and the
    // download totals (bytes and count).
    void ResetPlan();

    // Settings thread. allPresent: the session begins (state 1, ticker) and the
    // installation right after (state 2). Otherwise every planned segment is
    // added to the hub, the session begins (the window's slots connected),
    // then the hub's bounded start takes every segment, in plan order, so
    // that whatever a segment reports reaches the window.
    void BeginTransfer(bool bAllPresent);

    // The hub's slots (hub threads): an owned copy of the record to
    // PostDownloadInfo; the step to PostStepResult; the step to PostStepError.
    void OnDownloadInfo(const _tagDownloadInfo& info);
    void OnStepResult(const CDownloadManager::MergeMap& targets, const E_MSG_STEP& step);
    void OnStepError(const int& code, const E_MSG_STEP& step);

    // Window thread: what a WM_STEP_RESULT with this step asks for.
    static E_STEP_ACTION DecideStep(int step);

    // Window thread, "Restartdownload". True: settings were accepted and the
    // hub's start-all resumes every unfinished segment from its part file (the
    // window restarts its slides); a file whose segment cannot resume (its
    // part file vanished, or an answer no longer belonged to the probed file)
    // is first probed and planned afresh on the start-all thread (ReplanFile).
    // False: nothing was done; the settings must be fetched again (the window
    // arms its 500 ms timer, then FetchRemoteSettings).
    bool RetryDownload();

    // Start-all thread (tests call it from their own): probes the file again
    // and plans it with the probed size and time; on success the new
    // segments replace oldSegments in this flow's list (same place in plan
    // order), the download totals count the new size instead of the old,
    // and the new segments are returned. Empty, with nothing changed, when
    // the probe fails or the file cannot be planned.
    std::vector<std::shared_ptr<CDownloadFile>> ReplanFile(
        const std::string& url, const std::wstring& targetPath,
        const std::vector<std::shared_ptr<CDownloadFile>>& oldSegments);

    // Window thread: the hub stops every segment (StopAllNow): none starts
    // any more, every stop is requested, then every worker joined; see
    // AbandonTransfers for why each ends.
    void StopSegments();
    // Window thread, the close button and "StartNow": the hub's ticker and
    // every segment stop.
    void StopTransfers();
    // Window thread, a close the user confirmed while downloading, merging or
    // installing: the hub starts nothing new (BeginClosing), the ticker and
    // every segment stop, and while the download was still running its part
    // files are deleted (the user abandoned it); a merge or installation
    // already running is left to the hub. Waits only inside StopTicker and
    // the hub's stop:
    //  - StopTicker joins the ticker thread, which wakes at once on its quit
    //    flag; an aggregation in progress ends with a post, which never blocks;
    //  - the stop joins the segments' workers after requesting every stop: a
    //    receiving transfer ends at its next block, a silent one at its next
    //    progress callback (about a second), and the handlers the worker may
    //    be running (the merge hand-over, a code signal) only start the merge
    //    thread and post.
    void AbandonTransfers();

    // Window thread, WM_CLOSE: the hub is done (5) or idle (3), or the window
    // shows the page with value 3 (context's download page).
    bool CanClose(int downloadPage) const;

    // Any thread: settings were accepted (the accepted URL is not empty).
    bool SettingsAccepted() const;
    // Any thread: the probed size of the last link handled with the accepted
    // settings, 0 when none were accepted.
    uint32_t GetAcceptedFileSize() const;
    // Any thread: a copy of the planned segments, in plan order.
    std::vector<std::shared_ptr<CDownloadFile>> GetSegments() const;

private:
    // PlanSegments of one file with the install context's processor count.
    std::vector<std::shared_ptr<CDownloadFile>> PlanFile(const std::string& url, const std::wstring& targetPath,
                                                         uint32_t size, int64_t serverTime) const;
    // ResetPlan, then step error 0 for the window.
    bool RefuseSettings();
    // True when two links name the same file (compared without regard to case).
    static bool HasSharedFileName(const CMsgManager::LinkMap& links);

    CMsgManager& m_hub;
    CInstallPublic& m_context;
    IDownloadFlowSink& m_sink;

    mutable std::mutex m_mtxPlan;
    std::wstring m_strRemoteUrl;    // under m_mtxPlan
    std::wstring m_strAcceptedUrl;  // under m_mtxPlan; empty: no settings accepted
    uint32_t m_nFileSize = 0;       // under m_mtxPlan
    bool m_bFetching = false;       // under m_mtxPlan: a fetch has not reached its callback yet
    std::vector<std::shared_ptr<CDownloadFile>> m_vecSegments;  // under m_mtxPlan, plan order
};
