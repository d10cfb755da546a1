// CMsgManager: settings fetch, install queue, installation thread, merge-done
// handling and the window session of the message hub.
#include "install/MsgManager.h"

#include <utility>

#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadPlan.h"
#include "download/HttpTransfer.h"
#include "download/ProbeRemoteFiles.h"
#include "install/OLInteractFactory.h"
#include "platform/Folders.h"

namespace {

// The progress file the setup package writes, in the run's private folder
// (never at a fixed name in the shared temp folder, where another user could
// have put a FIFO, a link or a file of their own). Empty, so that no progress
// file is used, when that folder cannot be made.
std::wstring RunProgressFile()
{
    const std::wstring folder = platform::GetRunFolder();
    return folder.empty() ? std::wstring() : folder + CMsgManager::kProgressFileName;
}

// The progress file and the copy the runner reads, where they exist.
void RemoveProgressFiles(const std::wstring& progressFile)
{
    if (progressFile.empty()) return;
    RemoveFile(progressFile);
    RemoveFile(progressFile + L"1");
}

}  // namespace

bool ParseRemoteSettings(const std::string& text, std::string& offlineUrl,
                         std::map<std::string, uint32_t>& links)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    return ParseUrlList(text.substr(eq + 1), ',', offlineUrl, links);
}

bool LinksKeepScheme(const std::map<std::string, uint32_t>& links, const std::string& settingsUrl)
{
    const std::string scheme = UrlScheme(settingsUrl);
    if (!IsTransferScheme(scheme)) return false;
    for (const auto& link : links) {
        if (UrlScheme(link.first) != scheme) return false;
    }
    return true;
}

bool IsUsableOfflineLink(const std::string& link, const std::string& settingsUrl)
{
    const std::string scheme = UrlScheme(link);
    return scheme == "https" || (scheme == "http" && UrlScheme(settingsUrl) == "http");
}

CMsgManager::CMsgManager()
{
    SetMergeCompletion([this](const MergeMap& merged, const std::set<std::wstring>& failed) {
        OnMergeDone(merged, failed);
    });
}

CMsgManager::~CMsgManager()
{
    BeginClosing();
    // The ticker wakes at once when its quit flag is signalled.
    StopTicker();
    // The installation thread waits for its current installer; no new one can
    // start now that closing is set.
    if (m_thInstall.joinable()) m_thInstall.join();
    // Start-all and stop-all walk the list once; Stop joins each worker.
    WaitStopAll();
    WaitStartAll();
    // A fetch ends within its request limits and skips the callback now.
    if (m_thSettings.joinable()) m_thSettings.join();
    // Nothing adds segments any more: stop those still running, so that no
    // worker finishes into a new merge, then wait for a merge handed over.
    StopAllNow();
    if (IsMergeStarted()) {
        std::unique_lock<std::mutex> lock(m_mtxMerge);
        m_cvMerge.wait(lock, [this] { return m_bMergeDone; });
    }
    ClearInstallQueue();
}

void CMsgManager::BeginClosing()
{
    // Under the start lock: an installation thread either started before
    // this or never starts.
    std::lock_guard<std::mutex> lock(m_mtxInstallStart);
    m_bClosing = true;
}

void CMsgManager::BeginSession(const ProgressSlot& progress, const StepSlot& step, const CodeSlot& code)
{
    ConnectProgress(progress);
    ConnectStep(step);
    ConnectCode(code);
    BeginDownloading();
}

void CMsgManager::FetchSettings(const std::string& url, const SettingsCallback& callback)
{
    // An earlier fetch has called its callback (that is how the window learned
    // it failed); joining it rather than detaching keeps every thread owned.
    if (m_thSettings.joinable()) m_thSettings.join();
    m_strSettingsUrl = url;
    m_fnSettings = callback;
    m_thSettings = std::thread(&CMsgManager::SettingsThread, this);
}

void CMsgManager::SettingsThread()
{
    LinkMap links;
    std::string value;
    // Empty unless the whole answer arrived: a cut list is no list.
    const std::string text = FetchText(m_strSettingsUrl);
    if (!text.empty()) {
        if (ParseRemoteSettings(text, value, links)) {
            // A link of another scheme leaves every size at 0 (a failed
            // probe), which refuses the whole list; no server is asked.
            if (LinksKeepScheme(links, m_strSettingsUrl)) {
                std::vector<std::string> urls;
                urls.reserve(links.size());
                for (const auto& link : links) urls.push_back(link.first);
                // One failed probe refuses the list, so the rest need not be
                // asked; a link whose probe did not end keeps size 0.
                const uint32_t bound = MaxParallelTransfers(
                    static_cast<uint32_t>(Singleton<CInstallPublic>::Instance().GetProcessorCount()));
                const std::map<std::string, int64_t> sizes =
                    ProbeRemoteFiles(urls, bound, E_PROBE_STOP_AT_FAILURE, &m_bClosing);
                if (m_bClosing) return;
                for (auto& link : links) {
                    const auto probed = sizes.find(link.first);
                    // Sizes over 32 bits come back as 0: the plan holds 32.
                    link.second = probed == sizes.end() ? 0 : static_cast<uint32_t>(probed->second);
                }
            }
            if (!value.empty() && IsUsableOfflineLink(value, m_strSettingsUrl)) {
                Singleton<CInstallPublic>::Instance().SetOfflineUrl(Utf8ToWide(value));
            }
        }
    }
    if (m_bClosing) return;
    if (m_fnSettings) m_fnSettings(links);
}

void CMsgManager::QueueInstall(const std::wstring& targetPath)
{
    CInstallPublic& context = Singleton<CInstallPublic>::Instance();
    const std::wstring spec = context.GetRunnerName(FileNameFromPath(targetPath));
    const std::wstring progressFile = RunProgressFile();
    std::unique_ptr<IOLInteract> runner = Singleton<COLInteractFactory>::Instance().CreateRunner(
        spec, progressFile, targetPath,
        [this](const std::wstring& text, const double& percent) { OnRunnerProgress(text, percent); });
    if (!runner) return;
    std::lock_guard<std::mutex> lock(m_mtxQueue);
    m_queInstall.push_back(std::move(runner));
}

void CMsgManager::ClearInstallQueue()
{
    std::deque<std::unique_ptr<IOLInteract>> released;
    {
        std::lock_guard<std::mutex> lock(m_mtxQueue);
        released.swap(m_queInstall);
    }
    // Runners are destroyed outside the lock (their destructors join threads).
}

std::vector<std::wstring> CMsgManager::GetQueuedFiles()
{
    std::vector<std::wstring> files;
    std::lock_guard<std::mutex> lock(m_mtxQueue);
    for (const auto& runner : m_queInstall) files.push_back(runner->GetFile());
    return files;
}

void CMsgManager::BeginInstall()
{
    std::lock_guard<std::mutex> lock(m_mtxInstallStart);
    if (m_bClosing || m_bInstallStarted) return;
    m_bInstallStarted = true;
    EnterInstalling();
    m_thInstall = std::thread(&CMsgManager::InstallLoop, this);
}

void CMsgManager::InstallLoop()
{
    CInstallPublic& context = Singleton<CInstallPublic>::Instance();
    const std::wstring progressFile = RunProgressFile();
    RemoveProgressFiles(progressFile);

    bool refused = false;
    bool failed = false;
    for (;;) {
        std::unique_ptr<IOLInteract> runner;
        {
            std::lock_guard<std::mutex> lock(m_mtxQueue);
            // At shutdown the runner that is running finishes; no further one starts.
            if (m_bClosing || m_queInstall.empty()) break;
            runner = std::move(m_queInstall.front());
            m_queInstall.pop_front();
        }
        runner->Run();
        runner->WaitProgress();
        // A package that passed its check but could not be started (its
        // channel's names taken, say) did not install anything either.
        if (runner->GetRunOutcome() == E_RUN_START_FAILED) failed = true;
        if (runner->WasRefused()) {
            refused = true;
            // A package that failed its check is never reused: it keeps the
            // server's size and time, so the next attempt would take it from
            // Downloads again without a download and fail the same way.
            RemoveFile(runner->GetFile());
        }
    }

    RemoveProgressFiles(progressFile);
    EnterDone();

    const std::wstring exe = context.GetInstallDir() + context.GetDefaultExeName();
    const bool ok = !refused && !failed && !m_bMergeFailed && IsRegularFile(exe);
    EmitStep(MergeMap(), ok ? MSG_STEP_INSTALL_OK : MSG_STEP_INSTALL_FAIL);
}

void CMsgManager::OnRunnerProgress(const std::wstring& text, const double& percent)
{
    _tagDownloadInfo record;
    {
        std::lock_guard<std::mutex> lock(m_mtxInstallInfo);
        m_installInfo.text = text;
        m_installInfo.percent = percent;
        m_installInfo.kind = 2;
        record = m_installInfo;
    }
    EmitProgress(record);
}

void CMsgManager::OnMergeDone(const MergeMap& merged, const std::set<std::wstring>& failed)
{
    CInstallPublic& context = Singleton<CInstallPublic>::Instance();
    const bool closing = m_bClosing;
    for (const auto& target : merged) {
        SetFileWriteTime(target.first, context.GetFileTime(FileNameFromPath(target.first)));
        if (!closing) QueueInstall(target.first);
    }
    if (!failed.empty()) {
        m_bMergeFailed = true;
        ClearInstallQueue();
    }
    if (!closing) {
        EmitStep(merged, MSG_STEP_DOWNLOAD);
        BeginInstall();
    }
    // Notified under the lock: once the destructor can take it, this thread no
    // longer touches the hub.
    std::lock_guard<std::mutex> lock(m_mtxMerge);
    m_bMergeDone = true;
    m_cvMerge.notify_all();
}
