// CFlowHarness: recorded settings fetch, the window's message loop played on
// the test thread, retry, close and hub shut-down.
#include "integration/FlowHarness.h"

#include <utility>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"

namespace {

// The page values the download window sets.
constexpr int kDownloadPage = 1;
// Page value the offline page sets; TakeRecord writes it on each step error, and Retry writes
// kDownloadPage back before retrying.
constexpr int kOfflinePage = 3;

}  // namespace

// The hub is built in the initializer list so the flow below can take a reference to it. m_sink is
// declared before m_pHub, so it already exists when the flow is given it. The code slot runs on a
// hub thread, so it appends under m_mtx.
CFlowHarness::CFlowHarness(const std::string& settingsUrl) : m_pHub(std::make_unique<CMsgManager>())
{
    m_pFlow = std::make_unique<CWatchedFlow>(*m_pHub, Singleton<CInstallPublic>::Instance(), m_sink);
    m_pFlow->SetRemoteSettingsUrl(Utf8ToWide(settingsUrl));
    m_pHub->ConnectCode([this](const int& code, const E_MSG_STEP&) {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_vecCodes.push_back(code);
    });
}

CFlowHarness::~CFlowHarness()
{
    // The guard skips Close once ShutDownHub has already run; after that the flow is not used
    // again. The hub then goes before the flow, whose callback and slots the hub's threads run.
    if (m_pHub) Close();
    ShutDownHub();
    m_pFlow.reset();
}

void CFlowHarness::ShutDownHub() { m_pHub.reset(); }

void CFlowHarness::Fetch() { m_pFlow->FetchRemoteSettings(); }

// Runs on the settings thread. The hook is copied under the lock but called outside it, so a hook
// may call SetBeforePlan or block without holding m_mtx.
bool CFlowHarness::CWatchedFlow::OnRemoteSettings(const CMsgManager::LinkMap& links)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        ++m_nSettingsCalls;
        m_mapLastSettings = links;
        hook = m_fnBeforePlan;
    }
    if (hook) hook();
    return CDownloadFlow::OnRemoteSettings(links);
}

void CFlowHarness::CWatchedFlow::SetBeforePlan(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_fnBeforePlan = std::move(hook);
}

int CFlowHarness::CWatchedFlow::SettingsCalls()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nSettingsCalls;
}

CMsgManager::LinkMap CFlowHarness::CWatchedFlow::LastSettings()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_mapLastSettings;
}

std::vector<int> CFlowHarness::Codes()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_vecCodes;
}

CFlowHarness::Posted CFlowHarness::RunWindowUntil(const std::function<bool(const Posted&)>& test,
                                                  int timeoutMs)
{
    // The deadline is taken once, so timeoutMs bounds the whole wait, not each record.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Posted posted;
    // m_nTaken persists across calls and is shared with SettleWindow, so each record is handled
    // exactly once. On timeout a default record (message 0) comes back.
    while (m_sink.WaitAt(m_nTaken, deadline, posted)) {
        ++m_nTaken;
        TakeRecord(posted);
        if (test(posted)) return posted;
    }
    return Posted();
}

void CFlowHarness::SettleWindow()
{
    for (;;) {
        // Stop-all walks the list once; each Stop ends its worker at the next
        // block or at the segment's time limits.
        m_pHub->WaitStopAll();
        const std::vector<Posted> posted = m_sink.Posted();
        bool stoppedAgain = false;
        for (; m_nTaken < posted.size(); ++m_nTaken) {
            TakeRecord(posted[m_nTaken]);
            stoppedAgain = stoppedAgain || posted[m_nTaken].nMessage == CRecordingFlowSink::POSTED_STEP_ERROR;
        }
        // A step error found in this pass called StopAll again through TakeRecord, so the loop
        // waits for that stop and looks again.
        if (!stoppedAgain) return;
    }
}

void CFlowHarness::TakeRecord(const Posted& posted)
{
    switch (posted.nMessage) {
        case CRecordingFlowSink::POSTED_STEP_RESULT: {
            // Only StopSegmentsAndResetRow stops the segments here; results that map to None are
            // not recorded in m_vecActions.
            const E_STEP_ACTION action = CDownloadFlow::DecideStep(posted.nParam);
            if (action == E_STEP_ACTION::StopSegmentsAndResetRow) m_pFlow->StopSegments();
            if (action != E_STEP_ACTION::None) m_vecActions.push_back(action);
            break;
        }
        case CRecordingFlowSink::POSTED_STEP_ERROR:
            ++m_nOfflinePages;
            Singleton<CInstallPublic>::Instance().SetDownloadPage(kOfflinePage);
            m_pHub->StopAll();
            break;
        default:
            // Progress rows and slides are the window's own business.
            break;
    }
}

std::vector<E_STEP_ACTION> CFlowHarness::Actions() { return m_vecActions; }

int CFlowHarness::OfflinePages() { return m_nOfflinePages; }

void CFlowHarness::Retry()
{
    Singleton<CInstallPublic>::Instance().SetDownloadPage(kDownloadPage);
    // A false result from RetryDownload sends the settings fetch again.
    if (!m_pFlow->RetryDownload()) Fetch();
}

void CFlowHarness::Close() { m_pFlow->StopTransfers(); }
