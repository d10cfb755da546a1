// CFlowHarness: the download flow core on a private hub with a recording sink,
// the test thread playing the download window's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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

    // settingsUrl: what the flow fetches.
    explicit CFlowHarness(const std::string& settingsUrl);
    ~CFlowHarness();
    CFlowHarness(const CFlowHarness&) = delete;
    CFlowHarness& operator=(const CFlowHarness&) = delete;

    CMsgManager& Hub() { return *m_pHub; }
    CDownloadFlow& Flow() { return *m_pFlow; }
    CRecordingFlowSink& Sink() { return m_sink; }

    // The window's settings fetch (FetchRemoteSettings). The flow records
    // each result the hub hands it (count, last map) and runs the before-plan
    // hook before it plans.
    void Fetch();
    // Runs on the settings thread after the probes, before the flow plans
    // (lets a test change the CDN between the probes and the download).
    void SetBeforePlan(std::function<void()> hook) { m_pFlow->SetBeforePlan(std::move(hook)); }
    int SettingsCalls() { return m_pFlow->SettingsCalls(); }
    CMsgManager::LinkMap LastSettings() { return m_pFlow->LastSettings(); }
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
    // The flow, recording the settings results it gets on the settings thread.
    class CWatchedFlow : public CDownloadFlow {
    public:
        using CDownloadFlow::CDownloadFlow;
        bool OnRemoteSettings(const CMsgManager::LinkMap& links) override;
        void SetBeforePlan(std::function<void()> hook);
        int SettingsCalls();
        CMsgManager::LinkMap LastSettings();

    private:
        std::mutex m_mtx;  // the settings thread writes, the test reads
        int m_nSettingsCalls = 0;
        CMsgManager::LinkMap m_mapLastSettings;
        std::function<void()> m_fnBeforePlan;
    };

    void TakeRecord(const Posted& posted);

    CRecordingFlowSink m_sink;

    std::mutex m_mtx;  // the hub's code slot writes, the test reads
    std::vector<int> m_vecCodes;

    // Test thread only.
    size_t m_nTaken = 0;
    std::vector<E_STEP_ACTION> m_vecActions;
    int m_nOfflinePages = 0;

    std::unique_ptr<CMsgManager> m_pHub;
    std::unique_ptr<CWatchedFlow> m_pFlow;
};
