// CDownloadFile: worker loop, attempts with resumption from the part file,
// and the libcurl data and progress callbacks.
#include "download/DownloadFile.h"

#include <curl/curl.h>
#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "download/HttpTransfer.h"
#include "download/TargetFiles.h"
#include "platform/FileSystem.h"

namespace {

// Large receive blocks mean fewer callbacks and fewer write calls per MiB.
constexpr long kReceiveBufferSize = 512 * 1024;
// libcurl's own low-speed check stays as a backstop: below this many bytes a
// second for the stall limit it ends an attempt too, but only once its
// speed window (several seconds) has emptied. The progress callback ends a
// stalled attempt well before that.
constexpr long kStallBytesPerSecond = 1;

// "bytes FIRST-LAST/TOTAL" of the last answer's Content-Range. False when the
// header is missing or is not of that form (a "*" total included).
bool ReadContentRange(CURL* curl, uint64_t& first, uint64_t& total)
{
    struct curl_header* header = nullptr;
    if (curl_easy_header(curl, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        header == nullptr || header->value == nullptr) {
        return false;
    }
    unsigned long long a = 0, b = 0, t = 0;
    char unit[8] = {0};
    char tail = 0;
    if (std::sscanf(header->value, " %7[A-Za-z] %llu-%llu/%llu %c", unit, &a, &b, &t, &tail) != 4 ||
        strcasecmp(unit, "bytes") != 0 || b < a || b >= t) {
        return false;
    }
    first = a;
    total = t;
    return true;
}

int XferInfoTrampoline(void* context, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                       curl_off_t ulnow)
{
    return CDownloadFile::OnProgress(context, static_cast<double>(dltotal), static_cast<double>(dlnow),
                                     static_cast<double>(ultotal), static_cast<double>(ulnow));
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(CDownloadFile::kPauseMs)); }

}  // namespace

CDownloadFile::CDownloadFile(const std::string& url, const std::wstring& targetPath)
    : m_strTargetPath(targetPath), m_strUrl(url)
{
    m_writeContext.pOwner = this;
    m_progressContext.pOwner = this;
}

CDownloadFile::~CDownloadFile()
{
    // Owners stop a segment before they drop it; this covers one that did not,
    // since a running worker must never outlive the object.
    Stop();
    CloseFile();
}

bool CDownloadFile::SetRange(uint32_t offset, uint32_t length, uint32_t segmentSize)
{
    m_nOffset = offset;
    m_nSegmentIndex = segmentSize != 0 ? offset / segmentSize : 0;
    m_nLength = length;
    m_nSegmentSize = segmentSize;
    m_strPartPath = MakePartPath(m_strTargetPath, m_nSegmentIndex);
    if (m_strPartPath.empty()) {
        return false;
    }
    RemoveFile(m_strPartPath);
    return true;
}

void CDownloadFile::SetRemoteFile(uint32_t totalSize, int64_t serverTime)
{
    m_nTotalSize = totalSize;
    m_nServerTime = serverTime > 0 ? serverTime : 0;
}

void CDownloadFile::SetHandlers(ProgressHandler progress, FinishedHandler finished, ErrorHandler error)
{
    m_fnProgress = std::move(progress);
    m_fnFinished = std::move(finished);
    m_fnError = std::move(error);
}

bool CDownloadFile::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxControl);
        if (m_nState == STATE_FINISHED || m_strPartPath.empty()) {
            return false;
        }
        if (m_thWorker.joinable() && !m_bStop && m_nState == STATE_RUNNING) {
            // Already running: joining would wait for the whole transfer.
            return true;
        }
        if (m_thWorker.joinable()) {
            // An earlier worker has ended or is about to (success, give-up, Stop).
            m_thWorker.join();
            if (m_nState == STATE_FINISHED) {
                return false;
            }
        }
        m_nState = STATE_RUNNING;
        m_bStop = false;
        m_nFailedAttempts = 0;
        try {
            m_thWorker = std::thread(&CDownloadFile::WorkerLoop, this);
            return true;
        } catch (const std::system_error&) {
            // A process or thread limit: no attempt ran, nothing was written.
            m_nState = STATE_STOPPED;
            m_bStop = true;
        }
    }
    // Outside the control lock: the owner's handler may stop or start
    // segments, this one included.
    if (m_fnError) {
        const int code = kErrorNoWorker;
        m_fnError(code);
    }
    return false;
}

bool CDownloadFile::Stop()
{
    RequestStop();
    return Join();
}

void CDownloadFile::RequestStop()
{
    std::lock_guard<std::mutex> lock(m_mtxControl);
    // A finished segment stays finished (its part file is complete), and one
    // never started stays idle.
    int32_t state = m_nState.load();
    while (state == STATE_RUNNING && !m_nState.compare_exchange_weak(state, STATE_STOPPED)) {
    }
    m_bStop = true;
}

bool CDownloadFile::Join()
{
    std::lock_guard<std::mutex> lock(m_mtxControl);
    if (!m_thWorker.joinable()) {
        return false;
    }
    // Cannot hang for long once the worker is ending: the stop flag refuses
    // the next block, and a silent transfer sees it in its progress callback,
    // which libcurl calls about once a second even while nothing arrives.
    m_thWorker.join();
    ReleaseTransfer();
    return true;
}

bool CDownloadFile::IsFinished() const { return m_nState == STATE_FINISHED; }

void CDownloadFile::GetProgress(double& percent, double& speed, uint32_t& bytes)
{
    const uint32_t total = m_nTotalSize;
    if (m_nState == STATE_FINISHED) {
        if (total > 0) {
            percent = static_cast<double>(m_nLength) / static_cast<double>(total) * 100.0;
            m_dLastPercent = percent;
        } else {
            percent = m_dLastPercent;
        }
        speed = 0.0;
        bytes = m_nLength;
        return;
    }
    const uint32_t received = m_nReceived;
    if (received != 0 && m_nLength != 0 && total != 0) {
        percent = (static_cast<double>(received) * 100.0 / static_cast<double>(m_nLength)) *
                  (static_cast<double>(m_nLength) / static_cast<double>(total));
        m_dLastPercent = percent;
        speed = m_dSpeed;
        bytes = received;
    } else {
        percent = m_dLastPercent;
    }
}

void CDownloadFile::WorkerLoop()
{
    while (!m_bStop) {
        while (m_nFailedAttempts < kMaxAttempts && !m_bStop) {
            if (m_nState == STATE_RUNNING) {
                TransferOnce();
            }
            // Pacing between attempts; a worker that is ending need not wait.
            if (!m_bStop) {
                Pause();
            }
        }
        m_nFailedAttempts = 0;
        if (!m_bStop) {
            Pause();
        }
    }
}

uint32_t CDownloadFile::PartFileSize(const std::wstring& path)
{
    // Only a regular file counts: a folder under the part's name would
    // otherwise read as a huge size and pass for a finished segment.
    const int64_t size = GetFileSize64(path);
    if (size <= 0) {
        return 0;
    }
    return size > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(size);
}

uint32_t CDownloadFile::ResumePosition() const
{
    // Computed in 32 bits, like every offset of a file below 4 GiB.
    return m_nSegmentIndex * m_nSegmentSize + m_nExistingBytes;
}

bool CDownloadFile::PrepareTransfer()
{
    m_nExistingBytes = PartFileSize(m_strPartPath);
    if (m_nTotalSize < 1) {
        int64_t serverTime = 0;
        const int64_t size = ProbeRemoteFile(m_strUrl, &serverTime);
        // A size beyond 32 bits would be cut to a wrong one: a failed probe.
        if (size > 0 && size <= static_cast<int64_t>(UINT32_MAX)) {
            m_nServerTime = serverTime;
            m_nTotalSize = static_cast<uint32_t>(size);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_writeContext.mtxWrite);
        if (m_writeContext.pFile == nullptr) {
            m_writeContext.pFile = platform::OpenFile(m_strPartPath, "ab+");
            if (m_writeContext.pFile == nullptr) {
                m_nWriteError = errno;
            } else {
                // Every block goes to the file in one write call, so the
                // file's size always equals the bytes taken.
                std::setvbuf(m_writeContext.pFile, nullptr, _IONBF, 0);
            }
        }
    }
    m_dSpeed = 0.0;
    m_nReceived = m_nExistingBytes;
    if (m_nExistingBytes < m_nLength) {
        return true;
    }
    m_nReceived = m_nLength;
    return false;
}

void CDownloadFile::RefreshProgressContext()
{
    m_progressContext.pUrl = &m_strUrl;
    m_progressContext.pCurl = m_pCurl;
    m_progressContext.pTotalSize = &m_nTotalSize;
    m_progressContext.pExistingBytes = &m_nExistingBytes;
    m_progressContext.pOwner = this;
}

void CDownloadFile::TransferOnce()
{
    int code = CURLE_FAILED_INIT;
    bool requested = false;
    if (m_pCurl == nullptr) {
        m_pCurl = curl_easy_init();
        if (!PrepareTransfer()) {
            m_bStop = true;
            m_nState = STATE_FINISHED;
            m_nExistingBytes = PartFileSize(m_strPartPath);
            m_nReceived = m_nExistingBytes;
            RefreshProgressContext();
            ReleaseTransfer();
            if (m_fnFinished) {
                m_fnFinished(m_strTargetPath);
            }
            return;
        }
    }
    if (m_pCurl != nullptr && m_nTotalSize != 0 && !PartFileInPlace()) {
        // The bytes of earlier attempts went into a file that is gone: the
        // part path no longer tells where this segment stands.
        GiveUpOnLostPart();
        std::lock_guard<std::mutex> lock(m_mtxHandle);
        curl_easy_cleanup(m_pCurl);
        m_pCurl = nullptr;
        return;
    }
    if (m_pCurl != nullptr && m_nTotalSize != 0) {
        m_nExistingBytes = PartFileSize(m_strPartPath);
        RefreshProgressContext();
        m_nReceived = m_nExistingBytes;
        const uint32_t resumeFrom = ResumePosition();
        curl_easy_setopt(m_pCurl, CURLOPT_URL, m_strUrl.c_str());
        curl_easy_setopt(m_pCurl, CURLOPT_HEADER, 0L);
        // No limit on an attempt that keeps receiving; one that receives
        // nothing for the stall limit ends with code 28.
        curl_easy_setopt(m_pCurl, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
        curl_easy_setopt(m_pCurl, CURLOPT_LOW_SPEED_TIME, GetSegmentStallTimeout());
        curl_easy_setopt(m_pCurl, CURLOPT_CONNECTTIMEOUT, GetSegmentConnectTimeout());
        curl_easy_setopt(m_pCurl, CURLOPT_DNS_CACHE_TIMEOUT, 5L);
        curl_easy_setopt(m_pCurl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(m_pCurl, CURLOPT_WRITEDATA, &m_writeContext);
        curl_easy_setopt(m_pCurl, CURLOPT_WRITEFUNCTION, &CDownloadFile::OnWrite);
        curl_easy_setopt(m_pCurl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_pCurl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumeFrom));
        curl_easy_setopt(m_pCurl, CURLOPT_XFERINFOFUNCTION, XferInfoTrampoline);
        curl_easy_setopt(m_pCurl, CURLOPT_XFERINFODATA, &m_progressContext);
        curl_easy_setopt(m_pCurl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_pCurl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(m_pCurl, CURLOPT_NOSIGNAL, 1L);
        // An error answer is a failed attempt, never data for the part file.
        curl_easy_setopt(m_pCurl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(m_pCurl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        // The answer's Last-Modified, compared with the probed time.
        curl_easy_setopt(m_pCurl, CURLOPT_FILETIME, 1L);
        // A range of a file that changed since the probe must not be joined
        // to bytes of the old one: with If-Range the server answers such a
        // request with the whole new file, which is refused.
        struct curl_slist* headers = nullptr;
        const int64_t serverTime = m_nServerTime;
        if (resumeFrom > 0 && serverTime > 0) {
            const std::string ifRange = "If-Range: " + FormatHttpDate(serverTime);
            headers = curl_slist_append(headers, ifRange.c_str());
            curl_easy_setopt(m_pCurl, CURLOPT_HTTPHEADER, headers);
        }
        ApplyTlsSettings(m_pCurl);
        m_bRangeChecked = false;
        m_tpLastByte = std::chrono::steady_clock::now();
        m_dLastNow = 0.0;
        m_bStalled = false;
        // The link's own scheme for the request and every redirect; a link of
        // another scheme is a failed attempt with that code, never a request.
        code = ApplySchemeSettings(m_pCurl, m_strUrl);
        if (code == CURLE_OK) {
            code = curl_easy_perform(m_pCurl);
        }
        requested = true;
        curl_easy_setopt(m_pCurl, CURLOPT_HTTPHEADER, static_cast<struct curl_slist*>(nullptr));
        curl_slist_free_all(headers);
        if (code == CURLE_ABORTED_BY_CALLBACK && m_bStalled) {
            code = CURLE_OPERATION_TIMEDOUT;
        }
        if (code == CURLE_RANGE_ERROR) {
            // A 200 with the whole file to a resumed request: this server
            // will not resume it, a plan from byte 0 will do.
            m_bReplan = true;
        }
    }

    if (code != CURLE_OK) {
        if (m_nReceived >= m_nLength && !PartFileInPlace()) {
            GiveUpOnLostPart();
        } else if (m_nReceived >= m_nLength) {
            // The normal end: OnWrite refused the block after the segment's end.
            m_nState = STATE_FINISHED;
            m_bStop = true;
            CloseFile();
            if (m_fnFinished) {
                m_fnFinished(m_strTargetPath);
            }
        } else {
            ++m_nFailedAttempts;
            if (m_pCurl != nullptr && m_nFailedAttempts >= kMaxAttempts) {
                // Set first: whoever the handler tells may start this
                // segment again at once, and must see this worker ending.
                m_bStop = true;
                if (m_fnError) {
                    m_fnError(code);
                }
            }
        }
    } else if (m_nReceived >= m_nLength && !PartFileInPlace()) {
        GiveUpOnLostPart();
    } else {
        CloseFile();
        if (m_nReceived >= m_nLength) {
            m_bStop = true;
            m_nState = STATE_FINISHED;
            if (m_fnFinished) {
                m_fnFinished(m_strTargetPath);
            }
        } else if (requested && m_nReceived == m_nExistingBytes) {
            // A clean end without a single byte would repeat forever (the
            // remote file is shorter than planned): count it as a failure.
            ++m_nFailedAttempts;
            if (m_nFailedAttempts >= kMaxAttempts) {
                m_bStop = true;
                if (m_fnError) {
                    const int partial = CURLE_PARTIAL_FILE;
                    m_fnError(partial);
                }
            }
        }
    }

    std::lock_guard<std::mutex> lock(m_mtxHandle);
    if (m_pCurl != nullptr) {
        curl_easy_cleanup(m_pCurl);
        m_pCurl = nullptr;
    }
}

size_t CDownloadFile::OnWrite(char* data, size_t size, size_t count, void* writeContext)
{
    _tagWriteContext* context = static_cast<_tagWriteContext*>(writeContext);
    CDownloadFile* self = context->pOwner;
    std::lock_guard<std::mutex> lock(context->mtxWrite);
    if (self->m_bStop) {
        return 0;
    }
    if (!self->m_bRangeChecked) {
        // Checked before the first byte is written, so a refused answer
        // leaves the part file as it was.
        if (!self->AnswerBelongsToFile()) {
            self->m_bReplan = true;
            return 0;
        }
        self->m_bReplan = false;
        self->m_bRangeChecked = true;
    }
    const uint32_t received = self->m_nReceived;
    if (received >= self->m_nLength) {
        return 0;
    }
    // Without a part file nothing is taken and nothing counts as received:
    // advancing the count first would let a short segment pass for finished
    // with no byte on disk.
    if (context->pFile == nullptr) {
        return 0;
    }
    uint64_t n = static_cast<uint64_t>(size) * count;
    if (received + n > self->m_nLength) {
        n = self->m_nLength - received;
    }
    self->m_nReceived = received + static_cast<uint32_t>(n);
    errno = 0;
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(n), context->pFile);
    std::fflush(context->pFile);
    if (written < n) {
        self->m_nWriteError = errno;
        // Only what reached the file counts as received.
        self->m_nReceived = received + static_cast<uint32_t>(written);
    }
    if (written == 0) {
        return 0;
    }
    if (self->m_nReceived == self->m_nLength) {
        return 0;
    }
    return written;
}

bool CDownloadFile::AnswerBelongsToFile() const
{
    long status = 0;
    curl_easy_getinfo(m_pCurl, CURLINFO_RESPONSE_CODE, &status);
    const uint64_t position = ResumePosition();
    const uint64_t total = m_nTotalSize;
    if (status == 206) {
        // Also the answer to a range request that a server answered with a
        // range of another file, or of another place in this one.
        uint64_t first = 0;
        uint64_t answerTotal = 0;
        if (!ReadContentRange(m_pCurl, first, answerTotal) || first != position || answerTotal != total) {
            return false;
        }
    } else if (status == 200 && position == 0) {
        // The whole file: its length is the file's size. A ranged request
        // answered with 200 (range ignored, If-Range not met) never gets here.
        curl_off_t length = -1;
        if (curl_easy_getinfo(m_pCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
            length < 0 || static_cast<uint64_t>(length) != total) {
            return false;
        }
    } else {
        return false;
    }
    const int64_t probed = m_nServerTime;
    long answerTime = -1;
    if (probed > 0 && curl_easy_getinfo(m_pCurl, CURLINFO_FILETIME, &answerTime) == CURLE_OK &&
        answerTime >= 0 && static_cast<int64_t>(answerTime) != probed) {
        return false;
    }
    return true;
}

int CDownloadFile::OnProgress(void* progressContext, double dltotal, double dlnow, double, double)
{
    _tagProgressContext* context = static_cast<_tagProgressContext*>(progressContext);
    CDownloadFile* self = context->pOwner;
    // A stopped segment ends its transfer here too: a connection that sends
    // nothing never reaches OnWrite, and Stop() (window close, retry) would
    // otherwise wait for the 180 s limit. libcurl calls this about once a
    // second even while no data arrives, which also lets the stall limit end
    // a silent attempt within a second of it.
    if (self->m_bStop) {
        return 1;
    }
    if (self->Stalled(dlnow)) {
        return 1;
    }
    curl_off_t speedSample = 0;
    curl_easy_getinfo(context->pCurl, CURLINFO_SPEED_DOWNLOAD_T, &speedSample);
    if (dlnow < 0.01) {
        return 0;
    }
    self->m_dSpeed = static_cast<double>(speedSample);
    if (!self->m_fnProgress) {
        return 0;
    }
    const double total = static_cast<double>(context->pTotalSize->load());
    _tagDownloadInfo info;
    info.url = *context->pUrl;
    info.percent = total > 0.0 ? std::floor((total - (dltotal - dlnow)) * 100.0 / total) : 0.0;
    info.segment = static_cast<int32_t>(self->m_nSegmentIndex);
    self->m_fnProgress(info);
    return 0;
}

bool CDownloadFile::Stalled(double dlnow)
{
    const auto now = std::chrono::steady_clock::now();
    if (dlnow > m_dLastNow) {
        m_dLastNow = dlnow;
        m_tpLastByte = now;
        return false;
    }
    if (now - m_tpLastByte < std::chrono::seconds(GetSegmentStallTimeout())) {
        return false;
    }
    m_bStalled = true;
    return true;
}

bool CDownloadFile::PartFileInPlace()
{
    std::lock_guard<std::mutex> lock(m_writeContext.mtxWrite);
    if (m_writeContext.pFile == nullptr) {
        return true;
    }
    // Deleted, or replaced by another file under the part's name.
    return platform::IsOpenFileAtPath(m_writeContext.pFile, m_strPartPath);
}

void CDownloadFile::GiveUpOnLostPart()
{
    m_bReplan = true;
    CloseFile();
    m_bStop = true;
    if (m_fnError) {
        const int code = CURLE_WRITE_ERROR;
        m_fnError(code);
    }
}

void CDownloadFile::ReleaseTransfer()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxHandle);
        if (m_pCurl != nullptr) {
            curl_easy_cleanup(m_pCurl);
            m_pCurl = nullptr;
        }
    }
    m_bStop = true;
    CloseFile();
}

void CDownloadFile::CloseFile()
{
    std::lock_guard<std::mutex> lock(m_writeContext.mtxWrite);
    if (m_writeContext.pFile != nullptr) {
        std::fclose(m_writeContext.pFile);
        m_writeContext.pFile = nullptr;
    }
}
