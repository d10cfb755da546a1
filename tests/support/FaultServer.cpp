// Request parsing, answers with ranges and injected faults, and the thread
// handling of the fault-injecting HTTP server.
#include "support/FaultServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "support/TestFiles.h"

namespace {

// Largest request head kept while looking for the blank line that ends it; once the buffer holds
// more than this without one, ServeConnection closes the connection without answering.
const size_t kMaxHeadBytes = 64 * 1024;
// Largest piece of a body that SendBody sends at once, and the upper limit on its paced block
// size.
const size_t kBlockBytes = 64 * 1024;
// How often blocked socket waits look whether Stop() has begun.
const int kStopPollMs = 20;

// The IMF-fixdate of a time in seconds since 1970, computed here rather than
// with the C library's gmtime_r/gmtime_s, which differ between systems.
std::string HttpDate(time_t t) {
  // The list starts at Thursday because day 0, 1970-01-01, was a Thursday; the weekday index below
  // counts from that day.
  static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int64_t nSeconds = static_cast<int64_t>(t);
  // Floor division into whole days and seconds of the day; for t = -1 the remainder -1 becomes
  // 86399 and the day becomes -1, which is 23:59:59 on Wednesday, 31 Dec 1969.
  int64_t nDays = nSeconds / 86400;
  int64_t nOfDay = nSeconds % 86400;
  if (nOfDay < 0) {
    nOfDay += 86400;
    --nDays;
  }
  // Adding 7 before the second modulo keeps the index in 0..6 for days before 1970.
  const int nWeekday = static_cast<int>(((nDays % 7) + 7) % 7);
  // Days to a proleptic Gregorian date, counting in 400-year eras from 0000-03-01.
  const int64_t nShifted = nDays + 719468;
  // Floor division, so days before 0000-03-01 fall in a negative era.
  const int64_t nEra = (nShifted >= 0 ? nShifted : nShifted - 146096) / 146097;
  const int64_t nDayOfEra = nShifted - nEra * 146097;
  // Removing the leap days lets a plain division by 365 give the year within the era. For t = 0
  // this gives nDayOfEra 135080, year 369, day of year 306, month index 10, which is 1 January
  // 1970 in the lines below.
  const int64_t nYearOfEra = (nDayOfEra - nDayOfEra / 1460 + nDayOfEra / 36524 - nDayOfEra / 146096) / 365;
  const int64_t nDayOfYear = nDayOfEra - (365 * nYearOfEra + nYearOfEra / 4 - nYearOfEra / 100);
  const int64_t nMonthIndex = (5 * nDayOfYear + 2) / 153;  // 0 = March
  const int nDay = static_cast<int>(nDayOfYear - (153 * nMonthIndex + 2) / 5 + 1);
  const int nMonth = static_cast<int>(nMonthIndex < 10 ? nMonthIndex + 3 : nMonthIndex - 9);
  // Eras count years from March, so January and February belong to the next calendar year: 369 + 4
  // * 400 + 1 = 1970.
  const int64_t nYear = nYearOfEra + nEra * 400 + (nMonth <= 2 ? 1 : 0);
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%s, %02d %s %04lld %02d:%02d:%02d GMT", kDays[nWeekday], nDay,
           kMonths[nMonth - 1], static_cast<long long>(nYear), static_cast<int>(nOfDay / 3600),
           static_cast<int>(nOfDay / 60 % 60), static_cast<int>(nOfDay % 60));
  return buffer;
}

// Text that follows the status code in answers; a code not listed gets the word "Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Strips spaces and tabs at both ends; a value made only of them becomes empty.
std::string Trimmed(const std::string& text) {
  size_t nBegin = text.find_first_not_of(" \t");
  if (nBegin == std::string::npos) return "";
  size_t nEnd = text.find_last_not_of(" \t");
  return text.substr(nBegin, nEnd - nBegin + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// At most 18 digits, so the value stays below 10^18 and cannot overflow 64 bits; an empty value, a
// sign or any other character is refused.
bool ParseDecimal(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

enum E_RANGE { RANGE_NONE, RANGE_OK, RANGE_UNSATISFIABLE };

// One "bytes=" range: "N-", "N-M" or "-S". Anything else (several ranges,
// other units, bad syntax) is ignored and the whole file is sent, which HTTP
// allows.
E_RANGE ParseRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last) {
  std::string strValue = Trimmed(header);
  // The unit is compared without regard to case, so "Bytes=" is accepted too.
  if (Lower(strValue.substr(0, 6)) != "bytes=") return RANGE_NONE;
  std::string strSpec = Trimmed(strValue.substr(6));
  size_t nDash = strSpec.find('-');
  if (nDash == std::string::npos || strSpec.find(',') != std::string::npos) return RANGE_NONE;
  std::string strFirst = Trimmed(strSpec.substr(0, nDash));
  std::string strLast = Trimmed(strSpec.substr(nDash + 1));
  uint64_t nA = 0, nB = 0;
  // Suffix form "-S" asks for the last S bytes: with size 1000, "-200" gives 800..999 and "-2000"
  // gives the whole file, 0..999. "-0", or any suffix of an empty file, cannot be met.
  if (strFirst.empty()) {
    if (!ParseDecimal(strLast, nB)) return RANGE_NONE;
    if (nB == 0 || size == 0) return RANGE_UNSATISFIABLE;
    first = size > nB ? size - nB : 0;
    last = size - 1;
    return RANGE_OK;
  }
  if (!ParseDecimal(strFirst, nA)) return RANGE_NONE;
  if (!strLast.empty()) {
    // A last byte below the first, as in "5-3", makes the header invalid, so the whole file is
    // sent rather than a 416.
    if (!ParseDecimal(strLast, nB) || nB < nA) return RANGE_NONE;
  }
  // A first byte at or past the end cannot be met (size 1000, "1000-"); a last byte past the end
  // is cut back, so "500-2000" gives 500..999.
  if (nA >= size) return RANGE_UNSATISFIABLE;
  first = nA;
  last = strLast.empty() ? size - 1 : std::min(nB, size - 1);
  return RANGE_OK;
}

}  // namespace

// Each factory returns a default fault with one field set; OnlyFor limits any of them to one
// method and returns the same object, so the two can be chained.
_tagFault _tagFault::CloseAfterBytes(int64_t bytes) {
  _tagFault fault;
  fault.nCloseAfterBytes = bytes;
  return fault;
}

_tagFault _tagFault::Stall(int ms, int64_t atByte) {
  _tagFault fault;
  fault.nStallMs = ms;
  fault.nStallAtByte = atByte;
  return fault;
}

_tagFault _tagFault::Status(int code) {
  _tagFault fault;
  fault.nStatus = code;
  return fault;
}

_tagFault _tagFault::IgnoreRange() {
  _tagFault fault;
  fault.bIgnoreRange = true;
  return fault;
}

_tagFault _tagFault::OmitContentLength() {
  _tagFault fault;
  fault.bOmitContentLength = true;
  return fault;
}

_tagFault _tagFault::Chunked() {
  _tagFault fault;
  fault.bChunked = true;
  return fault;
}

_tagFault _tagFault::OmitLastModified() {
  _tagFault fault;
  fault.bOmitLastModified = true;
  return fault;
}

_tagFault _tagFault::Redirect(const std::string& to, int status) {
  _tagFault fault;
  fault.strRedirectTo = to;
  fault.nRedirectStatus = status;
  return fault;
}

_tagFault _tagFault::Slow(int64_t bytesPerSecond) {
  _tagFault fault;
  fault.nBytesPerSecond = bytesPerSecond;
  return fault;
}

_tagFault& _tagFault::OnlyFor(const std::string& method) {
  strMethod = method;
  return *this;
}

CFaultServer::CFaultServer() = default;

CFaultServer::~CFaultServer() { Stop(); }

// m_bStopping is reset under the lock before listening, so a server stopped earlier can start
// again; a second call while running changes nothing and returns true.
bool CFaultServer::Start() {
  {
    std::lock_guard<std::mutex> lock(m_mtxStop);
    if (m_bRunning) return true;
    m_bStopping = false;
  }
  int nPort = 0;
  // Port 0 lets the system choose a free loopback port, which is reported back through nPort and
  // read by BaseUrl.
  const testnet::SocketId nSocket = testnet::ListenLoopback(0, 128, &nPort);
  if (nSocket == testnet::kNoSocket) return false;
  m_nListenSocket = nSocket;
  m_nPort = nPort;
  {
    std::lock_guard<std::mutex> lock(m_mtxStop);
    // m_bRunning is set before the accept thread exists, so a Stop racing with this start still
    // joins that thread.
    m_bRunning = true;
  }
  m_thAccept = std::thread(&CFaultServer::AcceptLoop, this);
  return true;
}

void CFaultServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mtxStop);
    if (!m_bRunning) return;
    m_bStopping = true;
  }
  // Wakes any connection thread sleeping in WaitFor at once instead of at the end of its stall or
  // pacing wait.
  m_cvStop.notify_all();
  // The accept loop looks at m_bStopping between short waits, so this join
  // cannot hang.
  if (m_thAccept.joinable()) m_thAccept.join();

  // The accept thread has already been joined, so no connection can be added to the list from here
  // on.
  std::list<std::unique_ptr<_tagConnection>> lstConnections;
  {
    std::lock_guard<std::mutex> lock(m_mtxConnections);
    for (auto& pConnection : m_lstConnections) {
      if (pConnection->nSocket != testnet::kNoSocket) testnet::ShutdownBoth(pConnection->nSocket);
    }
    // Joining happens after the lock is released, because each connection thread takes
    // m_mtxConnections as it ends and would never finish while this thread held it.
    lstConnections.swap(m_lstConnections);
  }
  // Every connection thread now ends: reads and writes fail on the shut-down
  // socket, socket waits see m_bStopping and other waits end on m_cvStop.
  for (auto& pConnection : lstConnections) {
    if (pConnection->thServe.joinable()) pConnection->thServe.join();
  }

  testnet::CloseSocket(m_nListenSocket);
  m_nListenSocket = testnet::kNoSocket;
  m_nPort = 0;
  std::lock_guard<std::mutex> lock(m_mtxStop);
  // Cleared last, so a second Stop, or the one the destructor makes, returns at once.
  m_bRunning = false;
}

std::string CFaultServer::BaseUrl() const {
  // Loopback address with the current port; after Stop the port is 0.
  return "http://127.0.0.1:" + std::to_string(m_nPort.load());
}

std::string CFaultServer::Url(const std::string& path) const { return BaseUrl() + path; }

void CFaultServer::AddFile(const std::string& path, const std::string& content,
                           time_t lastModified) {
  // Files are held by shared pointer: HandleRequest copies the pointer under the lock and sends
  // outside it, so replacing or removing a path while a body is being sent leaves that send on the
  // old content.
  auto pEntry = std::make_shared<_tagFileEntry>();
  pEntry->strContent = content;
  pEntry->nSize = content.size();
  pEntry->tModified = lastModified;
  std::lock_guard<std::mutex> lock(m_mtxState);
  m_mapFiles[path] = pEntry;
}

// Generated files hold no content: the generator is asked for each block by its absolute offset,
// so large files cost no memory.
void CFaultServer::AddFile(const std::string& path, uint64_t size, Generator generator,
                           time_t lastModified) {
  auto pEntry = std::make_shared<_tagFileEntry>();
  pEntry->nSize = size;
  pEntry->fnGenerate = std::move(generator);
  pEntry->tModified = lastModified;
  std::lock_guard<std::mutex> lock(m_mtxState);
  m_mapFiles[path] = pEntry;
}

void CFaultServer::AddPatternFile(const std::string& path, uint64_t size, uint64_t seed,
                                  time_t lastModified) {
  AddFile(
      path, size,
      [seed](uint64_t offset, char* buffer, size_t length) {
        FillPattern(seed, offset, buffer, length);
      },
      lastModified);
}

void CFaultServer::RemoveFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mtxState);
  m_mapFiles.erase(path);
}

void CFaultServer::AddFault(const std::string& path, const _tagFault& fault) {
  std::lock_guard<std::mutex> lock(m_mtxState);
  // One-shot faults queue per path in the order added; each is used by one request and then
  // removed by TakeFault.
  m_mapFaults[path].push_back(fault);
}

void CFaultServer::SetStandingFault(const std::string& path, const _tagFault& fault) {
  std::lock_guard<std::mutex> lock(m_mtxState);
  // At most one standing fault per path, replaced by a later call; it is used by every request to
  // that path that finds no matching queued fault, and it stays.
  m_mapStandingFaults[path] = fault;
}

void CFaultServer::ClearFaults(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mtxState);
  m_mapFaults.erase(path);
  m_mapStandingFaults.erase(path);
}

// Counts only queued one-shot faults, whatever their method; a standing fault is not counted.
size_t CFaultServer::PendingFaults(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mtxState);
  auto it = m_mapFaults.find(path);
  return it == m_mapFaults.end() ? 0 : it->second.size();
}

std::vector<_tagRequestRecord> CFaultServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mtxState);
  return m_vecRequests;
}

size_t CFaultServer::CountRequests(const std::string& path, const std::string& method) const {
  std::lock_guard<std::mutex> lock(m_mtxState);
  return static_cast<size_t>(
      std::count_if(m_vecRequests.begin(), m_vecRequests.end(), [&](const _tagRequestRecord& r) {
        return r.strPath == path && (method.empty() || r.strMethod == method);
      }));
}

void CFaultServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_mtxState);
  m_vecRequests.clear();
}

// The first queued fault whose method is empty or equals the request's is taken out, and queued
// faults for other methods keep their places. With a queue of Status(503).OnlyFor("GET") and then
// CloseAfterBytes(10), a HEAD request takes the second fault and leaves the first.
bool CFaultServer::TakeFault(const std::string& path, const std::string& method,
                             _tagFault& fault) {
  std::lock_guard<std::mutex> lock(m_mtxState);
  auto itQueue = m_mapFaults.find(path);
  if (itQueue != m_mapFaults.end()) {
    auto& queue = itQueue->second;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (it->strMethod.empty() || it->strMethod == method) {
        fault = *it;
        queue.erase(it);
        return true;
      }
    }
  }
  auto itStanding = m_mapStandingFaults.find(path);
  if (itStanding != m_mapStandingFaults.end() &&
      (itStanding->second.strMethod.empty() || itStanding->second.strMethod == method)) {
    fault = itStanding->second;
    return true;
  }
  return false;
}

bool CFaultServer::IsStopping() {
  std::lock_guard<std::mutex> lock(m_mtxStop);
  return m_bStopping;
}

// Waits in short slices so Stop is noticed within about kStopPollMs; false when the server is
// stopping or the socket failed.
bool CFaultServer::WaitSocket(testnet::SocketId nSocket, bool forWrite) {
  while (!IsStopping()) {
    switch (testnet::WaitReady(nSocket, forWrite, kStopPollMs)) {
      case testnet::READY_YES: return true;
      case testnet::READY_FAILED: return false;
      case testnet::READY_TIMEOUT: break;
    }
  }
  return false;
}

int64_t CFaultServer::ReceiveSome(testnet::SocketId nSocket, char* buffer, size_t length) {
  for (;;) {
    const int64_t nRead = testnet::Receive(nSocket, buffer, length);
    // Errors and end of stream both become 0, so callers treat any value of 0 or less as the end
    // of the connection.
    if (nRead != testnet::kWouldBlock) return nRead < 0 ? 0 : nRead;
    if (!WaitSocket(nSocket, false)) return 0;
  }
}

bool CFaultServer::SendAll(testnet::SocketId nSocket, const char* data, size_t length) {
  while (length > 0) {
    const int64_t nSent = testnet::Send(nSocket, data, length);
    if (nSent == testnet::kWouldBlock) {
      if (!WaitSocket(nSocket, true)) return false;
      continue;
    }
    // A send that moves no bytes, or fails, ends the whole send; partial sends move on through the
    // data until all of it is out.
    if (nSent <= 0) return false;
    data += nSent;
    length -= static_cast<size_t>(nSent);
  }
  return true;
}

bool CFaultServer::SendAll(testnet::SocketId nSocket, const std::string& data) {
  return SendAll(nSocket, data.data(), data.size());
}

bool CFaultServer::WaitFor(int64_t ms) {
  std::unique_lock<std::mutex> lock(m_mtxStop);
  // The predicate covers both spurious wakeups and a Stop that began before this wait; the result
  // is false when stopping, so callers abandon the answer.
  m_cvStop.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStopping; });
  return !m_bStopping;
}

// Reads the list without locking; both callers hold m_mtxConnections. Counts connections whose
// thread is still serving and whose client has not closed its end, so a connection the client
// dropped while the server stalls is not counted.
size_t CFaultServer::ClientHeldConnections() const {
  size_t nHeld = 0;
  for (const auto& pConnection : m_lstConnections) {
    if (pConnection->bDone.load() || pConnection->nSocket == testnet::kNoSocket) continue;
    nHeld += !testnet::PeerHasClosed(pConnection->nSocket);
  }
  return nHeld;
}

void CFaultServer::ResetPeakConnections() {
  std::lock_guard<std::mutex> lock(m_mtxConnections);
  m_nPeakOpen = ClientHeldConnections();
}

void CFaultServer::ReapFinishedConnections() {
  std::list<std::unique_ptr<_tagConnection>> lstDone;
  {
    std::lock_guard<std::mutex> lock(m_mtxConnections);
    for (auto it = m_lstConnections.begin(); it != m_lstConnections.end();) {
      // bDone is the last thing ServeConnection writes, so a thread marked done no longer touches
      // its connection.
      if ((*it)->bDone.load()) {
        lstDone.push_back(std::move(*it));
        it = m_lstConnections.erase(it);
      } else {
        ++it;
      }
    }
  }
  // These threads have left ServeConnection already; the joins return at once.
  for (auto& pConnection : lstDone) pConnection->thServe.join();
}

void CFaultServer::AcceptLoop() {
  while (!IsStopping()) {
    const testnet::E_READY eReady = testnet::WaitReady(m_nListenSocket, false, kStopPollMs);
    // A failed listening socket ends the loop; Stop still joins and closes it.
    if (eReady == testnet::READY_FAILED) return;
    if (eReady != testnet::READY_YES) continue;
    const testnet::SocketId nSocket = testnet::AcceptNonBlocking(m_nListenSocket);
    if (nSocket == testnet::kNoSocket) continue;
    // m_nOpen is decremented by ServeConnection as it closes its socket; m_nAccepted only grows.
    ++m_nAccepted;
    ++m_nOpen;
    ReapFinishedConnections();
    std::lock_guard<std::mutex> lock(m_mtxConnections);
    // Adds one for the socket just accepted, which is not in the list yet.
    const size_t nOpen = ClientHeldConnections() + 1;
    size_t nPeak = m_nPeakOpen.load();
    // Raises the peak only upward; a failed compare_exchange_weak reloads nPeak and tries again
    // while the new count is still higher.
    while (nOpen > nPeak && !m_nPeakOpen.compare_exchange_weak(nPeak, nOpen)) {
    }
    auto pConnection = std::make_unique<_tagConnection>();
    pConnection->nSocket = nSocket;
    // The raw pointer stays valid after the unique_ptr moves into the list, since list elements do
    // not move.
    _tagConnection* pRaw = pConnection.get();
    // The thread starts while the lock is held; it takes m_mtxConnections only at its end, after
    // this push_back has completed.
    pConnection->thServe = std::thread(&CFaultServer::ServeConnection, this, pRaw, nSocket);
    m_lstConnections.push_back(std::move(pConnection));
  }
}

void CFaultServer::ServeConnection(_tagConnection* pConnection, testnet::SocketId nSocket) {
  std::string strBuffer;
  char block[16384];
  bool bKeepOpen = true;
  while (bKeepOpen) {
    size_t nHeadEnd;
    // Bytes past the head stay in strBuffer, so a pipelined request that came in the same read is
    // parsed on the next turn of the outer loop.
    while ((nHeadEnd = strBuffer.find("\r\n\r\n")) == std::string::npos) {
      if (strBuffer.size() > kMaxHeadBytes) {
        bKeepOpen = false;
        break;
      }
      const int64_t nRead = ReceiveSome(nSocket, block, sizeof block);
      if (nRead <= 0) {
        bKeepOpen = false;
        break;
      }
      strBuffer.append(block, static_cast<size_t>(nRead));
    }
    if (!bKeepOpen) break;

    std::string strHead = strBuffer.substr(0, nHeadEnd);
    strBuffer.erase(0, nHeadEnd + 4);
    _tagRequest request;
    uint64_t nBodyBytes = 0;
    size_t nLineEnd = strHead.find("\r\n");
    std::string strLine = strHead.substr(0, nLineEnd);
    size_t nSp1 = strLine.find(' ');
    size_t nSp2 = strLine.rfind(' ');
    // A request line without two separate spaces closes the connection without any answer.
    if (nSp1 == std::string::npos || nSp2 == nSp1) break;
    request.strMethod = strLine.substr(0, nSp1);
    // For "GET /a?x=1 HTTP/1.1" the target is "/a?x=1", the path "/a" and the version "HTTP/1.1";
    // the query is dropped before files are looked up.
    std::string strTarget = strLine.substr(nSp1 + 1, nSp2 - nSp1 - 1);
    request.strPath = strTarget.substr(0, strTarget.find('?'));
    request.strVersion = strLine.substr(nSp2 + 1);
    // Only HTTP/1.1 keeps the connection by default; a Connection header below can change that
    // either way.
    request.bKeepAlive = request.strVersion == "HTTP/1.1";
    while (nLineEnd != std::string::npos) {
      size_t nNext = strHead.find("\r\n", nLineEnd + 2);
      // Each turn takes the text between this line end and the next; when there is no next line
      // end it takes the rest of the head, and the loop then ends.
      std::string strHeader = strHead.substr(nLineEnd + 2, nNext == std::string::npos
                                                               ? std::string::npos
                                                               : nNext - nLineEnd - 2);
      nLineEnd = nNext;
      size_t nColon = strHeader.find(':');
      if (nColon == std::string::npos) continue;
      std::string strName = Lower(Trimmed(strHeader.substr(0, nColon)));
      std::string strValue = Trimmed(strHeader.substr(nColon + 1));
      if (strName == "range") {
        request.strRange = strValue;
      } else if (strName == "if-range") {
        request.strIfRange = strValue;
      } else if (strName == "connection") {
        std::string strLower = Lower(strValue);
        // The whole lowered value is compared, so a list such as "keep-alive, Upgrade" changes
        // nothing.
        if (strLower == "close") request.bKeepAlive = false;
        if (strLower == "keep-alive") request.bKeepAlive = true;
      } else if (strName == "content-length") {
        // The result is ignored; a value that does not parse leaves nBodyBytes as ParseDecimal
        // left it.
        ParseDecimal(strValue, nBodyBytes);
      }
    }
    // Request bodies are read and dropped; the server only serves files.
    while (nBodyBytes > 0) {
      // Bytes left over from the head read are dropped before more are read.
      if (strBuffer.empty()) {
        const int64_t nRead = ReceiveSome(nSocket, block, sizeof block);
        if (nRead <= 0) break;
        strBuffer.append(block, static_cast<size_t>(nRead));
      }
      size_t nDrop = static_cast<size_t>(std::min<uint64_t>(nBodyBytes, strBuffer.size()));
      strBuffer.erase(0, nDrop);
      nBodyBytes -= nDrop;
    }
    // The client ended before the whole body arrived, so no answer is sent.
    if (nBodyBytes > 0) break;
    bKeepOpen = HandleRequest(nSocket, request);
  }

  // Half-close first so the client reads everything sent before the end.
  testnet::ShutdownSend(nSocket);
  {
    std::lock_guard<std::mutex> lock(m_mtxConnections);
    // Cleared under the lock so Stop and ClientHeldConnections no longer use a socket that is
    // about to be closed.
    pConnection->nSocket = testnet::kNoSocket;
  }
  testnet::CloseSocket(nSocket);
  --m_nOpen;
  // Set last, so ReapFinishedConnections joins this thread only once it no longer uses
  // pConnection.
  pConnection->bDone = true;
}

bool CFaultServer::HandleRequest(testnet::SocketId nSocket, const _tagRequest& request) {
  _tagFault fault;
  // Every request is recorded, with whether a fault was applied to it, before any stall or answer.
  bool bFaulted = TakeFault(request.strPath, request.strMethod, fault);
  {
    std::lock_guard<std::mutex> lock(m_mtxState);
    m_vecRequests.push_back(
        {request.strMethod, request.strPath, request.strRange, request.strIfRange, bFaulted});
  }
  // A stall at a negative byte happens before anything is sent; a Stop during it closes the
  // connection without an answer.
  if (fault.nStallMs > 0 && fault.nStallAtByte < 0 && !WaitFor(fault.nStallMs)) return false;

  // Without Content-Length the client can only find the end of the body by the close, so such
  // answers always close.
  bool bKeepAlive = request.bKeepAlive && !fault.bOmitContentLength;
  const bool bHead = request.strMethod == "HEAD";
  std::string strHeaders = "Date: " + HttpDate(time(nullptr)) + "\r\nServer: tarnwick-fault\r\n";
  strHeaders += bKeepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";

  // A short text answer: redirects, injected or natural errors.
  auto SendSimple = [&](int status, const std::string& extra, const std::string& body) {
    std::string strAnswer = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
                            "\r\n" + strHeaders + extra + "Content-Type: text/plain\r\n";
    if (!fault.bOmitContentLength) {
      strAnswer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    strAnswer += "\r\n";
    if (!bHead) strAnswer += body;
    // The connection stays open only when the send worked and keep-alive was agreed.
    return SendAll(nSocket, strAnswer) && bKeepAlive;
  };

  if (!fault.strRedirectTo.empty()) {
    std::string strLocation = fault.strRedirectTo;
    if (!strLocation.empty() && strLocation[0] == '/') strLocation = BaseUrl() + strLocation;
    return SendSimple(fault.nRedirectStatus, "Location: " + strLocation + "\r\n", "");
  }
  // Redirects come before injected statuses, and both come before the file lookup, so they work on
  // paths with no file.
  if (fault.nStatus > 0) {
    return SendSimple(fault.nStatus, "",
                      std::to_string(fault.nStatus) + " " + ReasonPhrase(fault.nStatus) + "\n");
  }

  std::shared_ptr<const _tagFileEntry> pFile;
  {
    std::lock_guard<std::mutex> lock(m_mtxState);
    auto it = m_mapFiles.find(request.strPath);
    if (it != m_mapFiles.end()) pFile = it->second;
  }
  // An unknown path gets 404 whatever the method; only known files answer 405 to methods other
  // than GET and HEAD.
  if (!pFile) return SendSimple(404, "", "404 Not Found\n");
  if (!bHead && request.strMethod != "GET") {
    return SendSimple(405, "Allow: GET, HEAD\r\n", "405 Method Not Allowed\n");
  }

  uint64_t nFirst = 0, nLast = 0;
  E_RANGE eRange = RANGE_NONE;
  // If-Range with a date: the range only while the file still has that
  // Last-Modified; otherwise the whole (new) file, as HTTP servers answer.
  const bool bIfRangeMet = request.strIfRange.empty() ||
                           (pFile->tModified >= 0 && request.strIfRange == HttpDate(pFile->tModified));
  if (!request.strRange.empty() && !fault.bIgnoreRange && bIfRangeMet) {
    eRange = ParseRange(request.strRange, pFile->nSize, nFirst, nLast);
  }
  if (eRange == RANGE_UNSATISFIABLE) {
    return SendSimple(416, "Content-Range: bytes */" + std::to_string(pFile->nSize) + "\r\n",
                      "416 Range Not Satisfiable\n");
  }
  uint64_t nLength = pFile->nSize;
  std::string strAnswer;
  if (eRange == RANGE_OK) {
    // With size 1000 and range 500-599 this sends 100 bytes and "Content-Range: bytes
    // 500-599/1000".
    nLength = nLast - nFirst + 1;
    strAnswer = "HTTP/1.1 206 Partial Content\r\n" + strHeaders + "Content-Range: bytes " +
                std::to_string(nFirst) + "-" + std::to_string(nLast) + "/" +
                std::to_string(pFile->nSize) + "\r\n";
  } else {
    strAnswer = "HTTP/1.1 200 OK\r\n" + strHeaders;
  }
  strAnswer += "Accept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n";
  // A negative modification time means the file has no date, and no Last-Modified is sent.
  if (pFile->tModified >= 0 && !fault.bOmitLastModified) {
    strAnswer += "Last-Modified: " + HttpDate(pFile->tModified) + "\r\n";
  }
  // Chunked framing takes precedence over Content-Length.
  if (fault.bChunked) {
    strAnswer += "Transfer-Encoding: chunked\r\n";
  } else if (!fault.bOmitContentLength) {
    strAnswer += "Content-Length: " + std::to_string(nLength) + "\r\n";
  }
  strAnswer += "\r\n";
  if (!SendAll(nSocket, strAnswer)) return false;
  // HEAD answers carry the full headers, Content-Length included, but no body.
  if (bHead) return bKeepAlive;
  return SendBody(nSocket, *pFile, nFirst, nLength, fault) && bKeepAlive;
}

// Sends [first, first + length) of the file in blocks, cut so that a stall
// or a close happens exactly at its byte, paced when a rate is set.
bool CFaultServer::SendBody(testnet::SocketId nSocket, const _tagFileEntry& file, uint64_t first,
                            uint64_t length, const _tagFault& fault) {
  uint64_t nLimit = length;
  // A close at or past the end of the body does nothing: the whole body is sent and the answer
  // ends normally.
  bool bCloseEarly = fault.nCloseAfterBytes >= 0 &&
                     static_cast<uint64_t>(fault.nCloseAfterBytes) < length;
  if (bCloseEarly) nLimit = static_cast<uint64_t>(fault.nCloseAfterBytes);
  size_t nBlock = kBlockBytes;
  if (fault.nBytesPerSecond > 0) {
    // About ten blocks a second keeps the rate smooth without busy sends.
    nBlock = static_cast<size_t>(
        std::clamp<int64_t>(fault.nBytesPerSecond / 10, 1, static_cast<int64_t>(kBlockBytes)));
  }
  std::vector<char> vecBlock(nBlock);
  // Stalls at a negative byte were already done in HandleRequest before the headers.
  bool bStallPending = fault.nStallMs > 0 && fault.nStallAtByte >= 0;
  auto tStart = std::chrono::steady_clock::now();
  uint64_t nSent = 0;
  while (nSent < nLimit) {
    if (bStallPending && nSent >= static_cast<uint64_t>(fault.nStallAtByte)) {
      bStallPending = false;
      if (!WaitFor(fault.nStallMs)) return false;
    }
    uint64_t nChunk = std::min<uint64_t>(nBlock, nLimit - nSent);
    if (bStallPending) {
      // Blocks are cut to end at the stall byte: with 64 KiB blocks and a stall at 100000, 65536
      // bytes go, then 34464, then the stall.
      nChunk = std::min<uint64_t>(nChunk, static_cast<uint64_t>(fault.nStallAtByte) - nSent);
    }
    const char* pData = nullptr;
    if (file.fnGenerate) {
      file.fnGenerate(first + nSent, vecBlock.data(), static_cast<size_t>(nChunk));
      pData = vecBlock.data();
    } else {
      // Stored content is sent in place from the start of the range plus what has gone already.
      pData = file.strContent.data() + first + nSent;
    }
    if (fault.bChunked) {
      char size[24];
      // Each block is framed as its size in hex, then CRLF, the data and CRLF: 5000 bytes start
      // with "1388\r\n".
      snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(nChunk));
      if (!SendAll(nSocket, size, strlen(size))) return false;
    }
    if (!SendAll(nSocket, pData, static_cast<size_t>(nChunk))) return false;
    if (fault.bChunked && !SendAll(nSocket, "\r\n", 2)) return false;
    nSent += nChunk;
    if (fault.nBytesPerSecond > 0 && nSent < nLimit) {
      // Due times count from the start of the body, so a late block is not added to later waits;
      // time spent in a stall counts too, and the blocks after it go without pacing waits until
      // the schedule catches up.
      auto tDue = tStart + std::chrono::microseconds(
                               static_cast<int64_t>(nSent * 1000000 / fault.nBytesPerSecond));
      auto nWait = std::chrono::duration_cast<std::chrono::milliseconds>(
                       tDue - std::chrono::steady_clock::now())
                       .count();
      if (nWait > 0 && !WaitFor(nWait)) return false;
    }
  }
  // A stall byte at or past the last byte sent stalls after the data, before the close or the
  // final chunk.
  if (bStallPending && !WaitFor(fault.nStallMs)) return false;
  // Returning false closes the connection, so a chunked body ends without its final chunk and a
  // sized one ends short of its length.
  if (bCloseEarly) return false;
  // The last chunk: what tells a chunked body's end from a cut.
  return !fault.bChunked || SendAll(nSocket, "0\r\n\r\n", 5);
}
