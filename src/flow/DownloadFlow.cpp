// CDownloadFlow: settings result, plan, transfer start, the hub's slots and the
// window thread's decisions of the download window.
#include "flow/DownloadFlow.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

#include "BuildSettings.h"
#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/TextHelpers.h"
#include "download/DownloadPlan.h"
#include "download/TargetFiles.h"
#include "platform/SystemInfo.h"

namespace {

constexpr wchar_t kSettingsPathX64[] = L"/app_config/qorvex/qorvex_setup_free_x64.ini";
constexpr wchar_t kSettingsPathX86[] = L"/app_config/qorvex/qorvex_setup_free_x86.ini";
// The download page value of the offline page, on which the window may close.
constexpr int kClosablePage = 3;

}  // namespace

CDownloadFlow::CDownloadFlow(CMsgManager& hub, CInstallPublic& context, IDownloadFlowSink& sink)
    : m_hub(hub), m_context(context), m_sink(sink), m_strRemoteUrl(GetRemoteSettingsUrl(IsX64System()))
{
}

bool CDownloadFlow::IsX64Architecture(uint16_t processorArchitecture)
{
    return processorArchitecture == platform::PROCESSOR_ARCHITECTURE_AMD64 ||
           processorArchitecture == platform::PROCESSOR_ARCHITECTURE_IA64;
}

bool CDownloadFlow::IsX64System()
{
    platform::_tagSystemInfo info;
    platform::GetNativeSystemInfo(info);
    return IsX64Architecture(info.wProcessorArchitecture);
}

std::wstring CDownloadFlow::GetRemoteSettingsUrl(bool bX64)
{
    return GetRemoteSettingsUrl(bX64, Utf8ToWide(TARNWICK_CDN_BASE));
}

std::wstring CDownloadFlow::GetRemoteSettingsUrl(bool bX64, const std::wstring& cdnBase)
{
    return cdnBase + (bX64 ? kSettingsPathX64 : kSettingsPathX86);
}

void CDownloadFlow::SetRemoteSettingsUrl(const std::wstring& url)
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    m_strRemoteUrl = url;
}

void CDownloadFlow::FetchRemoteSettings()
{
    std::string url;
    {
        std::lock_guard<std::mutex> lock(m_mtxPlan);
        if (m_bFetching || !m_strAcceptedUrl.empty()) return;
        m_bFetching = true;
        url = WideToUtf8(m_strRemoteUrl);
    }
    // The hub appends to its list without the list lock (it is complete
    // before anything starts); a stop-all still walking it must end first.
    m_hub.WaitStopAll();
    m_hub.FetchSettings(url, [this](const CMsgManager::LinkMap& links) { return OnRemoteSettings(links); });
}

bool CDownloadFlow::OnRemoteSettings(const CMsgManager::LinkMap& links)
{
    std::wstring remoteUrl;
    {
        std::lock_guard<std::mutex> lock(m_mtxPlan);
        // Cleared before anything is posted: once the window sees the result,
        // it may fetch again.
        m_bFetching = false;
        if (!m_strAcceptedUrl.empty()) return false;
        remoteUrl = m_strRemoteUrl;
    }
    if (links.empty()) {
        m_sink.PostStepError(0);
        return false;
    }
    // Two links of one file name would share one target and its part files.
    if (HasSharedFileName(links)) return RefuseSettings();
    bool allPresent = true;
    const std::wstring folder = m_context.GetSetupFilesFolder();
    for (const auto& link : links) {
        if (link.second == 0) return RefuseSettings();
        const std::wstring name = FileNameFromUrl(Utf8ToWide(link.first));
        const std::wstring target = folder + name;
        {
            std::lock_guard<std::mutex> lock(m_mtxPlan);
            m_strAcceptedUrl = remoteUrl;
            m_nFileSize = link.second;
        }
        // The probe stored the server's time under the file name.
        const int64_t serverTime = m_context.GetFileTime(name);
        if (IsSameFile(target, link.second, serverTime)) {
            m_hub.QueueInstall(target);
            continue;
        }
        allPresent = false;
        std::vector<std::shared_ptr<CDownloadFile>> planned =
            PlanFile(link.first, target, link.second, serverTime);
        // A name that cannot be a file in the Downloads folder plans nothing;
        // beginning without it would wait for a merge that never comes.
        if (planned.empty()) return RefuseSettings();
        std::lock_guard<std::mutex> lock(m_mtxPlan);
        m_vecSegments.insert(m_vecSegments.end(), planned.begin(), planned.end());
    }
    // Posted first: the window resets its progress row before the first
    // record of an installation that begins at once can reach it.
    m_sink.PostTransferBegun(allPresent);
    BeginTransfer(allPresent);
    return true;
}

std::vector<std::shared_ptr<CDownloadFile>> CDownloadFlow::PlanFile(const std::string& url,
                                                                   const std::wstring& targetPath,
                                                                   uint32_t size, int64_t serverTime) const
{
    const int processors = m_context.GetProcessorCount();
    return PlanSegments(url, targetPath, size, processors > 0 ? static_cast<uint32_t>(processors) : 1u,
                        serverTime);
}

bool CDownloadFlow::HasSharedFileName(const CMsgManager::LinkMap& links)
{
    std::set<std::wstring> names;
    for (const auto& link : links) {
        // Without regard to case: one file on a file system that ignores it.
        if (!names.insert(LowerCase(FileNameFromUrl(Utf8ToWide(link.first)))).second) return true;
    }
    return false;
}

bool CDownloadFlow::RefuseSettings()
{
    ResetPlan();
    m_sink.PostStepError(0);
    return false;
}

void CDownloadFlow::ResetPlan()
{
    std::vector<std::shared_ptr<CDownloadFile>> released;
    {
        std::lock_guard<std::mutex> lock(m_mtxPlan);
        m_strAcceptedUrl.clear();
        m_nFileSize = 0;
        released.swap(m_vecSegments);
    }
    // No segment of an abandoned plan was started, so releasing joins nothing.
    released.clear();
    m_hub.ClearInstallQueue();
    // Bytes as well as the count: a plan made after a new fetch registers
    // its sizes again, and the remaining time must not count them twice.
    ResetDownloadTotals();
}

void CDownloadFlow::BeginTransfer(bool bAllPresent)
{
    auto progress = [this](const _tagDownloadInfo& info) { OnDownloadInfo(info); };
    auto step = [this](const CDownloadManager::MergeMap& targets, const E_MSG_STEP& s) {
        OnStepResult(targets, s);
    };
    auto code = [this](const int& c, const E_MSG_STEP& s) { OnStepError(c, s); };
    if (bAllPresent) {
        m_hub.BeginSession(progress, step, code);
        m_hub.BeginInstall();
        return;
    }
    const std::vector<std::shared_ptr<CDownloadFile>> segments = GetSegments();
    // The hub's list is complete before the first segment starts, and the
    // ticker (started by the session) sees it whole. The session connects
    // the window's slots before any segment runs: a segment that gives up at
    // once (a refused connection) must still reach the window with its code.
    for (const auto& segment : segments) m_hub.AddSegment(segment);
    m_hub.BeginSession(progress, step, code);
    m_hub.StartSegments();
}

void CDownloadFlow::OnDownloadInfo(const _tagDownloadInfo& info)
{
    m_sink.PostDownloadInfo(std::make_unique<_tagDownloadInfo>(info));
}

void CDownloadFlow::OnStepResult(const CDownloadManager::MergeMap&, const E_MSG_STEP& step)
{
    m_sink.PostStepResult(static_cast<int>(step));
}

void CDownloadFlow::OnStepError(const int&, const E_MSG_STEP& step)
{
    m_sink.PostStepError(static_cast<int>(step));
}

E_STEP_ACTION CDownloadFlow::DecideStep(int step)
{
    switch (step) {
        case MSG_STEP_DOWNLOAD:
            return E_STEP_ACTION::StopSegmentsAndResetRow;
        case MSG_STEP_INSTALL_OK:
            return E_STEP_ACTION::ShowFinishedPage;
        case MSG_STEP_INSTALL_FAIL:
            return E_STEP_ACTION::ShowErrorPage;
        case MSG_STEP_MERGE:
            return E_STEP_ACTION::ShowPleaseWait;
        default:
            return E_STEP_ACTION::None;
    }
}

bool CDownloadFlow::RetryDownload()
{
    if (!SettingsAccepted()) return false;
    m_hub.StartAll([this](const std::string& url, const std::wstring& target,
                          const std::vector<std::shared_ptr<CDownloadFile>>& oldSegments) {
        return ReplanFile(url, target, oldSegments);
    });
    return true;
}

std::vector<std::shared_ptr<CDownloadFile>> CDownloadFlow::ReplanFile(
    const std::string& url, const std::wstring& targetPath,
    const std::vector<std::shared_ptr<CDownloadFile>>& oldSegments)
{
    int64_t serverTime = 0;
    // Also stores the new time under the file name, which the merge stamps.
    const int64_t size = ProbeRemoteFile(url, &serverTime);
    if (size <= 0 || size > static_cast<int64_t>(UINT32_MAX)) return {};
    uint32_t oldSize = 0;
    for (const auto& segment : oldSegments) oldSize += segment->GetLength();
    std::vector<std::shared_ptr<CDownloadFile>> planned =
        PlanFile(url, targetPath, static_cast<uint32_t>(size), serverTime);
    if (planned.empty()) return {};
    // PlanSegments counted the file again.
    UnregisterFile(oldSize);
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    auto place = std::find(m_vecSegments.begin(), m_vecSegments.end(),
                           oldSegments.empty() ? nullptr : oldSegments.front());
    const auto at = place - m_vecSegments.begin();
    m_vecSegments.erase(std::remove_if(m_vecSegments.begin(), m_vecSegments.end(),
                                       [&](const std::shared_ptr<CDownloadFile>& segment) {
                                           return std::find(oldSegments.begin(), oldSegments.end(),
                                                            segment) != oldSegments.end();
                                       }),
                        m_vecSegments.end());
    m_vecSegments.insert(
        m_vecSegments.begin() + std::min(at, static_cast<std::ptrdiff_t>(m_vecSegments.size())),
        planned.begin(), planned.end());
    return planned;
}

void CDownloadFlow::StopSegments()
{
    // Every segment the flow planned is in the hub's list once the transfer
    // began; before that none was started.
    m_hub.StopAllNow();
}

void CDownloadFlow::StopTransfers()
{
    m_hub.StopTicker();
    StopSegments();
}

void CDownloadFlow::AbandonTransfers()
{
    // First, so that a merge completing meanwhile starts no installation.
    m_hub.BeginClosing();
    m_hub.StopTicker();
    StopSegments();
    // Nothing writes them any more. A segment that finished has handed its
    // part to the merge, which the hub leaves to complete; only parts of a
    // download still in progress are removed.
    if (m_hub.GetState() != CDownloadManager::STATE_DOWNLOADING) return;
    for (const auto& segment : GetSegments()) RemoveFile(segment->GetPartPath());
}

bool CDownloadFlow::CanClose(int downloadPage) const
{
    const int32_t state = m_hub.GetState();
    return state == CDownloadManager::STATE_DONE || state == CDownloadManager::STATE_IDLE ||
           downloadPage == kClosablePage;
}

bool CDownloadFlow::SettingsAccepted() const
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    return !m_strAcceptedUrl.empty();
}

uint32_t CDownloadFlow::GetAcceptedFileSize() const
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    return m_nFileSize;
}

std::vector<std::shared_ptr<CDownloadFile>> CDownloadFlow::GetSegments() const
{
    std::lock_guard<std::mutex> lock(m_mtxPlan);
    return m_vecSegments;
}
