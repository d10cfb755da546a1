// CHeadlessFlowDriver: the download window's part of the installation flow
// without a window, driving a real hub and recording what the window's slots
// would post to it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/DownloadFile.h"
#include "download/DownloadInfo.h"
#include "download/MsgStep.h"
#include "install/MsgManager.h"

// Owns its hub (a fresh CMsgManager, not the process-wide one), so each test
// has its own threads and state. The settings callback and the slots run on
// hub threads; the other members are called by the test thread, which plays
// the window thread. The destructor closes as the window's close button does
// (ticker and segments stopped) and then destroys the hub.
class CHeadlessFlowDriver {
public:
    enum : int { WM_DOWNLOAD_INFO = 1125, WM_STEP_RESULT = 1126, WM_STEP_ERROR = 1127 };

    // One message the window would have received: the message number, its
    // lParam (the step; 0 for a settings failure), the record of a progress
    // message and, for WM_STEP_ERROR from the code signal, the code.
    struct _tagPosted {
        int nMessage = 0;
        int nParam = 0;
        _tagDownloadInfo info;
        int nCode = 0;
    };

    explicit CHeadlessFlowDriver(const std::string& settingsUrl);
    ~CHeadlessFlowDriver();
    CHeadlessFlowDriver(const CHeadlessFlowDriver&) = delete;
    CHeadlessFlowDriver& operator=(const CHeadlessFlowDriver&) = delete;

    CMsgManager& Hub() { return *m_pHub; }
    bool HasHub() const { return m_pHub != nullptr; }

    // Window thread: hands the settings URL to the hub's settings thread.
    void FetchRemoteSettings();
    // Settings thread: plans the download or queues present files, or posts
    // WM_STEP_ERROR (lParam 0) when the result lists nothing or a failed probe.
    bool OnRemoteSettings(const CMsgManager::LinkMap& links);
    void ResetPlan();
    void BeginTransfer(bool allPresent);

    // The slots: copy and "post".
    void OnDownloadInfo(const _tagDownloadInfo& info);
    void OnStepResult(const CDownloadManager::MergeMap& targets, const E_MSG_STEP& step);
    void OnStepError(const int& code, const E_MSG_STEP& step);

    // Window-thread reactions the tests trigger: the offline page stops all
    // segments; "Restartdownload" restarts them, or fetches the settings again
    // when none were accepted; the close button stops the ticker and segments.
    void ShowOfflinePage();
    void RetryDownload();
    void Close();

    // Runs on the settings thread just before the planned transfer begins
    // (lets a test break the CDN between the probes and the download).
    void SetBeforeTransfer(std::function<void()> hook);

    // Closes and destroys the hub now (the destructor does it otherwise); the
    // recordings stay readable.
    void ShutDownHub();

    // Waits until a message with this number (and lParam, unless -1) has been
    // posted; false on timeout.
    bool WaitFor(int message, int param, int timeoutMs);
    // Waits for the first posted message that satisfies the test; returns it,
    // or a record with message 0 on timeout.
    _tagPosted WaitUntil(const std::function<bool(const _tagPosted&)>& test, int timeoutMs);
    std::vector<_tagPosted> Posted();
    size_t CountPosted(int message, int param = -1);

    std::vector<std::shared_ptr<CDownloadFile>> Segments();
    bool SettingsAccepted();
    int SettingsCalls();
    CMsgManager::LinkMap LastSettings();

private:
    void Post(const _tagPosted& posted);

    std::string m_strRemoteUrl;  // what GetRemoteSettingsUrl would give

    std::mutex m_mtxPlan;  // settings thread writes, test thread reads
    std::vector<std::shared_ptr<CDownloadFile>> m_vecSegments;
    std::string m_strSettingsUrl;  // set once settings were accepted
    uint32_t m_nFileSize = 0;
    int m_nSettingsCalls = 0;
    CMsgManager::LinkMap m_mapLastSettings;
    std::function<void()> m_fnBeforeTransfer;

    std::mutex m_mtxPosted;
    std::condition_variable m_cvPosted;
    std::vector<_tagPosted> m_vecPosted;

    std::unique_ptr<CMsgManager> m_pHub;  // last member: destroyed first
};
