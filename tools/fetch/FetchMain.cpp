// tarnwick-fetch [--ca FILE] URL DIR, or [--ca FILE] --list FILE DIR: downloads
// one link, or every link of a list in one run, into DIR with the installer's
// download engine, printing one progress line per tick.
#include <curl/curl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "platform/Arguments.h"
#include "platform/ErrorCodes.h"
#include "platform/SystemInfo.h"

namespace {

// Exit statuses. The tool's own are small; a download that gave up exits
// with 100 + the libcurl code of the segment, so the two never meet.
enum E_EXIT : int {
    EXIT_DONE = 0,
    EXIT_NO_SIZE = 1,        // the probe learned no size
    EXIT_USAGE = 2,          // bad arguments, a link not http(s) or without a usable file name,
                             // an unreadable or empty list, two links naming the same file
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
    std::fprintf(stderr,
                 "usage: tarnwick-fetch [--ca FILE] URL DIR\n"
                 "       tarnwick-fetch [--ca FILE] --list FILE DIR\n");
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
    while (!folder.empty() && folder.back() == kPathSeparator) {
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
            if (platform::IsDiskFullError(error)) {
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

// One link of the run and the file it becomes.
struct _tagFetchItem {
    std::string url;
    std::wstring name;
    std::wstring target;
    int64_t serverTime = 0;
};

// The links of a list file: one a line, surrounding blanks ignored, empty
// lines and lines starting with '#' skipped. False when it cannot be read.
bool ReadLinkList(const std::string& path, std::vector<std::string>& urls)
{
    std::ifstream list(std::filesystem::u8path(path));
    if (!list) {
        return false;
    }
    std::string line;
    while (std::getline(list, line)) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const size_t last = line.find_last_not_of(" \t\r");
        urls.push_back(line.substr(first, last - first + 1));
    }
    return !list.bad();
}

// Checks a link and the file name it gives; EXIT_DONE or the status.
int NameItem(const std::string& url, _tagFetchItem& item)
{
    // The probe and every segment keep this scheme, redirects included.
    if (!IsTransferScheme(UrlScheme(url))) {
        std::fprintf(stderr, "error: only http and https links can be fetched: %s\n", url.c_str());
        return EXIT_USAGE;
    }
    const std::wstring name = Utf8ToWide(FileNameFromUrl(url));
    if (!IsSafeFileName(name)) {
        std::fprintf(stderr, "error: the link names no usable file name: %s\n", url.c_str());
        return EXIT_USAGE;
    }
    item.url = url;
    item.name = name;
    return EXIT_DONE;
}

// Probes the item's link and appends its plan to segments; EXIT_DONE or the status.
int PlanItem(_tagFetchItem& item, std::vector<std::shared_ptr<CDownloadFile>>& segments)
{
    const int64_t size = ProbeRemoteFile(item.url, &item.serverTime);
    if (size <= 0 || size > static_cast<int64_t>(UINT32_MAX)) {
        std::fprintf(stderr, "error: the size of %s could not be learned\n", item.url.c_str());
        return EXIT_NO_SIZE;
    }
    const auto planned = PlanSegments(item.url, item.target, static_cast<uint32_t>(size),
                                      platform::GetProcessorCount(), item.serverTime);
    if (planned.empty()) {
        // The name is safe and the size known: only the part paths can fail.
        std::fprintf(stderr, "error: the path %s is too long for its part files\n",
                     WideToUtf8(item.target).c_str());
        return EXIT_PATH_TOO_LONG;
    }
    segments.insert(segments.end(), planned.begin(), planned.end());
    return EXIT_DONE;
}

// Every link is checked, and the folder, before anything is probed; every
// file is probed and planned before any segment starts; all segments run in
// one session and one merge, as the installer runs a package's files.
int Fetch(const std::vector<std::string>& urls, const std::string& dir)
{
    std::vector<_tagFetchItem> items(urls.size());
    for (size_t i = 0; i < urls.size(); ++i) {
        const int status = NameItem(urls[i], items[i]);
        if (status != EXIT_DONE) {
            return status;
        }
    }
    std::wstring folder;
    const int status = TargetFolder(dir, folder);
    if (status != EXIT_DONE) {
        return status;
    }
    std::set<std::wstring> targets;
    for (auto& item : items) {
        item.target = folder + kPathSeparator + item.name;
        if (!targets.insert(item.target).second) {
            std::fprintf(stderr, "error: two links name the same file %s\n", WideToUtf8(item.target).c_str());
            return EXIT_USAGE;
        }
    }

    std::vector<std::shared_ptr<CDownloadFile>> segments;
    for (auto& item : items) {
        const int planned = PlanItem(item, segments);
        if (planned != EXIT_DONE) {
            return planned;
        }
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
    for (const auto& item : items) {
        if (merged.count(item.target) == 0) {
            std::fprintf(stderr, "error: joining the parts of %s failed\n", WideToUtf8(item.target).c_str());
            return EXIT_MERGE_FAILED;
        }
    }
    for (const auto& item : items) {
        if (item.serverTime > 0) {
            SetFileWriteTime(item.target, item.serverTime);
        }
        std::printf("%s\n", WideToUtf8(item.target).c_str());
    }
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = platform::GetArguments(argc, argv);
    const size_t count = args.size();
    std::string ca;
    size_t arg = 1;
    if (arg < count && args[arg] == "--ca") {
        if (arg + 1 >= count) {
            return Usage();
        }
        ca = args[arg + 1];
        arg += 2;
    }
    std::vector<std::string> urls;
    if (arg < count && args[arg] == "--list") {
        if (count - arg != 3) {
            return Usage();
        }
        if (!ReadLinkList(args[arg + 1], urls)) {
            std::fprintf(stderr, "error: cannot read the list %s\n", args[arg + 1].c_str());
            return EXIT_USAGE;
        }
        if (urls.empty()) {
            std::fprintf(stderr, "error: the list %s names no links\n", args[arg + 1].c_str());
            return EXIT_USAGE;
        }
        arg += 2;
    } else if (arg < count && count - arg == 2) {
        urls.push_back(args[arg]);
        arg += 1;
    } else {
        return Usage();
    }
    if (!HttpGlobalInit()) {
        std::fprintf(stderr, "error: libcurl could not be initialised\n");
        return EXIT_CURL_BASE + CURLE_FAILED_INIT;
    }
    if (!ca.empty()) {
        SetCaBundle(ca);
    }
    const int result = Fetch(urls, args[arg]);
    Singleton<CFStream>::Release();
    Singleton<CInstallPublic>::Release();
    HttpGlobalCleanup();
    return result;
}
