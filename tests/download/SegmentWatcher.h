// Test helper: records what a segment's three handlers report and waits for
// the segment to finish or give up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "download/DownloadFile.h"

// Turns the segment's three callbacks into counts kept under one mutex, so the test thread can
// wait on them and read them while the transfer reports from another thread.
class CSegmentWatcher {
public:
    void Attach(CDownloadFile& segment)
    {
        // The lambdas capture this, so the watcher must outlive every report the segment can still
        // make.
        segment.SetHandlers(
            [this](const _tagDownloadInfo& info) {
                std::lock_guard<std::mutex> lock(m_mtx);
                // Progress only counts and keeps the latest info without notifying, so WaitDone
                // wakes only on a finish or an error.
                ++m_nProgress;
                m_lastProgress = info;
            },
            [this](const std::wstring&) {
                std::lock_guard<std::mutex> lock(m_mtx);
                ++m_nFinished;
                m_cv.notify_all();
            },
            [this](const int& code) {
                std::lock_guard<std::mutex> lock(m_mtx);
                m_vecErrors.push_back(code);
                m_cv.notify_all();
            });
    }

    // True when the segment finished or gave up within the time.
    bool WaitDone(int seconds = 60)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        // The predicate also catches reports that arrived before the wait began; the result is
        // false on timeout.
        return m_cv.wait_for(lock, std::chrono::seconds(seconds),
                             [this] { return m_nFinished > 0 || !m_vecErrors.empty(); });
    }

    int Finished()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_nFinished;
    }
    // Returns a copy taken under the lock, so the caller can compare it after the lock is
    // released.
    std::vector<int> Errors()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_vecErrors;
    }
    int ProgressCount()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_nProgress;
    }
    _tagDownloadInfo LastProgress()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_lastProgress;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    int m_nFinished = 0;
    int m_nProgress = 0;
    _tagDownloadInfo m_lastProgress;
    std::vector<int> m_vecErrors;
};
