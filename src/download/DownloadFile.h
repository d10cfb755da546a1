// CDownloadFile: one byte range of a remote file, downloaded on a worker
// thread into its own part file "<target>_<index>", resumable, three attempts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "download/DownloadInfo.h"

typedef void CURL;

// Ownership: created with std::make_shared and shared by the download window
// and the download manager; owners call Stop() before dropping it (the
// destructor also joins a worker that is still running).
//
// Threads: SetRange/SetHandlers before Start(). Start, Stop, RequestStop and
// Join may come from the window thread and the manager's threads (serialised
// by a control lock). The worker thread runs every transfer, both libcurl
// callbacks and all three handlers; only Start calls the error handler on the
// caller's thread, when no worker could be created. GetProgress() is for the
// manager's ticker.
//
// A segment asks for everything from its position to the end of the file and
// ends the transfer itself at its own end. Only an answer that belongs to the
// probed file is written: its range starts at the asked position, its total
// size (Content-Range, or Content-Length of a whole-file answer) is the probed
// size and its Last-Modified, when both are known, the probed time; a range
// request carries If-Range with that time. Any other answer (an HTTP error, a
// range ignored, a file changed on the server) is a failed attempt that writes
// nothing. An attempt ends when it receives nothing for the stall limit
// (GetSegmentStallTimeout), not after a fixed time: a slow link keeps going.
//
// Two faults cannot be mended by resuming, only by probing and planning the
// file again, and the segment remembers them (NeedsReplan): an answer refused
// because it does not belong to the probed file (a range ignored on a resume,
// another size, total or time), and a part file that vanished while the
// segment wrote it (deleted or replaced at its path). The latter gives up at
// once with CURLE_WRITE_ERROR: those bytes went nowhere, so the segment is not
// finished.
class CDownloadFile {
public:
    using ProgressHandler = std::function<void(const _tagDownloadInfo&)>;
    using FinishedHandler = std::function<void(const std::wstring&)>;
    using ErrorHandler = std::function<void(const int&)>;

    enum E_STATE : int32_t { STATE_IDLE = 0, STATE_RUNNING = 1, STATE_FINISHED = 2, STATE_STOPPED = 3 };

    static constexpr int kMaxAttempts = 3;
    static constexpr int kPauseMs = 50;
    // The error handler's code when no worker thread could be created (a
    // process or thread limit reached); outside libcurl's codes.
    static constexpr int kErrorNoWorker = 1001;

    CDownloadFile(const std::string& url, const std::wstring& targetPath);
    ~CDownloadFile();
    CDownloadFile(const CDownloadFile&) = delete;
    CDownloadFile& operator=(const CDownloadFile&) = delete;

    // Stores the range, names the part file "<target>_<offset/segmentSize>" and
    // deletes any part file left from an earlier plan. False when the part
    // path does not fit whole (MakePartPath): then nothing is deleted, the part
    // path stays empty and Start refuses.
    bool SetRange(uint32_t offset, uint32_t length, uint32_t segmentSize);
    // The remote file as the plan probed it: its size and server time (0 when
    // the server sent none). Without this call the first attempt probes.
    void SetRemoteFile(uint32_t totalSize, int64_t serverTime);
    void SetHandlers(ProgressHandler progress, FinishedHandler finished, ErrorHandler error);

    // False (and nothing done) when finished or without a part path. Otherwise joins an earlier worker,
    // resets the attempt count and runs a new worker; resumes from the part file.
    // When the worker thread cannot be created (std::system_error), nothing
    // is written, the segment is Stopped, the error handler receives
    // kErrorNoWorker on the calling thread (no lock of this object held) and
    // the result is false.
    bool Start();
    // RequestStop then Join: false when no worker existed.
    bool Stop();
    // Marks a running segment Stopped and sets the stop flag, without waiting:
    // the worker ends at its next block, or within about a second while its
    // transfer receives nothing. Stopping many segments is quick when every
    // stop is requested first and the joins follow.
    void RequestStop();
    // Joins the worker, if any, and closes the part file; false when there
    // was none. Waits for the whole transfer unless the worker is ending
    // (finished, given up or stop requested).
    bool Join();
    // The last answer did not belong to the probed file, or the part file
    // vanished: resuming cannot finish this segment, a new plan can.
    bool NeedsReplan() const { return m_bReplan.load(); }
    bool IsFinished() const;
    int32_t GetState() const { return m_nState.load(); }

    // Ticker thread: this segment's share of the whole file in percent, its
    // current speed (bytes/s) and bytes on disk. Outputs are left untouched
    // when nothing can be computed; callers zero them first.
    void GetProgress(double& percent, double& speed, uint32_t& bytes);

    const std::wstring GetPartPath() const { return m_strPartPath; }
    const std::wstring GetTargetPath() const { return m_strTargetPath; }
    const std::string& GetUrl() const { return m_strUrl; }
    uint32_t GetOffset() const { return m_nOffset; }
    uint32_t GetLength() const { return m_nLength; }
    uint32_t GetSegmentIndex() const { return m_nSegmentIndex; }
    uint32_t GetReceived() const { return m_nReceived.load(); }
    // errno of the last failure to open or write the part file (ENOSPC for a
    // full disk), 0 when none; the reason behind a write error (code 23).
    int GetLastWriteError() const { return m_nWriteError.load(); }

    // libcurl callbacks (public for the C trampolines only).
    struct _tagProgressContext {
        const std::string* pUrl = nullptr;
        CURL* pCurl = nullptr;
        const std::atomic<uint32_t>* pTotalSize = nullptr;
        const uint32_t* pExistingBytes = nullptr;
        CDownloadFile* pOwner = nullptr;
    };
    struct _tagWriteContext {
        FILE* pFile = nullptr;
        CDownloadFile* pOwner = nullptr;
        std::mutex mtxWrite;
    };
    static size_t OnWrite(char* data, size_t size, size_t count, void* writeContext);
    static int OnProgress(void* progressContext, double dltotal, double dlnow, double ultotal, double ulnow);

private:
    void WorkerLoop();
    void TransferOnce();
    bool PrepareTransfer();
    void RefreshProgressContext();
    void ReleaseTransfer();
    void CloseFile();
    static uint32_t PartFileSize(const std::wstring& path);
    // First byte of the remote file this attempt asks for.
    uint32_t ResumePosition() const;
    // Worker thread, at the first block of an attempt: the answer is the
    // asked part of the probed file (status, range, total size, time).
    bool AnswerBelongsToFile() const;
    // Worker thread: the open part file is still the file at the part path
    // (not deleted, not replaced); true when none is open.
    bool PartFileInPlace();
    // Worker thread: the part file vanished; the segment gives up at once.
    void GiveUpOnLostPart();
    // Worker thread, from OnProgress: true when the attempt has received
    // nothing for the stall limit.
    bool Stalled(double dlnow);

    std::thread m_thWorker;
    std::atomic<bool> m_bStop{false};
    ProgressHandler m_fnProgress;
    FinishedHandler m_fnFinished;
    ErrorHandler m_fnError;
    _tagProgressContext m_progressContext;
    _tagWriteContext m_writeContext;
    uint32_t m_nExistingBytes = 0;  // worker thread
    CURL* m_pCurl = nullptr;        // worker thread; freed under m_mtxHandle
    uint32_t m_nOffset = 0;
    int32_t m_nFailedAttempts = 0;  // worker thread (reset by Start before it runs)
    std::atomic<int32_t> m_nState{STATE_IDLE};
    std::atomic<uint32_t> m_nTotalSize{0};
    std::atomic<int64_t> m_nServerTime{0};  // probed Last-Modified, 0 when unknown
    std::atomic<int> m_nWriteError{0};
    std::mutex m_mtxHandle;
    std::mutex m_mtxControl;  // serialises Start/Stop on m_thWorker
    std::wstring m_strTargetPath;
    std::wstring m_strPartPath;
    std::string m_strUrl;
    uint32_t m_nSegmentIndex = 0;
    uint32_t m_nLength = 0;
    std::atomic<uint32_t> m_nReceived{0};
    std::atomic<double> m_dSpeed{0.0};
    uint32_t m_nSegmentSize = 0;
    double m_dLastPercent = 0.0;         // ticker thread
    bool m_bRangeChecked = false;        // worker thread: status of this attempt checked
    std::atomic<bool> m_bReplan{false};  // set and cleared by the worker
    // Worker thread: the stall clock of the current attempt.
    std::chrono::steady_clock::time_point m_tpLastByte;
    double m_dLastNow = 0.0;  // bytes of this attempt at the last byte seen
    bool m_bStalled = false;  // this attempt was ended by the stall limit
};
