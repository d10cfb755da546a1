// CDownloadManager: the download side of the message hub: the segment list,
// start-all/stop-all threads, the 500 ms progress ticker, the three signals
// and the single hand-over of finished part files to the merge worker.
#pragma once

#include <atomic>
#include <boost/signals2.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
// Threads: AddSegment, StartAll, StopAll and StopTicker come from the window
// thread; the ticker, start-all and stop-all threads are members; the segment
// handlers run on the segments' worker threads; the merge completion runs on
// the merge thread. Signals are emitted on those threads; slots run there.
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

    CDownloadManager() = default;
    virtual ~CDownloadManager();
    CDownloadManager(const CDownloadManager&) = delete;
    CDownloadManager& operator=(const CDownloadManager&) = delete;

    // Installs the segment's handlers (bound to this object) and appends it.
    // The list is complete before the first segment starts.
    void AddSegment(const std::shared_ptr<CDownloadFile>& segment);
    // Start (or Stop) every segment in list order on the start-all (stop-all)
    // thread, holding the list lock; returns at once. A previous start-all
    // (stop-all) thread is joined first. Calls take effect in call order: a
    // new start-all thread first waits for the stop-all thread before it, and
    // the other way round (it takes that thread over, so joining the newest
    // thread waits for both).
    void StartAll();
    void StopAll();
    // Wait for the start-all (stop-all) thread, if any.
    void WaitStartAll();
    void WaitStopAll();
    // Stops every segment on the calling thread, under the list lock, and
    // returns when all their workers have ended.
    void StopAllNow();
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

    // The segments in plan order; the list does not change during a run.
    const std::vector<std::shared_ptr<CDownloadFile>>& GetSegments() const { return m_vecSegments; }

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
    void TickerLoop();
    // Sets the quit flag and wakes the ticker, so that joining it is quick.
    void SignalQuit();
    void OnSegmentProgress(const _tagDownloadInfo& info);
    void OnSegmentFinished(const std::wstring& targetPath);
    void OnSegmentError(const int& code);
    // StartAll and StopAll: a new thread, kept in thOwn, joins the thread of the
    // other call (taken out of thOther) and then applies pAction to every segment.
    void RunOnAllSegments(std::thread& thOwn, std::thread& thOther, bool (CDownloadFile::*pAction)());

    std::thread m_thTicker;
    std::thread m_thStopAll;
    std::thread m_thStartAll;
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
};
