// Our own small HTTP/1.1 server on 127.0.0.1 for download tests: serves
// in-memory or generated files with HEAD, byte ranges (If-Range by date),
// Last-Modified and, on request, chunked encoding, and misbehaves on request
// from a per-path queue of faults.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackSocket.h"

// What one answer does wrong. Fields combine (for example Slow plus
// CloseAfterBytes); the factories build the common single faults.
struct _tagFault {
  int64_t nCloseAfterBytes = -1;  // close the connection after this many body bytes
  int nStallMs = 0;               // pause this long ...
  int64_t nStallAtByte = -1;      // ... before the answer (-1) or before body byte N
  int nStatus = 0;                // answer with this status and a short text body
  bool bIgnoreRange = false;      // answer 200 with the whole file despite a Range header
  bool bOmitContentLength = false;  // no Content-Length: body ends when the connection closes
  bool bChunked = false;  // file body in chunked encoding, no Content-Length; a close
                          // (nCloseAfterBytes) then comes before the last chunk
  bool bOmitLastModified = false;
  std::string strRedirectTo;  // "/path" on this server, or a full URL
  int nRedirectStatus = 302;
  int64_t nBytesPerSecond = 0;  // pace the body to this rate (0: full speed)
  std::string strMethod;        // only requests with this method take the fault (empty: any)

  static _tagFault CloseAfterBytes(int64_t bytes);
  static _tagFault Stall(int ms, int64_t atByte = -1);
  static _tagFault Status(int code);
  static _tagFault IgnoreRange();
  static _tagFault OmitContentLength();
  static _tagFault Chunked();
  static _tagFault OmitLastModified();
  static _tagFault Redirect(const std::string& to, int status = 302);
  static _tagFault Slow(int64_t bytesPerSecond);
  // Restricts the fault to one method, e.g. .OnlyFor("GET") so that a HEAD
  // probe does not use up a fault meant for the download.
  _tagFault& OnlyFor(const std::string& method);
};

// One request as the server saw it, in arrival order.
struct _tagRequestRecord {
  std::string strMethod;
  std::string strPath;   // request target without the query
  std::string strRange;  // value of the Range header, empty when absent
  std::string strIfRange;  // value of the If-Range header, empty when absent
  bool bFaulted = false; // a fault was applied to this request
};

// Serves on 127.0.0.1, on a port chosen by the system. One thread accepts;
// each connection has its own thread (HTTP/1.1 keep-alive is honoured).
// All public methods are thread-safe and may be called while requests are
// being served. Stop() wakes every stalled or paced answer, shuts down every
// open connection and joins all threads; the destructor calls it.
class CFaultServer {
 public:
  // Fills `length` bytes of the file starting at `offset`; called on
  // connection threads, so it must be thread-safe.
  using Generator = std::function<void(uint64_t offset, char* buffer, size_t length)>;
  static constexpr time_t kDefaultModified = 1700000000;  // 2023-11-14 22:13:20 UTC

  CFaultServer();
  ~CFaultServer();
  CFaultServer(const CFaultServer&) = delete;
  CFaultServer& operator=(const CFaultServer&) = delete;

  bool Start();
  void Stop();

  int Port() const { return m_nPort.load(); }
  std::string BaseUrl() const;                    // "http://127.0.0.1:PORT"
  std::string Url(const std::string& path) const; // BaseUrl() + path

  // Files are keyed by their request path ("/x86/setup.exe"); adding a path
  // again replaces the file. lastModified < 0 means no Last-Modified header.
  void AddFile(const std::string& path, const std::string& content,
               time_t lastModified = kDefaultModified);
  void AddFile(const std::string& path, uint64_t size, Generator generator,
               time_t lastModified = kDefaultModified);
  // A file of the deterministic pattern of support/TestFiles.h.
  void AddPatternFile(const std::string& path, uint64_t size, uint64_t seed = 1,
                      time_t lastModified = kDefaultModified);
  void RemoveFile(const std::string& path);

  // Queues a fault for the next matching request of path (first in, first
  // out). A standing fault applies to every request once the queue is empty.
  void AddFault(const std::string& path, const _tagFault& fault);
  void SetStandingFault(const std::string& path, const _tagFault& fault);
  void ClearFaults(const std::string& path);
  size_t PendingFaults(const std::string& path) const;

  std::vector<_tagRequestRecord> Requests() const;
  // Requests for path, of one method when method is not empty.
  size_t CountRequests(const std::string& path, const std::string& method = "") const;
  void ClearRequests();

  // Connections: accepted since Start, open now, and the most that were open
  // at one moment (a client's bound on its parallel transfers shows here).
  // The peak counts a connection its client has closed as closed even before
  // the connection's thread has seen the end, so that it does not depend on
  // how quickly the server's threads are scheduled.
  size_t AcceptedConnections() const { return m_nAccepted.load(); }
  size_t OpenConnections() const { return m_nOpen.load(); }
  size_t PeakOpenConnections() const { return m_nPeakOpen.load(); }
  // Starts the peak again from the connections open now.
  void ResetPeakConnections();

 private:
  struct _tagFileEntry {
    std::string strContent;
    uint64_t nSize = 0;
    Generator fnGenerate;  // empty: strContent is the body
    time_t tModified = kDefaultModified;
  };
  struct _tagConnection {
    std::thread thServe;
    testnet::SocketId nSocket = testnet::kNoSocket;  // guarded by m_mtxConnections; none once closed
    std::atomic<bool> bDone{false};
  };
  struct _tagRequest {
    std::string strMethod, strPath, strVersion, strRange, strIfRange;
    bool bKeepAlive = true;
  };

  void AcceptLoop();
  void ServeConnection(_tagConnection* pConnection, testnet::SocketId nSocket);
  bool HandleRequest(testnet::SocketId nSocket, const _tagRequest& request);
  bool SendBody(testnet::SocketId nSocket, const _tagFileEntry& file, uint64_t first, uint64_t length,
                const _tagFault& fault);
  // Connection sockets are non-blocking: every wait on one also watches for
  // Stop(), so no thread can stay blocked on a client that stopped reading.
  bool SendAll(testnet::SocketId nSocket, const char* data, size_t length);
  bool SendAll(testnet::SocketId nSocket, const std::string& data);
  // Reads what has arrived; 0 at the end of the stream, on errors and when stopping.
  int64_t ReceiveSome(testnet::SocketId nSocket, char* buffer, size_t length);
  // Waits until the socket is ready; false on errors and when stopping.
  bool WaitSocket(testnet::SocketId nSocket, bool forWrite);
  bool IsStopping();
  bool TakeFault(const std::string& path, const std::string& method, _tagFault& fault);
  // Sleeps up to ms, or less when Stop() begins; false when stopping.
  bool WaitFor(int64_t ms);
  void ReapFinishedConnections();
  // Connections whose client has not closed them; under m_mtxConnections.
  size_t ClientHeldConnections() const;

  std::atomic<int> m_nPort{0};
  std::atomic<size_t> m_nAccepted{0};
  std::atomic<size_t> m_nOpen{0};
  std::atomic<size_t> m_nPeakOpen{0};
  testnet::SocketId m_nListenSocket = testnet::kNoSocket;
  std::thread m_thAccept;

  std::mutex m_mtxStop;  // guards m_bStopping and m_bRunning; m_cvStop wakes waits
  std::condition_variable m_cvStop;
  bool m_bStopping = false;
  bool m_bRunning = false;

  std::mutex m_mtxConnections;
  std::list<std::unique_ptr<_tagConnection>> m_lstConnections;

  mutable std::mutex m_mtxState;  // files, faults and the request log
  std::map<std::string, std::shared_ptr<const _tagFileEntry>> m_mapFiles;
  std::map<std::string, std::deque<_tagFault>> m_mapFaults;
  std::map<std::string, _tagFault> m_mapStandingFaults;
  std::vector<_tagRequestRecord> m_vecRequests;
};
