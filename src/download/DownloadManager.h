// CDownloadManager: the download side of the message hub: the segment list,
// the bounded start of segment transfers, start-all/stop-all threads, the
// 500 ms progress ticker, the three signals and the single hand-over of
// finished part files to the merge worker.
#pragma once

#include <atomic>
#include <boost/signals2.hpp>
#include <chrono>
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

#include "download/DownloadFile.h"
#include "download/DownloadInfo.h"
#include "download/MsgStep.h"

// CMsgManager (install side) derives from this class publicly and adds the
// settings fetch, the install queue and BeginSession; tarnwick-fetch drives
// it alone. Both use the functions below only: the state, the flags, the
// segment list and the signals are this class's own data.
//
// Threads: AddSegment, StartSegments, StartAll, StopAll, StopAllNow and
// StopTicker come from the window thread (AddSegment and StartSegments also
// from the settings thread); the ticker, dispatch, start-all and stop-all
// threads are members; the segment handlers run on the segments' worker
// threads; the merge completion runs on the merge thread. Signals are emitted
// on those threads; slots run there.
//
// Bounded transfers: at most GetTransferBound() segments run at once (by
// default MaxParallelTransfers of the processor count). StartSegments and
// StartAll queue every unfinished segment that is not running, in plan order;
// the dispatch thread starts queued segments while fewer than the bound run,
// and starts the next whenever a running one finishes, gives up or fails to
// start, so that a worker thread exists only for a running segment (the
// dispatch thread also joins the workers that ended). A queued segment counts
// as not yet started: no speed in the progress. StopAll and StopAllNow empty
// the queue first, then request every segment's stop, then join them all: a
// stop takes about a second whatever the number of segments.
//
// States (GetState): 3 idle -> 1 downloading (BeginDownloading) -> 4 merging
// (last segment finished) -> 2 installing -> 5 done (the install side's two
// transitions, EnterInstalling and EnterDone).
//
// Merge hand-over: when the last segment finishes, OnSegmentFinished (once per
// object) sets state 4, emits the final 100 % record, sets the quit flag, emits
// the step signal (empty map, MSG_STEP_MERGE) and starts Singleton<CFStream>
// with the part files and each target's planned size (sum of its segments).
// The completion set with SetMergeCompletion then receives, on the merge
// thread:
//   merged - target path -> last part path, only for targets merged whole
//            and of their planned size: these may be stamped and installed;
//   failed - every other target: merge stopped part-way, wrong size, failed
//            rename. Such a target is deleted and must not be installed.
//
// Destruction: a derived destructor first ends its own threads (StopTicker,
// WaitStopAll, WaitStartAll as it needs). This destructor then joins whatever
// is left and stops every segment (joining its worker) before the list is
// released.
class CDownloadManager {
public:
    using MergeMap = std::map<std::wstring, std::wstring>;
    using MergeCompletion = std::function<void(const MergeMap& merged, const std::set<std::wstring>& failed)>;
    using ProgressSignal = boost::signals2::signal<void(const _tagDownloadInfo&)>;
    using StepSignal = boost::signals2::signal<void(const MergeMap&, const E_MSG_STEP&)>;
    using CodeSignal = boost::signals2::signal<void(const int&, const E_MSG_STEP&)>;

    // Hub states used by this side; the others belong to the install side.
    enum : int32_t {
        STATE_DOWNLOADING = 1,
        STATE_INSTALLING = 2,
        STATE_IDLE = 3,
        STATE_MERGING = 4,
        STATE_DONE = 5
    };

    static constexpr int kTickMs = 500;

    // Plans one file afresh for StartAll, on the start-all thread: given the
    // file's URL, target and old segments (stopped, part files deleted), it
    // probes the file and returns its new segments in plan order (handlers
    // not yet set), or none when the file could not be probed or planned.
    using Replanner = std::function<std::vector<std::shared_ptr<CDownloadFile>>(
        const std::string& url, const std::wstring& targetPath,
        const std::vector<std::shared_ptr<CDownloadFile>>& oldSegments)>;

    CDownloadManager();
    virtual ~CDownloadManager();
    CDownloadManager(const CDownloadManager&) = delete;
    CDownloadManager& operator=(const CDownloadManager&) = delete;

    // Installs the segment's handlers (bound to this object) and appends it.
    // The list is complete before the first segment starts.
    void AddSegment(const std::shared_ptr<CDownloadFile>& segment);
    // Queues every unfinished segment that neither runs nor waits, in list
    // order, for the dispatch thread; returns at once.
    void StartSegments();
    // StartSegments (or the stop of StopAllNow) on the start-all (stop-all)
    // thread, holding the list lock; returns at once. A previous start-all
    // (stop-all) thread is joined first. Calls take effect in call order: a
    // new start-all thread first waits for the stop-all thread before it, and
    // the other way round (it takes that thread over, so joining the newest
    // thread waits for both).
    //
    // With a replanner, the start-all thread first plans afresh every file
    // with a segment that NeedsReplan: it stops that file's segments, deletes
    // their part files, calls the replanner (which probes and plans, seconds
    // at most) and puts the new segments in place of the old ones. When a
    // replanner gives no segments, the code signal carries CURLE_FAILED_INIT
    // with MSG_STEP_DOWNLOAD and nothing starts.
    void StartAll(Replanner replanner = nullptr);
    void StopAll();
    // Wait for the start-all (stop-all) thread, if any.
    void WaitStartAll();
    void WaitStopAll();
    // On the calling thread, under the list lock: empties the queue, requests
    // every segment's stop, then joins them all.
    void StopAllNow();

    // The most segment transfers that run at once; tests and tools may change
    // it before the first start.
    void SetTransferBound(uint32_t bound);
    uint32_t GetTransferBound();
    // Segments running (started and not yet ended) and queued, now.
    size_t RunningSegments();
    size_t WaitingSegments();
    // Enters state 1 from idle (a download that already reached its merge
    // keeps its state) and starts the ticker, once per object.
    void BeginDownloading();
    // Ends the ticker (quit flag, never cleared again) and joins it.
    void StopTicker();
    int32_t GetState() const { return m_nState.load(); }

    // The merge worker's completion; set before the segments start.
    void SetMergeCompletion(MergeCompletion completion);
    bool IsMergeStarted();

    // The window's (or a tool's) slots for the three signals.
    boost::signals2::connection ConnectProgress(const ProgressSignal::slot_type& slot);
    boost::signals2::connection ConnectStep(const StepSignal::slot_type& slot);
    boost::signals2::connection ConnectCode(const CodeSignal::slot_type& slot);

    // A copy of the segments in plan order. Only a re-plan (StartAll)
    // changes the list during a run.
    std::vector<std::shared_ptr<CDownloadFile>> GetSegments() const;

    // Ticker work, public for tests: one aggregation emitted on the progress
    // signal, and the final 100 % record.
    void AggregateProgress();
    void EmitFinalProgress();

    // The record's texts: "%.2f%s/s" of the scaled speed, and "%02d:%02d:%02d"
    // of the remaining time split into hours, minutes and seconds.
    static std::string SpeedText(double bytesPerSecond);
    static std::string RemainingText(double seconds);

protected:
    // The install side's transitions: installing (2) once the merge is done,
    // done (5) after the last runner (which also ends the ticker).
    void EnterInstalling();
    void EnterDone();
    // The install side's emissions on the shared signals.
    void EmitProgress(const _tagDownloadInfo& info);
    void EmitStep(const MergeMap& merged, E_MSG_STEP step);

private:
    // Where a segment stands in the bounded start.
    enum E_SLOT { SLOT_IDLE, SLOT_WAITING, SLOT_RUNNING };

    void TickerLoop();
    // Sets the quit flag and wakes the ticker, so that joining it is quick.
    void SignalQuit();
    void OnSegmentProgress(const _tagDownloadInfo& info);
    void OnSegmentFinished(CDownloadFile* segment);
    void OnSegmentError(CDownloadFile* segment, const int& code);
    // A new thread, kept in thOwn, joins the thread of the other call (taken
    // out of thOther) and then runs action. False when the thread could not
    // be created: the other thread has then been joined and action not run.
    bool RunAfter(std::thread& thOwn, std::thread& thOther, std::function<void()> action);
    // Start-all thread: the re-plan of StartAll; false when a file could not
    // be planned again (the code signal has carried it).
    bool ReplanFiles(const Replanner& replanner);
    // Dispatch thread: starts queued segments while the bound allows.
    void StartQueued();
    void EmitDownloadCode(int code);
    // Request every stop, then join every worker; list lock held.
    void StopEverySegment();
    // A running segment's slot is free again (finished, gave up, stopped or
    // failed to start); its worker is joined by the dispatch thread.
    void ReleaseSlot(CDownloadFile* segment);
    // Creates the dispatch thread on first use; false when it cannot be.
    bool EnsureDispatcher();
    void DispatchLoop();
    void StopDispatcher();

    std::thread m_thTicker;
    std::thread m_thStopAll;
    std::thread m_thStartAll;
    std::thread m_thDispatch;          // DispatchLoop; joined by the destructor
    std::atomic<bool> m_bQuit{false};  // set through SignalQuit to wake the ticker
    std::mutex m_mtxList;
    ProgressSignal m_sigProgress;
    StepSignal m_sigStep;
    CodeSignal m_sigCode;
    std::chrono::system_clock::time_point m_tpLastTick;  // ticker thread once started
    std::vector<std::shared_ptr<CDownloadFile>> m_vecSegments;
    std::atomic<int32_t> m_nState{STATE_IDLE};
    std::mutex m_mtxCompletion;
    // Held by the ticker from its state check to the end of its emission, and
    // while the state turns to merging with the final record: no download
    // record can follow the final 100 % one.
    std::mutex m_mtxDownloadRecord;
    bool m_bMergeStarted = false;  // under m_mtxCompletion
    std::atomic<bool> m_bTickerStarted{false};
    MergeCompletion m_fnMergeCompletion;
    std::mutex m_mtxTick;  // with m_cvTick: the ticker's interruptible 500 ms sleep
    std::condition_variable m_cvTick;

    // The segment list's own lock: held only to read or change the list,
    // never across a segment's Start, Stop or Join.
    mutable std::mutex m_mtxSegments;
    // Held by the dispatch thread from taking a queued segment to the end of
    // its Start, and by a stop while it empties the queue: a segment is never
    // started after the stop that should have stopped it.
    std::mutex m_mtxStart;
    // The bounded start (with m_cvSlots): held briefly, by handlers too.
    std::mutex m_mtxSlots;
    std::condition_variable m_cvSlots;
    std::map<const CDownloadFile*, E_SLOT> m_mapSlots;  // under m_mtxSlots; absent: idle
    std::map<const CDownloadFile*, std::shared_ptr<CDownloadFile>> m_mapRunning;  // under m_mtxSlots
    std::deque<std::shared_ptr<CDownloadFile>> m_dqWaiting;  // under m_mtxSlots, plan order
    std::vector<std::shared_ptr<CDownloadFile>> m_vecEnded;  // under m_mtxSlots: workers to join
    uint32_t m_nBound = 0;                                   // under m_mtxSlots
    bool m_bHalted = false;           // under m_mtxSlots: a stop emptied the queue; nothing starts
    bool m_bDispatchQuit = false;     // under m_mtxSlots
    bool m_bDispatchStarted = false;  // under m_mtxSlots
};
