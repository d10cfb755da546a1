// tarnwick-fetch [--ca FILE] URL DIR: downloads URL into DIR with the
// installer's download engine, printing one progress line per tick.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadManager.h"
#include "download/DownloadPlan.h"
#include "download/FStream.h"
#include "download/FileUtils.h"
#include "download/HttpTransfer.h"
#include "platform/SystemInfo.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

// Drives one download; the main thread waits for its outcome.
class CFetchManager : public CDownloadManager {
public:
    CFetchManager()
    {
        SetMergeCompletion([this](const MergeMap& merged, const std::set<std::wstring>& failed) {
            std::lock_guard<std::mutex> lock(m_mtxOutcome);
            m_mapMerged = merged;
            m_setFailed = failed;
            m_bMerged = true;
            m_cvOutcome.notify_all();
        });
        m_sigCode.connect([this](const int& code, const E_MSG_STEP&) {
            std::lock_guard<std::mutex> lock(m_mtxOutcome);
            if (m_nErrorCode == 0) {
                m_nErrorCode = code != 0 ? code : -1;
            }
            m_cvOutcome.notify_all();
        });
        m_sigProgress.connect([](const _tagDownloadInfo& info) {
            std::printf("%6.2f%% %s %s\n", info.percent, info.speed.c_str(), info.remaining.c_str());
            std::fflush(stdout);
        });
    }

    void Run()
    {
        StartAll();
        m_nState = STATE_DOWNLOADING;
        StartTicker();
    }

    // Waits for the merge or the first segment that gave up. Returns the
    // libcurl code of a failure, 0 after a merge.
    int Wait(MergeMap& merged, std::set<std::wstring>& failed)
    {
        std::unique_lock<std::mutex> lock(m_mtxOutcome);
        m_cvOutcome.wait(lock, [this] { return m_bMerged || m_nErrorCode != 0; });
        merged = m_mapMerged;
        failed = m_setFailed;
        return m_bMerged ? 0 : m_nErrorCode;
    }

    void Shutdown()
    {
        StopTicker();
        StopAll();
        JoinStopAll();
    }

private:
    std::mutex m_mtxOutcome;
    std::condition_variable m_cvOutcome;
    bool m_bMerged = false;
    int m_nErrorCode = 0;
    MergeMap m_mapMerged;
    std::set<std::wstring> m_setFailed;
};

int Usage()
{
    std::fprintf(stderr, "usage: tarnwick-fetch [--ca FILE] URL DIR\n");
    return kExitUsage;
}

int Fetch(const std::string& url, const std::string& dir)
{
    const std::wstring name = Utf8ToWide(FileNameFromUrl(url));
    if (!IsSafeFileName(name)) {
        std::fprintf(stderr, "error: the link names no usable file name\n");
        return kExitUsage;
    }
    std::wstring folder = Utf8ToWide(dir);
    while (folder.size() > 1 && folder.back() == L'/') {
        folder.pop_back();
    }
    const std::wstring target = folder + L"/" + name;

    const int64_t size = ProbeRemoteFile(url);
    if (size <= 0 || size > static_cast<int64_t>(UINT32_MAX)) {
        std::fprintf(stderr, "error: the size of %s could not be learned\n", url.c_str());
        return kExitFailed;
    }
    const auto segments =
        PlanSegments(url, target, static_cast<uint32_t>(size), platform::GetProcessorCount());
    if (segments.empty()) {
        std::fprintf(stderr, "error: nothing to download\n");
        return kExitFailed;
    }

    CFetchManager manager;
    for (const auto& segment : segments) {
        manager.AddSegment(segment);
    }
    manager.Run();
    CDownloadManager::MergeMap merged;
    std::set<std::wstring> failed;
    const int code = manager.Wait(merged, failed);
    manager.Shutdown();
    Singleton<CFStream>::Instance().Join();
    if (code != 0) {
        std::fprintf(stderr, "error: download failed, libcurl code %d\n", code);
        return code > 0 && code < 256 ? code : kExitFailed;
    }
    if (merged.count(target) == 0) {
        std::fprintf(stderr, "error: merging the parts of %s failed\n", WideToUtf8(target).c_str());
        return kExitFailed;
    }
    const int64_t time = Singleton<CInstallPublic>::Instance().GetFileTime(name);
    if (time > 0) {
        SetFileWriteTime(target, time);
    }
    std::printf("%s\n", WideToUtf8(target).c_str());
    return 0;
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
        return kExitFailed;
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
