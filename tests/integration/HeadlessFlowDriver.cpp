// CHeadlessFlowDriver: settings callback, plan, transfer start and the three
// slots of the download window, against a real hub.
#include "integration/HeadlessFlowDriver.h"

#include <algorithm>
#include <chrono>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadPlan.h"
#include "download/FileUtils.h"

// Only the hub is created here. Nothing is fetched until FetchRemoteSettings.
CHeadlessFlowDriver::CHeadlessFlowDriver(const std::string& settingsUrl)
    : m_strRemoteUrl(settingsUrl), m_pHub(std::make_unique<CMsgManager>())
{
}

CHeadlessFlowDriver::~CHeadlessFlowDriver() { ShutDownHub(); }

void CHeadlessFlowDriver::ShutDownHub()
{
    // The null check makes a second call (for example from the destructor after a test's own call)
    // do nothing. Close runs first because it uses m_pHub.
    if (!m_pHub) return;
    Close();
    m_pHub.reset();
}

void CHeadlessFlowDriver::FetchRemoteSettings()
{
    // The callback captures this and runs on the hub's settings thread. The destructor resets the
    // hub before any other member, so the callback never outlives the driver.
    m_pHub->FetchSettings(m_strRemoteUrl,
                          [this](const CMsgManager::LinkMap& links) { return OnRemoteSettings(links); });
}

// Each call is counted and its map kept before any check, so tests also see rejected results. For
// each link, a size of 0 means a failed probe. A file already in Downloads with the same size and
// recorded time is queued for installation; any other file is planned as segments. For example,
// with links {a: 100, b: 0}, whatever a planned or queued is discarded by ResetPlan when b is
// reached.
bool CHeadlessFlowDriver::OnRemoteSettings(const CMsgManager::LinkMap& links)
{
    {
        std::lock_guard<std::mutex> lock(m_mtxPlan);
        ++m_nSettingsCalls;
        m_mapLastSettings = links;
    }
    if (links.empty()) {
        // An empty result posts the error without ResetPlan, since nothing was planned yet.
        Post({WM_STEP_ERROR, 0, {}, 0});
        return false;
    }
    CInstallPublic& context = Singleton<CInstallPublic>::Instance();
    bool allPresent = true;
    for (const auto& link : links) {
        if (link.second == 0) {
            ResetPlan();
            Post({WM_STEP_ERROR, 0, {}, 0});
            return false;
        }
        const std::wstring name = FileNameFromUrl(Utf8ToWide(link.first));
        const std::wstring target = context.GetDownloadsFolder() + name;
        {
            std::lock_guard<std::mutex> lock(m_mtxPlan);
            // Set for each good link, which makes SettingsAccepted true. A later failed link
            // clears it again through ResetPlan.
            m_strSettingsUrl = m_strRemoteUrl;
            m_nFileSize = link.second;
        }
        if (IsSameFile(target, link.second, context.GetFileTime(name))) {
            m_pHub->QueueInstall(target);
            continue;
        }
        allPresent = false;
        auto planned = PlanSegments(link.first, target, link.second);
        if (planned.empty()) {
            // A link whose file name cannot be a local file: nothing is planned.
            ResetPlan();
            Post({WM_STEP_ERROR, 0, {}, 0});
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mtxPlan);
        m_vecSegments.insert(m_vecSegments.end(), planned.begin(), planned.end());
    }
    // allPresent stays true only if every link was queued and none was planned.
    BeginTransfer(allPresent);
    return true;
}

void CHeadlessFlowDriver::ResetPlan()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxPlan);
        m_strSettingsUrl.clear();
        m_vecSegments.clear();
    }
    // The hub is touched outside m_mtxPlan, so the plan lock is never held while calling the hub.
    m_pHub->ClearInstallQueue();
    ResetFileCount();
}

void CHeadlessFlowDriver::BeginTransfer(bool allPresent)
{
    // The hook and segments are copied under the lock, and the hook runs without it.
    std::function<void()> hook;
    std::vector<std::shared_ptr<CDownloadFile>> segments;
    {
        std::lock_guard<std::mutex> lock(m_mtxPlan);
        hook = m_fnBeforeTransfer;
        segments = m_vecSegments;
    }
    if (hook) hook();
    auto progress = [this](const _tagDownloadInfo& info) { OnDownloadInfo(info); };
    auto step = [this](const CDownloadManager::MergeMap& targets, const E_MSG_STEP& s) {
        OnStepResult(targets, s);
    };
    auto code = [this](const int& c, const E_MSG_STEP& s) { OnStepError(c, s); };
    if (allPresent) {
        // With every file present there are no segments, so installation begins as soon as the
        // session's slots are connected.
        m_pHub->BeginSession(progress, step, code);
        m_pHub->BeginInstall();
        return;
    }
    for (const auto& segment : segments) m_pHub->AddSegment(segment);
    // The slots are connected before the first segment runs: a small file on
    // a fast link can finish, merge and report before a later connection.
    m_pHub->BeginSession(progress, step, code);
    for (const auto& segment : segments) segment->Start();
}

void CHeadlessFlowDriver::OnDownloadInfo(const _tagDownloadInfo& info)
{
    // Progress records carry the message number as their param as well, so
    // WaitFor(WM_DOWNLOAD_INFO, WM_DOWNLOAD_INFO) matches them.
    Post({WM_DOWNLOAD_INFO, WM_DOWNLOAD_INFO, info, 0});
}

void CHeadlessFlowDriver::OnStepResult(const CDownloadManager::MergeMap&, const E_MSG_STEP& step)
{
    Post({WM_STEP_RESULT, static_cast<int>(step), {}, 0});
}

void CHeadlessFlowDriver::OnStepError(const int& code, const E_MSG_STEP& step)
{
    Post({WM_STEP_ERROR, static_cast<int>(step), {}, code});
}

void CHeadlessFlowDriver::ShowOfflinePage()
{
    Singleton<CInstallPublic>::Instance().SetDownloadPage(3);
    m_pHub->StopAll();
}

void CHeadlessFlowDriver::RetryDownload()
{
    Singleton<CInstallPublic>::Instance().SetDownloadPage(1);
    if (!SettingsAccepted()) {
        FetchRemoteSettings();
        return;
    }
    m_pHub->StartAll();
}

void CHeadlessFlowDriver::Close()
{
    m_pHub->StopTicker();
    // Segments() returns a copy, so the segments are stopped without holding m_mtxPlan.
    for (const auto& segment : Segments()) segment->Stop();
}

void CHeadlessFlowDriver::SetBeforeTransfer(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    m_fnBeforeTransfer = std::move(hook);
}

void CHeadlessFlowDriver::Post(const _tagPosted& posted)
{
    {
        std::lock_guard<std::mutex> lock(m_mtxPosted);
        m_vecPosted.push_back(posted);
    }
    // The notification is sent after the lock is released, so woken waiters can take it at once.
    m_cvPosted.notify_all();
}

bool CHeadlessFlowDriver::WaitFor(int message, int param, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mtxPosted);
    // Every record is scanned, not just those since the call, so a message posted earlier makes
    // this return true at once.
    return m_cvPosted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::any_of(m_vecPosted.begin(), m_vecPosted.end(), [&](const _tagPosted& p) {
            return p.nMessage == message && (param == -1 || p.nParam == param);
        });
    });
}

CHeadlessFlowDriver::_tagPosted CHeadlessFlowDriver::WaitUntil(
    const std::function<bool(const _tagPosted&)>& test, int timeoutMs)
{
    _tagPosted found;
    std::unique_lock<std::mutex> lock(m_mtxPosted);
    // The first match in posting order wins. On timeout found keeps its default (message 0).
    m_cvPosted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& p : m_vecPosted) {
            if (test(p)) {
                found = p;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<CHeadlessFlowDriver::_tagPosted> CHeadlessFlowDriver::Posted()
{
    std::lock_guard<std::mutex> lock(m_mtxPosted);
    return m_vecPosted;
}

size_t CHeadlessFlowDriver::CountPosted(int message, int param)
{
    std::lock_guard<std::mutex> lock(m_mtxPosted);
    // A param of -1 matches any lParam.
    return std::count_if(m_vecPosted.begin(), m_vecPosted.end(), [&](const _tagPosted& p) {
        return p.nMessage == message && (param == -1 || p.nParam == param);
    });
}

std::vector<std::shared_ptr<CDownloadFile>> CHeadlessFlowDriver::Segments()
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    return m_vecSegments;
}

bool CHeadlessFlowDriver::SettingsAccepted()
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    // Non-empty only while an accepted plan stands; ResetPlan empties it.
    return !m_strSettingsUrl.empty();
}

int CHeadlessFlowDriver::SettingsCalls()
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    return m_nSettingsCalls;
}

CMsgManager::LinkMap CHeadlessFlowDriver::LastSettings()
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    return m_mapLastSettings;
}
