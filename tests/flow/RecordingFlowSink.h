// CRecordingFlowSink: a download-flow sink for tests that records, in order,
// what the flow would post to the window thread, and waits for it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "download/DownloadInfo.h"
#include "flow/DownloadFlow.h"

// Owned by one test and outlives the flow that posts to it. The Post*
// overrides run on hub threads, the readers on the test thread; the record
// list has its own lock.
class CRecordingFlowSink : public IDownloadFlowSink {
public:
    // The four hand-overs (the window's WM_DOWNLOAD_INFO, WM_STEP_RESULT,
    // WM_STEP_ERROR and the transfer-begun message).
    enum E_POSTED : int {
        POSTED_DOWNLOAD_INFO = 1,
        POSTED_STEP_RESULT = 2,
        POSTED_STEP_ERROR = 3,
        POSTED_TRANSFER_BEGUN = 4,
    };

    // One hand-over: its kind, its parameter (the step; 1 or 0 for
    // allPresent) and, for a progress record, the record.
    struct _tagPosted {
        int nMessage = 0;
        int nParam = 0;
        _tagDownloadInfo info;
    };

    void PostDownloadInfo(std::unique_ptr<_tagDownloadInfo> info) override
    {
        Record({POSTED_DOWNLOAD_INFO, 0, info ? *info : _tagDownloadInfo()});
    }
    void PostStepResult(int step) override { Record({POSTED_STEP_RESULT, step, {}}); }
    void PostStepError(int step) override { Record({POSTED_STEP_ERROR, step, {}}); }
    void PostTransferBegun(bool allPresent) override
    {
        Record({POSTED_TRANSFER_BEGUN, allPresent ? 1 : 0, {}});
    }

    std::vector<_tagPosted> Posted() const
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_vecPosted;
    }

    // Records of this kind (and parameter, unless -1).
    size_t CountPosted(int message, int param = -1) const
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return static_cast<size_t>(
            std::count_if(m_vecPosted.begin(), m_vecPosted.end(),
                          [&](const _tagPosted& p) { return Matches(p, message, param); }));
    }

    // Waits until `count` records of this kind (and parameter) were posted;
    // false on timeout.
    bool WaitForCount(int message, int param, size_t count, int timeoutMs) const
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return static_cast<size_t>(std::count_if(
                       m_vecPosted.begin(), m_vecPosted.end(),
                       [&](const _tagPosted& p) { return Matches(p, message, param); })) >= count;
        });
    }
    bool WaitFor(int message, int param, int timeoutMs) const
    {
        return WaitForCount(message, param, 1, timeoutMs);
    }

    // Waits for the first record that satisfies the test and returns it, or a
    // record with message 0 on timeout.
    _tagPosted WaitUntil(const std::function<bool(const _tagPosted&)>& test, int timeoutMs) const
    {
        _tagPosted found;
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            const auto it = std::find_if(m_vecPosted.begin(), m_vecPosted.end(), test);
            if (it == m_vecPosted.end()) return false;
            found = *it;
            return true;
        });
        return found;
    }

    // Waits for the record at this position of the posting order; false on
    // timeout. Lets a test take the records one by one as a message loop does.
    bool WaitAt(size_t index, std::chrono::steady_clock::time_point deadline, _tagPosted& out) const
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        if (!m_cv.wait_until(lock, deadline, [&] { return m_vecPosted.size() > index; })) return false;
        out = m_vecPosted[index];
        return true;
    }

private:
    static bool Matches(const _tagPosted& p, int message, int param)
    {
        return p.nMessage == message && (param == -1 || p.nParam == param);
    }

    void Record(const _tagPosted& posted)
    {
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_vecPosted.push_back(posted);
        }
        m_cv.notify_all();
    }

    mutable std::mutex m_mtx;
    mutable std::condition_variable m_cv;
    std::vector<_tagPosted> m_vecPosted;  // under m_mtx, posting order
};
