// The download manager as the suites drive it: a hub built through the
// manager's own functions alone, recording every emission.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "download/DownloadManager.h"
#include "download/FStream.h"

// A hub as the install side builds it, through the manager's own functions
// alone: completion set, session started by hand; records every emission.
class CTestManager : public CDownloadManager {
public:
    CTestManager()
    {
        SetMergeCompletion([this](const MergeMap& merged, const std::set<std::wstring>& failed) {
            std::lock_guard<std::mutex> lock(m_mtx);
            ++m_nCompletions;
            m_mapMerged = merged;
            m_setFailed = failed;
            m_cv.notify_all();
        });
        ConnectProgress([this](const _tagDownloadInfo& info) {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_vecProgress.push_back(info);
        });
        ConnectStep([this](const MergeMap& map, const E_MSG_STEP& step) {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_vecSteps.push_back(step);
            EXPECT_TRUE(map.empty());
        });
        ConnectCode([this](const int& code, const E_MSG_STEP& step) {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_vecCodes.push_back(code);
            EXPECT_EQ(step, MSG_STEP_DOWNLOAD);
            m_cv.notify_all();
        });
    }
    // The ticker and the segments' workers write into this class's members:
    // they end before the members go, as in every derived hub.
    ~CTestManager() override
    {
        StopTicker();
        StopAllNow();
        Singleton<CFStream>::Instance().Join();
    }

    void Begin() { BeginDownloading(); }
    int32_t State() const { return GetState(); }

    bool WaitMerged(int seconds = 120)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_nCompletions > 0; });
    }
    bool WaitCode(int seconds = 60)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return !m_vecCodes.empty(); });
    }
    std::vector<_tagDownloadInfo> Progress()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_vecProgress;
    }

    std::mutex m_mtx;
    std::condition_variable m_cv;
    int m_nCompletions = 0;
    MergeMap m_mapMerged;
    std::set<std::wstring> m_setFailed;
    std::vector<_tagDownloadInfo> m_vecProgress;
    std::vector<E_MSG_STEP> m_vecSteps;
    std::vector<int> m_vecCodes;
};
