// CFlowHarness: the download flow core on a private hub with a recording sink,
// the test thread playing the download window's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "flow/DownloadFlow.h"
#include "flow/RecordingFlowSink.h"
#include "install/MsgManager.h"

// Owns a fresh CMsgManager (not the process-wide one), the flow on it and the
// sink the flow posts to; the flow's context is the process-wide one, as the
// hub's is. The hub's threads run the flow's callback and slots; every other
// member is called by the test thread, which stands for the window's thread.
// The destructor closes as the window's close button does (StopTransfers) and
// then destroys the hub before the flow.
class CFlowHarness {
public:
    using Posted = CRecordingFlowSink::_tagPosted;

    // settingsUrl: what the flow fetches (FetchRemoteSettings and Fetch).
    explicit CFlowHarness(const std::string& settingsUrl);
    ~CFlowHarness();
    CFlowHarness(const CFlowHarness&) = delete;
    CFlowHarness& operator=(const CFlowHarness&) = delete;

    CMsgManager& Hub() { return *m_pHub; }
    CDownloadFlow& Flow() { return *m_pFlow; }
    CRecordingFlowSink& Sink() { return m_sink; }

    // Starts the settings fetch as FetchRemoteSettings does, with a callback
    // that records the hub's result (count, last map), runs the before-plan
    // hook and then hands the result to the flow's OnRemoteSettings.
    void Fetch();
    // Runs on the settings thread after the probes, before the flow plans
    // (lets a test change the CDN between the probes and the download).
    void SetBeforePlan(std::function<void()> hook);
    int SettingsCalls();
    CMsgManager::LinkMap LastSettings();
    // Codes the hub's code signal carried (a slot of the harness's own).
    std::vector<int> Codes();

    // The window's message loop: takes the posted records in posting order,
    // from the first one not yet taken, and does with each what the window
    // does, until one satisfies `test`; returns it, or a record with message 0
    // on timeout. A step result goes through DecideStep (step 1 stops the
    // segments); a step error shows the offline page (page value 3, hub's
    // stop-all).
    Posted RunWindowUntil(const std::function<bool(const Posted&)>& test, int timeoutMs);
    // Takes every record posted so far, and again as long as a step error
    // among them stopped the segments once more; returns after the hub's
    // stop-all has ended with nothing left to take.
    void SettleWindow();
    // What the window did with the step results taken, in order.
    std::vector<E_STEP_ACTION> Actions();
    int OfflinePages();

    // "Restartdownload": page value 1, then RetryDownload, or (no settings
    // accepted) the settings fetched again through Fetch.
    void Retry();
    // The close button: StopTransfers.
    void Close();
    // Destroys the hub now, without closing first; the recordings stay
    // readable and the flow is not used again.
    void ShutDownHub();

private:
    void TakeRecord(const Posted& posted);

    CRecordingFlowSink m_sink;
    std::string m_strSettingsUrl;

    std::mutex m_mtx;  // the settings thread and the hub's code slot write, the test reads
    int m_nSettingsCalls = 0;
    CMsgManager::LinkMap m_mapLastSettings;
    std::function<void()> m_fnBeforePlan;
    std::vector<int> m_vecCodes;

    // Test thread only.
    size_t m_nTaken = 0;
    std::vector<E_STEP_ACTION> m_vecActions;
    int m_nOfflinePages = 0;

    std::unique_ptr<CMsgManager> m_pHub;
    std::unique_ptr<CDownloadFlow> m_pFlow;
};
