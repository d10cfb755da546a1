// CDownloadManager: segment list, start-all/stop-all, the progress ticker and
// the hand-over of finished part files to the merge worker.
#include "download/DownloadManager.h"

#include <cstdio>

#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadPlan.h"
#include "download/FStream.h"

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

CDownloadManager::~CDownloadManager()
{
    StopTicker();
    WaitStopAll();
    WaitStartAll();
    // No worker may outlive the handlers bound to this object.
    StopAllNow();
}

void CDownloadManager::AddSegment(const std::shared_ptr<CDownloadFile>& segment)
{
    segment->SetHandlers([this](const _tagDownloadInfo& info) { OnSegmentProgress(info); },
                         [this](const std::wstring& target) { OnSegmentFinished(target); },
                         [this](const int& code) { OnSegmentError(code); });
    m_vecSegments.push_back(segment);
}

void CDownloadManager::StartAll()
{
    WaitStartAll();
    // A stop-all still running must finish first: otherwise the two threads
    // race for the list lock and a quick retry could be undone by the stop.
    RunOnAllSegments(m_thStartAll, m_thStopAll, &CDownloadFile::Start);  // a finished segment refuses
}

void CDownloadManager::StopAll()
{
    WaitStopAll();
    // Likewise a start-all still running goes first, so calls act in order.
    RunOnAllSegments(m_thStopAll, m_thStartAll, &CDownloadFile::Stop);
}

void CDownloadManager::RunOnAllSegments(std::thread& thOwn, std::thread& thOther,
                                        bool (CDownloadFile::*pAction)())
{
    std::thread previous = std::move(thOther);
    thOwn = std::thread([this, pAction, previous = std::move(previous)]() mutable {
        if (previous.joinable()) {
            previous.join();
        }
        std::lock_guard<std::mutex> lock(m_mtxList);
        for (const auto& segment : m_vecSegments) {
            (segment.get()->*pAction)();
        }
    });
}

void CDownloadManager::StopAllNow()
{
    std::lock_guard<std::mutex> lock(m_mtxList);
    for (const auto& segment : m_vecSegments) {
        segment->Stop();
    }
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
    for (const auto& segment : m_vecSegments) {
        double percent = 0.0;
        double speed = 0.0;
        uint32_t bytes = 0;
        segment->GetProgress(percent, speed, bytes);
        sumSpeed += speed;
        sumPercent += weight * percent;
        sumBytes += bytes;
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

void CDownloadManager::OnSegmentError(const int& code)
{
    const E_MSG_STEP step = MSG_STEP_DOWNLOAD;
    m_sigCode(code, step);
}

void CDownloadManager::OnSegmentFinished(const std::wstring&)
{
    // No list lock here: a stop-all thread holding it may be waiting for the
    // very worker that runs this handler. The list does not change during a run.
    std::lock_guard<std::mutex> lock(m_mtxCompletion);
    CFStream::MergeJobs jobs;
    std::map<std::wstring, uint64_t> expected;
    for (const auto& segment : m_vecSegments) {
        if (!segment->IsFinished()) {
            return;
        }
        jobs.emplace(segment->GetTargetPath(), segment->GetPartPath());
        expected[segment->GetTargetPath()] += segment->GetLength();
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
