// CDownloadManager: segment list, bounded start of segment transfers,
// start-all/stop-all, the progress ticker and the hand-over of finished part
// files to the merge worker.
#include "download/DownloadManager.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadPlan.h"
#include "download/FStream.h"
#include "core/FileUtils.h"
#include "platform/SystemInfo.h"

namespace {

std::string FormatRemaining(int hours, int minutes, int seconds)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

std::string FormatSpeed(double value, const std::string& unit)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f%s/s", value, unit.c_str());
    return text;
}

}  // namespace

CDownloadManager::CDownloadManager() : m_nBound(MaxParallelTransfers(platform::GetProcessorCount())) {}

CDownloadManager::~CDownloadManager()
{
    StopTicker();
    WaitStopAll();
    WaitStartAll();
    // No worker may outlive the handlers bound to this object; the stop also
    // keeps the dispatch thread from starting another.
    StopAllNow();
    StopDispatcher();
}

void CDownloadManager::AddSegment(const std::shared_ptr<CDownloadFile>& segment)
{
    CDownloadFile* const key = segment.get();
    segment->SetHandlers([this](const _tagDownloadInfo& info) { OnSegmentProgress(info); },
                         [this, key](const std::wstring&) { OnSegmentFinished(key); },
                         [this, key](const int& code) { OnSegmentError(key, code); });
    std::lock_guard<std::mutex> lock(m_mtxSegments);
    m_vecSegments.push_back(segment);
}

std::vector<std::shared_ptr<CDownloadFile>> CDownloadManager::GetSegments() const
{
    std::lock_guard<std::mutex> lock(m_mtxSegments);
    return m_vecSegments;
}

void CDownloadManager::SetTransferBound(uint32_t bound)
{
    {
        std::lock_guard<std::mutex> lock(m_mtxSlots);
        m_nBound = bound > 0 ? bound : 1;
    }
    m_cvSlots.notify_all();
}

uint32_t CDownloadManager::GetTransferBound()
{
    std::lock_guard<std::mutex> lock(m_mtxSlots);
    return m_nBound;
}

size_t CDownloadManager::RunningSegments()
{
    std::lock_guard<std::mutex> lock(m_mtxSlots);
    return m_mapRunning.size();
}

size_t CDownloadManager::WaitingSegments()
{
    std::lock_guard<std::mutex> lock(m_mtxSlots);
    return m_dqWaiting.size();
}

void CDownloadManager::StartSegments()
{
    const std::vector<std::shared_ptr<CDownloadFile>> segments = GetSegments();
    {
        std::lock_guard<std::mutex> lock(m_mtxSlots);
        m_bHalted = false;
        for (const auto& segment : segments) {
            E_SLOT& slot = m_mapSlots[segment.get()];
            if (slot != SLOT_IDLE || segment->IsFinished()) {
                continue;
            }
            slot = SLOT_WAITING;
            m_dqWaiting.push_back(segment);
        }
    }
    if (EnsureDispatcher()) {
        m_cvSlots.notify_all();
        return;
    }
    // Nothing can start them: the queue goes, and the window hears of it as
    // of a segment that failed to start.
    {
        std::lock_guard<std::mutex> lock(m_mtxSlots);
        for (const auto& segment : m_dqWaiting) {
            m_mapSlots[segment.get()] = SLOT_IDLE;
        }
        m_dqWaiting.clear();
    }
    EmitDownloadCode(CDownloadFile::kErrorNoWorker);
}

bool CDownloadManager::EnsureDispatcher()
{
    std::lock_guard<std::mutex> lock(m_mtxSlots);
    if (m_bDispatchStarted) {
        return true;
    }
    try {
        m_thDispatch = std::thread(&CDownloadManager::DispatchLoop, this);
    } catch (const std::system_error&) {
        return false;
    }
    m_bDispatchStarted = true;
    return true;
}

void CDownloadManager::StopDispatcher()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxSlots);
        m_bDispatchQuit = true;
    }
    m_cvSlots.notify_all();
    // The dispatch thread wakes on the quit flag; a Start or a join of an
    // ended worker it may be in the middle of returns at once.
    if (m_thDispatch.joinable()) {
        m_thDispatch.join();
    }
}

void CDownloadManager::DispatchLoop()
{
    std::unique_lock<std::mutex> lock(m_mtxSlots);
    for (;;) {
        m_cvSlots.wait(lock, [this] {
            return m_bDispatchQuit || !m_vecEnded.empty() ||
                   (!m_bHalted && m_mapRunning.size() < m_nBound && !m_dqWaiting.empty());
        });
        if (m_bDispatchQuit) {
            return;
        }
        lock.unlock();
        StartQueued();
        lock.lock();
    }
}

void CDownloadManager::StartQueued()
{
    std::lock_guard<std::mutex> start(m_mtxStart);
    for (;;) {
        std::vector<std::shared_ptr<CDownloadFile>> ended;
        std::shared_ptr<CDownloadFile> next;
        {
            std::lock_guard<std::mutex> lock(m_mtxSlots);
            ended.swap(m_vecEnded);
        }
        // The workers that freed their slots are gone before another starts:
        // no more worker threads than the bound exist at any time. Each of
        // them has reported its end (or was stopped and joined already), so
        // the join returns at once.
        for (const auto& segment : ended) {
            segment->Join();
        }
        {
            std::lock_guard<std::mutex> lock(m_mtxSlots);
            if (!m_vecEnded.empty()) {
                continue;
            }
            if (m_bHalted || m_bDispatchQuit || m_mapRunning.size() >= m_nBound || m_dqWaiting.empty()) {
                return;
            }
            next = m_dqWaiting.front();
            m_dqWaiting.pop_front();
            m_mapSlots[next.get()] = SLOT_RUNNING;
            m_mapRunning[next.get()] = next;
        }
        // False: finished meanwhile, or no worker could be created (its error
        // handler has reported that and freed the slot already).
        if (!next->Start()) {
            ReleaseSlot(next.get());
        }
    }
}

void CDownloadManager::ReleaseSlot(CDownloadFile* segment)
{
    {
        std::lock_guard<std::mutex> lock(m_mtxSlots);
        const auto running = m_mapRunning.find(segment);
        if (running == m_mapRunning.end()) {
            return;
        }
        m_vecEnded.push_back(running->second);
        m_mapRunning.erase(running);
        m_mapSlots[segment] = SLOT_IDLE;
    }
    m_cvSlots.notify_all();
}

bool CDownloadManager::RunAfter(std::thread& thOwn, std::thread& thOther, std::function<void()> action)
{
    // Shared, so that a thread that cannot be created leaves it here to join.
    auto previous = std::make_shared<std::thread>(std::move(thOther));
    try {
        thOwn = std::thread([previous, action]() {
            // The other call's thread ends on its own: a stop within about a
            // second, a start within its probes' time limits.
            if (previous->joinable()) {
                previous->join();
            }
            action();
        });
        return true;
    } catch (const std::system_error&) {
        if (previous->joinable()) {
            previous->join();
        }
        return false;
    }
}

void CDownloadManager::StartAll(Replanner replanner)
{
    WaitStartAll();
    // A stop-all still running must finish first: otherwise the two threads
    // race and a quick retry could be undone by the stop.
    const bool started = RunAfter(m_thStartAll, m_thStopAll, [this, replanner]() {
        if (replanner && !ReplanFiles(replanner)) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mtxList);
        StartSegments();
    });
    if (!started) {
        EmitDownloadCode(CDownloadFile::kErrorNoWorker);
    }
}

void CDownloadManager::StopAll()
{
    WaitStopAll();
    // Likewise a start-all still running goes first, so calls act in order.
    const bool started = RunAfter(m_thStopAll, m_thStartAll, [this]() {
        std::lock_guard<std::mutex> lock(m_mtxList);
        StopEverySegment();
    });
    if (!started) {
        StopAllNow();  // a stop takes about a second: the caller may wait for it
    }
}

void CDownloadManager::StopAllNow()
{
    std::lock_guard<std::mutex> lock(m_mtxList);
    StopEverySegment();
}

void CDownloadManager::StopEverySegment()
{
    {
        std::lock_guard<std::mutex> start(m_mtxStart);
        std::lock_guard<std::mutex> lock(m_mtxSlots);
        m_bHalted = true;
        for (const auto& segment : m_dqWaiting) {
            m_mapSlots[segment.get()] = SLOT_IDLE;
        }
        m_dqWaiting.clear();
    }
    const std::vector<std::shared_ptr<CDownloadFile>> segments = GetSegments();
    for (const auto& segment : segments) {
        segment->RequestStop();
    }
    // Every stop was requested before the first join, so the workers end
    // together: each at its next block, a silent one at its next progress
    // callback (about a second).
    for (const auto& segment : segments) {
        segment->Join();
    }
    for (const auto& segment : segments) {
        ReleaseSlot(segment.get());
    }
}

bool CDownloadManager::ReplanFiles(const Replanner& replanner)
{
    std::vector<std::wstring> targets;
    for (const auto& segment : GetSegments()) {
        if (segment->NeedsReplan() &&
            std::find(targets.begin(), targets.end(), segment->GetTargetPath()) == targets.end()) {
            targets.push_back(segment->GetTargetPath());
        }
    }
    for (const auto& target : targets) {
        std::vector<std::shared_ptr<CDownloadFile>> old;
        for (const auto& segment : GetSegments()) {
            if (segment->GetTargetPath() == target) {
                old.push_back(segment);
            }
        }
        // Stopped already when the offline page came; a segment of this file
        // still running (or queued) is stopped here, before its part goes.
        {
            std::lock_guard<std::mutex> lock(m_mtxSlots);
            for (const auto& segment : old) {
                m_dqWaiting.erase(std::remove(m_dqWaiting.begin(), m_dqWaiting.end(), segment),
                                  m_dqWaiting.end());
                if (m_mapSlots[segment.get()] == SLOT_WAITING) {
                    m_mapSlots[segment.get()] = SLOT_IDLE;
                }
            }
        }
        for (const auto& segment : old) {
            segment->RequestStop();
        }
        for (const auto& segment : old) {
            segment->Join();  // stop requested: ends within about a second
            ReleaseSlot(segment.get());
            RemoveFile(segment->GetPartPath());
        }
        const std::vector<std::shared_ptr<CDownloadFile>> fresh =
            replanner(old.front()->GetUrl(), target, old);
        if (fresh.empty()) {
            EmitDownloadCode(CURLE_FAILED_INIT);
            return false;
        }
        std::lock_guard<std::mutex> list(m_mtxList);
        for (const auto& segment : fresh) {
            CDownloadFile* const key = segment.get();
            segment->SetHandlers([this](const _tagDownloadInfo& info) { OnSegmentProgress(info); },
                                 [this, key](const std::wstring&) { OnSegmentFinished(key); },
                                 [this, key](const int& code) { OnSegmentError(key, code); });
        }
        {
            std::lock_guard<std::mutex> lock(m_mtxSegments);
            auto place = std::find(m_vecSegments.begin(), m_vecSegments.end(), old.front());
            const std::ptrdiff_t at = place - m_vecSegments.begin();
            m_vecSegments.erase(std::remove_if(m_vecSegments.begin(), m_vecSegments.end(),
                                               [&](const std::shared_ptr<CDownloadFile>& segment) {
                                                   return segment->GetTargetPath() == target;
                                               }),
                                m_vecSegments.end());
            m_vecSegments.insert(
                m_vecSegments.begin() + std::min(at, static_cast<std::ptrdiff_t>(m_vecSegments.size())),
                fresh.begin(), fresh.end());
        }
        std::lock_guard<std::mutex> lock(m_mtxSlots);
        for (const auto& segment : old) {
            m_mapSlots.erase(segment.get());
        }
    }
    return true;
}

void CDownloadManager::EmitDownloadCode(int code)
{
    const E_MSG_STEP step = MSG_STEP_DOWNLOAD;
    m_sigCode(code, step);
}

void CDownloadManager::StopTicker()
{
    SignalQuit();
    // The ticker wakes as soon as the quit flag is signalled.
    if (m_thTicker.joinable()) {
        m_thTicker.join();
    }
}

bool CDownloadManager::IsMergeStarted()
{
    std::lock_guard<std::mutex> lock(m_mtxCompletion);
    return m_bMergeStarted;
}

void CDownloadManager::SetMergeCompletion(MergeCompletion completion)
{
    m_fnMergeCompletion = std::move(completion);
}

void CDownloadManager::BeginDownloading()
{
    int32_t idle = STATE_IDLE;
    m_nState.compare_exchange_strong(idle, STATE_DOWNLOADING);
    if (m_bTickerStarted.exchange(true)) {
        return;
    }
    m_tpLastTick = std::chrono::system_clock::now();
    m_thTicker = std::thread(&CDownloadManager::TickerLoop, this);
}

void CDownloadManager::EnterInstalling() { m_nState = STATE_INSTALLING; }

void CDownloadManager::EnterDone()
{
    m_nState = STATE_DONE;
    SignalQuit();
}

boost::signals2::connection CDownloadManager::ConnectProgress(const ProgressSignal::slot_type& slot)
{
    return m_sigProgress.connect(slot);
}

boost::signals2::connection CDownloadManager::ConnectStep(const StepSignal::slot_type& slot)
{
    return m_sigStep.connect(slot);
}

boost::signals2::connection CDownloadManager::ConnectCode(const CodeSignal::slot_type& slot)
{
    return m_sigCode.connect(slot);
}

void CDownloadManager::EmitProgress(const _tagDownloadInfo& info) { m_sigProgress(info); }

void CDownloadManager::EmitStep(const MergeMap& merged, E_MSG_STEP step) { m_sigStep(merged, step); }

void CDownloadManager::SignalQuit()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxTick);
        m_bQuit = true;
    }
    m_cvTick.notify_all();
}

void CDownloadManager::WaitStopAll()
{
    // Each Stop ends a receiving transfer at its next block.
    if (m_thStopAll.joinable()) {
        m_thStopAll.join();
    }
}

void CDownloadManager::WaitStartAll()
{
    // Start never waits for a transfer; only for a worker that is ending.
    if (m_thStartAll.joinable()) {
        m_thStartAll.join();
    }
}

void CDownloadManager::TickerLoop()
{
    while (!m_bQuit) {
        const auto now = std::chrono::system_clock::now();
        // Compared at full precision: a sleep here overshoots by far less than
        // a millisecond, and whole milliseconds would read exactly 500 and
        // double the period.
        if (now - m_tpLastTick <= std::chrono::milliseconds(kTickMs)) {
            std::unique_lock<std::mutex> lock(m_mtxTick);
            m_cvTick.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return m_bQuit.load(); });
        } else {
            {
                std::lock_guard<std::mutex> record(m_mtxDownloadRecord);
                if (m_nState == STATE_DOWNLOADING) {
                    AggregateProgress();
                }
            }
            m_tpLastTick = now;
        }
    }
}

void CDownloadManager::AggregateProgress()
{
    double sumPercent = 0.0;
    double sumSpeed = 0.0;
    uint32_t sumBytes = 0;
    const uint32_t total = GetTotalBytes();
    const double weight = static_cast<double>(GetFileWeight());
    std::set<const CDownloadFile*> waiting;
    {
        std::lock_guard<std::mutex> lock(m_mtxSlots);
        for (const auto& segment : m_dqWaiting) {
            waiting.insert(segment.get());
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mtxSegments);
        for (const auto& segment : m_vecSegments) {
            double percent = 0.0;
            double speed = 0.0;
            uint32_t bytes = 0;
            segment->GetProgress(percent, speed, bytes);
            // A queued segment is not running: a speed from an earlier run
            // of it is no speed now.
            if (waiting.count(segment.get()) == 0) {
                sumSpeed += speed;
            }
            sumPercent += weight * percent;
            sumBytes += bytes;
        }
    }
    double remaining = 0.0;
    if (sumSpeed != 0.0) {
        remaining = static_cast<double>(static_cast<uint32_t>(total - sumBytes)) / sumSpeed;
    }
    _tagDownloadInfo info;
    info.percent = sumPercent;
    info.remaining = RemainingText(remaining);
    info.speed = SpeedText(sumSpeed);
    info.kind = 1;
    m_sigProgress(info);
}

std::string CDownloadManager::SpeedText(double bytesPerSecond)
{
    std::string unit;
    ScaleByteUnit(bytesPerSecond, unit);
    return FormatSpeed(bytesPerSecond, unit);
}

std::string CDownloadManager::RemainingText(double seconds)
{
    int h = 0;
    int m = 0;
    int s = 0;
    if (seconds != 0.0) {
        SplitSeconds(seconds, h, m, s);
    }
    return FormatRemaining(h, m, s);
}

void CDownloadManager::EmitFinalProgress()
{
    _tagDownloadInfo info;
    info.percent = 100.0;
    info.remaining = FormatRemaining(0, 0, 0);
    info.speed = FormatSpeed(0.0, "B");
    info.kind = 1;
    m_sigProgress(info);
}

void CDownloadManager::OnSegmentProgress(const _tagDownloadInfo&)
{
    // Progress reaches the window only through the ticker.
}

void CDownloadManager::OnSegmentError(CDownloadFile* segment, const int& code)
{
    // First: the next queued segment may start while the window hears of this.
    ReleaseSlot(segment);
    EmitDownloadCode(code);
}

void CDownloadManager::OnSegmentFinished(CDownloadFile* finished)
{
    ReleaseSlot(finished);
    // No list lock here: a stop-all thread holding it may be waiting for the
    // very worker that runs this handler. The segment lock is never held
    // across a join.
    std::lock_guard<std::mutex> lock(m_mtxCompletion);
    CFStream::MergeJobs jobs;
    std::map<std::wstring, uint64_t> expected;
    {
        std::lock_guard<std::mutex> segments(m_mtxSegments);
        for (const auto& segment : m_vecSegments) {
            if (!segment->IsFinished()) {
                return;
            }
            jobs.emplace(segment->GetTargetPath(), segment->GetPartPath());
            expected[segment->GetTargetPath()] += segment->GetLength();
        }
    }
    if (m_bMergeStarted) {
        return;
    }
    m_bMergeStarted = true;
    {
        std::lock_guard<std::mutex> record(m_mtxDownloadRecord);
        m_nState = STATE_MERGING;
        EmitFinalProgress();
    }
    SignalQuit();
    const E_MSG_STEP step = MSG_STEP_MERGE;
    m_sigStep(MergeMap(), step);
    MergeCompletion completion = m_fnMergeCompletion;
    Singleton<CFStream>::Instance().Start(jobs, completion, expected);
}
