// tarnwick-fetch [--ca FILE] URL DIR: downloads URL into DIR with the
// installer's download engine, printing one progress line per tick.
#include <curl/curl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadManager.h"
#include "download/DownloadPlan.h"
#include "download/FStream.h"
#include "download/HttpTransfer.h"
#include "platform/SystemInfo.h"

namespace {

// Exit statuses. The tool's own are small; a download that gave up exits
// with 100 + the libcurl code of the segment, so the two never meet.
enum E_EXIT : int {
    EXIT_DONE = 0,
    EXIT_NO_SIZE = 1,        // the probe learned no size
    EXIT_USAGE = 2,          // bad arguments, a link not http(s) or without a usable file name
    EXIT_NO_FOLDER = 3,      // the target folder is missing or not a folder
    EXIT_DISK_FULL = 4,      // no space left while writing a part file
    EXIT_CANNOT_WRITE = 5,   // a part file could not be created or written
    EXIT_MERGE_FAILED = 6,   // the parts could not be joined into the target
    EXIT_PATH_TOO_LONG = 7,  // a part file's path would not fit whole
    EXIT_CURL_BASE = 100,    // + libcurl code of a download that gave up
};

// Drives one download through the engine's download manager; the main thread
// waits for its outcome.
class CFetchSession {
public:
    CFetchSession()
    {
        m_manager.SetMergeCompletion(
            [this](const CDownloadManager::MergeMap& merged, const std::set<std::wstring>& failed) {
                std::lock_guard<std::mutex> lock(m_mtxOutcome);
                m_mapMerged = merged;
                m_setFailed = failed;
                m_bMerged = true;
                m_cvOutcome.notify_all();
            });
        m_manager.ConnectCode([this](const int& code, const E_MSG_STEP&) {
            std::lock_guard<std::mutex> lock(m_mtxOutcome);
            if (m_nErrorCode == 0) {
                m_nErrorCode = code != 0 ? code : -1;
            }
            m_cvOutcome.notify_all();
        });
        m_manager.ConnectProgress([](const _tagDownloadInfo& info) {
            std::printf("%6.2f%% %s %s\n", info.percent, info.speed.c_str(), info.remaining.c_str());
            std::fflush(stdout);
        });
    }

    void Run(const std::vector<std::shared_ptr<CDownloadFile>>& segments)
    {
        for (const auto& segment : segments) {
            m_manager.AddSegment(segment);
        }
        m_manager.StartAll();
        m_manager.BeginDownloading();
    }

    // Waits for the merge or the first segment that gave up. Returns the
    // libcurl code of a failure, 0 after a merge.
    int Wait(CDownloadManager::MergeMap& merged, std::set<std::wstring>& failed)
    {
        std::unique_lock<std::mutex> lock(m_mtxOutcome);
        m_cvOutcome.wait(lock, [this] { return m_bMerged || m_nErrorCode != 0; });
        merged = m_mapMerged;
        failed = m_setFailed;
        return m_bMerged ? 0 : m_nErrorCode;
    }

    void Shutdown()
    {
        m_manager.StopTicker();
        m_manager.StopAll();
        m_manager.WaitStopAll();
    }

private:
    std::mutex m_mtxOutcome;
    std::condition_variable m_cvOutcome;
    bool m_bMerged = false;
    int m_nErrorCode = 0;
    CDownloadManager::MergeMap m_mapMerged;
    std::set<std::wstring> m_setFailed;
    // Last, so it goes first: its workers call into the members above.
    CDownloadManager m_manager;
};

int Usage()
{
    std::fprintf(stderr, "usage: tarnwick-fetch [--ca FILE] URL DIR\n");
    return EXIT_USAGE;
}

// The folder the file goes into, without trailing slashes ("" for the root).
// EXIT_DONE when it is usable, else the exit status (the reason is printed).
int TargetFolder(const std::string& dir, std::wstring& folder)
{
    if (dir.empty()) {
        std::fprintf(stderr, "error: no target folder given\n");
        return EXIT_USAGE;
    }
    folder = Utf8ToWide(dir);
    if (folder.empty()) {
        std::fprintf(stderr, "error: the target folder's name is not valid UTF-8\n");
        return EXIT_USAGE;
    }
    if (!FileExists(folder) || IsRegularFile(folder)) {
        std::fprintf(stderr, "error: the target folder %s does not exist or is not a folder\n", dir.c_str());
        return EXIT_NO_FOLDER;
    }
    while (!folder.empty() && folder.back() == L'/') {
        folder.pop_back();
    }
    return EXIT_DONE;
}

// Words and status for a download that gave up: a write error is told by
// the reason a segment recorded, anything else by the libcurl code.
int ReportDownloadFailure(int code, const std::vector<std::shared_ptr<CDownloadFile>>& segments)
{
    if (code == CURLE_WRITE_ERROR) {
        for (const auto& segment : segments) {
            const int error = segment->GetLastWriteError();
            if (error == ENOSPC || error == EDQUOT) {
                std::fprintf(stderr, "error: no space left on the disk for %s\n",
                             WideToUtf8(segment->GetPartPath()).c_str());
                return EXIT_DISK_FULL;
            }
            if (error != 0) {
                std::fprintf(stderr, "error: cannot write %s: %s\n",
                             WideToUtf8(segment->GetPartPath()).c_str(), std::strerror(error));
                return EXIT_CANNOT_WRITE;
            }
        }
    }
    std::fprintf(stderr, "error: download failed, libcurl code %d (%s)\n", code,
                 curl_easy_strerror(static_cast<CURLcode>(code)));
    return code > 0 && code < 100 ? EXIT_CURL_BASE + code : EXIT_CURL_BASE;
}

int Fetch(const std::string& url, const std::string& dir)
{
    // The probe and every segment keep this scheme, redirects included.
    if (!IsTransferScheme(UrlScheme(url))) {
        std::fprintf(stderr, "error: only http and https links can be fetched\n");
        return EXIT_USAGE;
    }
    const std::wstring name = Utf8ToWide(FileNameFromUrl(url));
    if (!IsSafeFileName(name)) {
        std::fprintf(stderr, "error: the link names no usable file name\n");
        return EXIT_USAGE;
    }
    std::wstring folder;
    const int status = TargetFolder(dir, folder);
    if (status != EXIT_DONE) {
        return status;
    }
    const std::wstring target = folder + L"/" + name;

    int64_t serverTime = 0;
    const int64_t size = ProbeRemoteFile(url, &serverTime);
    if (size <= 0 || size > static_cast<int64_t>(UINT32_MAX)) {
        std::fprintf(stderr, "error: the size of %s could not be learned\n", url.c_str());
        return EXIT_NO_SIZE;
    }
    const auto segments =
        PlanSegments(url, target, static_cast<uint32_t>(size), platform::GetProcessorCount(), serverTime);
    if (segments.empty()) {
        // The name is safe and the size known: only the part paths can fail.
        std::fprintf(stderr, "error: the path %s is too long for its part files\n",
                     WideToUtf8(target).c_str());
        return EXIT_PATH_TOO_LONG;
    }

    CFetchSession session;
    session.Run(segments);
    CDownloadManager::MergeMap merged;
    std::set<std::wstring> failed;
    const int code = session.Wait(merged, failed);
    session.Shutdown();
    Singleton<CFStream>::Instance().Join();
    if (code != 0) {
        return ReportDownloadFailure(code, segments);
    }
    if (merged.count(target) == 0) {
        std::fprintf(stderr, "error: joining the parts of %s failed\n", WideToUtf8(target).c_str());
        return EXIT_MERGE_FAILED;
    }
    if (serverTime > 0) {
        SetFileWriteTime(target, serverTime);
    }
    std::printf("%s\n", WideToUtf8(target).c_str());
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string ca;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--ca") == 0) {
        if (arg + 1 >= argc) {
            return Usage();
        }
        ca = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg != 2) {
        return Usage();
    }
    if (!HttpGlobalInit()) {
        std::fprintf(stderr, "error: libcurl could not be initialised\n");
        return EXIT_CURL_BASE + CURLE_FAILED_INIT;
    }
    if (!ca.empty()) {
        SetCaBundle(ca);
    }
    const int result = Fetch(argv[arg], argv[arg + 1]);
    Singleton<CFStream>::Release();
    Singleton<CInstallPublic>::Release();
    HttpGlobalCleanup();
    return result;
}
