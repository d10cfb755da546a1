// ProbeRemoteFiles: one libcurl multi handle drives the probes of a list; its
// connection pool, capped at the bound, is shared by every probe.
#include "download/ProbeRemoteFiles.h"

#include <curl/curl.h>

#include <limits>
#include <set>

#include "download/HttpTransfer.h"

namespace {

// How long one wait for network events may last before the quit flag is
// looked at again.
constexpr int kPollMs = 50;

// A size the 32-bit plan can hold, else 0 (a failed probe rather than a size
// cut to a wrong one).
int64_t PlannableSize(int64_t size)
{
    return size > 0 && size <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max()) ? size : 0;
}

// The multi handle and the probes it runs; frees every handle however the
// call ends.
class CProbeBatch {
public:
    explicit CProbeBatch(size_t maxParallel) : m_nMaxParallel(maxParallel), m_pMulti(curl_multi_init())
    {
        if (m_pMulti == nullptr) return;
        const long bound = static_cast<long>(maxParallel);
        // Total and per host: the bound is on connections to the CDN, and a
        // list usually names one host. The pool keeps no more idle
        // connections than may be open.
        curl_multi_setopt(m_pMulti, CURLMOPT_MAX_TOTAL_CONNECTIONS, bound);
        curl_multi_setopt(m_pMulti, CURLMOPT_MAX_HOST_CONNECTIONS, bound);
        curl_multi_setopt(m_pMulti, CURLMOPT_MAXCONNECTS, bound);
    }

    ~CProbeBatch()
    {
        for (const auto& probe : m_mapRunning) {
            curl_multi_remove_handle(m_pMulti, probe.first);
            curl_easy_cleanup(probe.first);
        }
        if (m_pMulti != nullptr) curl_multi_cleanup(m_pMulti);
    }

    CProbeBatch(const CProbeBatch&) = delete;
    CProbeBatch& operator=(const CProbeBatch&) = delete;

    bool IsReady() const { return m_pMulti != nullptr; }
    bool HasRoom() const { return m_mapRunning.size() < m_nMaxParallel; }
    bool IsIdle() const { return m_mapRunning.empty(); }

    // Starts the probe of url; false (nothing started) when its handle could
    // not be set up or added.
    bool Start(const std::string& url)
    {
        CURL* easy = CreateProbeHandle(url);
        if (easy == nullptr) return false;
        if (curl_multi_add_handle(m_pMulti, easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            return false;
        }
        m_mapRunning[easy] = &url;
        return true;
    }

    // Drives the transfers once and hands each ended probe to done(url,
    // size); false when the multi handle failed (the running probes then
    // count as not ended).
    template <typename Done>
    bool Step(Done done)
    {
        int running = 0;
        if (curl_multi_perform(m_pMulti, &running) != CURLM_OK) return false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_pMulti, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            // The message is gone once its handle is removed: copy it first.
            CURL* easy = message->easy_handle;
            const int code = message->data.result;
            const auto probe = m_mapRunning.find(easy);
            if (probe == m_mapRunning.end()) continue;
            const std::string& url = *probe->second;
            const int64_t size = ReadProbeResult(easy, url, code);
            m_mapRunning.erase(probe);
            curl_multi_remove_handle(m_pMulti, easy);
            curl_easy_cleanup(easy);
            done(url, size);
        }
        return true;
    }

    // Waits for network events, at most kPollMs.
    void Wait() { curl_multi_poll(m_pMulti, nullptr, 0, kPollMs, nullptr); }

private:
    const size_t m_nMaxParallel;
    CURLM* m_pMulti;
    std::map<CURL*, const std::string*> m_mapRunning;  // probe handle -> its link (in the caller's list)
};

}  // namespace

std::map<std::string, int64_t> ProbeRemoteFiles(const std::vector<std::string>& urls, size_t maxParallel,
                                                E_PROBE_MODE mode, const std::atomic<bool>* quit)
{
    std::map<std::string, int64_t> sizes;
    CProbeBatch batch(maxParallel == 0 ? 1 : maxParallel);
    if (!batch.IsReady()) return sizes;

    std::set<std::string> started;
    bool failed = false;
    const auto done = [&](const std::string& url, int64_t size) {
        size = PlannableSize(size);
        sizes[url] = size;
        if (size == 0) failed = true;
    };
    const auto stop = [&] {
        return (failed && mode == E_PROBE_STOP_AT_FAILURE) || (quit != nullptr && quit->load());
    };

    size_t next = 0;
    while (!stop()) {
        // Ended probes make room before new ones start, so that a failure
        // just reported stops the list before more of it is asked.
        while (batch.HasRoom() && next < urls.size() && !stop()) {
            const std::string& url = urls[next++];
            if (!started.insert(url).second) continue;
            if (!batch.Start(url)) done(url, 0);
        }
        if (batch.IsIdle() || stop()) break;
        if (!batch.Step(done)) break;
        if (stop()) break;
        // Room and links left: start them before waiting on the network.
        if (batch.HasRoom() && next < urls.size()) continue;
        batch.Wait();
    }
    return sizes;
}
