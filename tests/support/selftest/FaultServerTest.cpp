// Checks of the fault-injecting server: ranges, HEAD, faults, and that Stop()
// ends stalled answers.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/FaultServer.h"
#include "support/LoopbackSocket.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "support/selftest/CurlClient.h"

namespace {

// Each test gets a fresh server serving /small.bin, 1000 pattern bytes from seed 7.
class FaultServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server.Start());
    m_server.AddFile("/small.bin", m_strSmall);
  }
  // A plain TCP connection to the server, or kNoSocket.
  testnet::SocketId ConnectRaw() const { return testnet::ConnectLoopback(m_server.Port()); }
  const std::string m_strSmall = PatternBytes(1000, 7);
  CFaultServer m_server;
};

TEST_F(FaultServerTest, AnswersRangesWithPartialContent) {
  struct Case {
    const char* pszRange;
    long nStatus;
    size_t nFirst, nLength;
    const char* pszContentRange;
  };
  // An empty range sends no Range header and gets 200. "990-5000" is clipped to the last byte,
  // giving 10 bytes. "-5" is a suffix, the last 5 bytes (995-999). "1000-" starts past the end and
  // gets 416.
  const Case kCases[] = {
      {"", 200, 0, 1000, ""},
      {"0-", 206, 0, 1000, "bytes 0-999/1000"},
      {"10-", 206, 10, 990, "bytes 10-999/1000"},
      {"10-19", 206, 10, 10, "bytes 10-19/1000"},
      {"990-5000", 206, 990, 10, "bytes 990-999/1000"},
      {"-5", 206, 995, 5, "bytes 995-999/1000"},
      {"1000-", 416, 0, 0, "bytes */1000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszRange);
    CurlResult result = CurlGet(m_server.Url("/small.bin"), c.pszRange);
    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.nStatus, c.nStatus);
    EXPECT_EQ(result.Header("content-range"), c.pszContentRange);
    if (c.nStatus != 416) {
      EXPECT_EQ(result.strBody, m_strSmall.substr(c.nFirst, c.nLength));
    }
  }
  // Each case made exactly one request; the third, the "10-" case, is recorded with the "bytes="
  // prefix libcurl adds.
  auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), std::size(kCases));
  EXPECT_EQ(requests[2].strMethod, "GET");
  EXPECT_EQ(requests[2].strPath, "/small.bin");
  EXPECT_EQ(requests[2].strRange, "bytes=10-");
}

TEST_F(FaultServerTest, HeadGivesLengthAndModificationTimeWithoutBody) {
  CurlResult result = CurlHead(m_server.Url("/small.bin"));
  ASSERT_EQ(result.code, CURLE_OK);
  EXPECT_EQ(result.nStatus, 200);
  EXPECT_EQ(result.nContentLength, 1000);
  EXPECT_EQ(result.nFileTime, CFaultServer::kDefaultModified);
  EXPECT_TRUE(result.strBody.empty());

  CurlResult missing = CurlHead(m_server.Url("/none"));
  EXPECT_EQ(missing.nStatus, 404);
}

// 3 MiB plus 5 bytes, read from offset 1234567, so 1911166 bytes come back. Digests are compared
// instead of bodies, so a failure prints two hashes instead of megabytes.
TEST_F(FaultServerTest, GeneratedFileMatchesPatternAcrossBlocks) {
  const uint64_t nSize = 3 * 1024 * 1024 + 5;
  m_server.AddPatternFile("/big.bin", nSize, 42);
  CurlResult result = CurlGet(m_server.Url("/big.bin"), "1234567-");
  ASSERT_EQ(result.code, CURLE_OK);
  EXPECT_EQ(result.nStatus, 206);
  EXPECT_EQ(Sha256OfString(result.strBody),
            Sha256OfString(PatternBytes(nSize, 42).substr(1234567)));
}

// Faults queue per path. The HEAD passes over the GET-only Status(500) and uses up IgnoreRange,
// which leaves its answer unchanged, so one fault remains. The first GET takes the 500, and the
// second, with nothing queued, gets a normal 206: two GETs in all.
TEST_F(FaultServerTest, FaultsAreTakenInOrderByMatchingRequests) {
  m_server.AddFault("/small.bin", _tagFault::Status(500).OnlyFor("GET"));
  m_server.AddFault("/small.bin", _tagFault::IgnoreRange());
  // The HEAD skips the GET-only fault and takes the next one.
  EXPECT_EQ(CurlHead(m_server.Url("/small.bin")).nStatus, 200);
  EXPECT_EQ(m_server.PendingFaults("/small.bin"), 1u);
  EXPECT_EQ(CurlGet(m_server.Url("/small.bin"), "100-").nStatus, 500);
  CurlResult normal = CurlGet(m_server.Url("/small.bin"), "100-");
  EXPECT_EQ(normal.nStatus, 206);
  EXPECT_EQ(normal.strBody, m_strSmall.substr(100));
  EXPECT_EQ(m_server.CountRequests("/small.bin", "GET"), 2u);
}

// Each fault is used up by the next request to the path, so each block below sees only the fault
// it added.
TEST_F(FaultServerTest, FaultsChangeTheAnswer) {
  // IgnoreRange: full body with 200 although a range was asked for.
  m_server.AddFault("/small.bin", _tagFault::IgnoreRange());
  CurlResult ignored = CurlGet(m_server.Url("/small.bin"), "500-");
  EXPECT_EQ(ignored.nStatus, 200);
  EXPECT_EQ(ignored.strBody, m_strSmall);

  // Closing early with a Content-Length is a partial transfer for the client.
  m_server.AddFault("/small.bin", _tagFault::CloseAfterBytes(300));
  // libcurl was promised 1000 bytes and got 300, so it reports CURLE_PARTIAL_FILE.
  CurlResult cut = CurlGet(m_server.Url("/small.bin"), "");
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.strBody, m_strSmall.substr(0, 300));

  // Without a Content-Length the same early close looks like a normal end.
  _tagFault quiet = _tagFault::OmitContentLength();
  // Faults combine by setting fields: no Content-Length, plus the early close after 300 bytes.
  quiet.nCloseAfterBytes = 300;
  m_server.AddFault("/small.bin", quiet);
  CurlResult shortBody = CurlGet(m_server.Url("/small.bin"), "");
  EXPECT_EQ(shortBody.code, CURLE_OK);
  EXPECT_EQ(shortBody.strBody, m_strSmall.substr(0, 300));
  EXPECT_EQ(shortBody.Header("content-length"), "");

  m_server.AddFault("/small.bin", _tagFault::OmitLastModified());
  EXPECT_EQ(CurlHead(m_server.Url("/small.bin")).nFileTime, -1);

  m_server.AddFile("/moved/setup.exe", "abc");
  m_server.AddFault("/small.bin", _tagFault::Redirect("/moved/setup.exe", 301));
  // With following on, the 301 leads to the moved file, which is requested exactly once.
  CurlResult redirected = CurlGet(m_server.Url("/small.bin"), "", /*follow=*/true);
  EXPECT_EQ(redirected.nStatus, 200);
  EXPECT_EQ(redirected.strBody, "abc");
  EXPECT_EQ(m_server.CountRequests("/moved/setup.exe"), 1u);
}

TEST_F(FaultServerTest, SlowFaultPacesTheBody) {
  m_server.AddFault("/small.bin", _tagFault::Slow(2000));
  auto tStart = std::chrono::steady_clock::now();
  CurlResult result = CurlGet(m_server.Url("/small.bin"), "");
  double dSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  EXPECT_EQ(result.strBody, m_strSmall);
  // 1000 bytes at 2000 B/s take about 0.5 s; the 0.4 s bound leaves room for timing slack.
  EXPECT_GT(dSeconds, 0.4);  // 1000 bytes at 2000 B/s
}

TEST_F(FaultServerTest, StopEndsStalledAnswersPromptly) {
  // The answer sends 100 bytes and then stalls for 60 s; the client must come back with only those
  // 100 bytes once Stop ends the stall.
  m_server.AddFault("/small.bin", _tagFault::Stall(60000, 100));
  CurlResult result;
  // result is written on the client thread and read only after join.
  std::thread client([&] { result = CurlGet(m_server.Url("/small.bin"), ""); });
  while (m_server.CountRequests("/small.bin") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The extra 100 ms lets the first bytes go out and the stall begin before Stop is timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto tStart = std::chrono::steady_clock::now();
  m_server.Stop();
  double dSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  client.join();
  EXPECT_LT(dSeconds, 5.0);
  EXPECT_NE(result.code, CURLE_OK);
  EXPECT_EQ(result.strBody, m_strSmall.substr(0, 100));
}

// Three clients connected at once, then closed: the peak stays at three while
// the open count falls back, and a reset starts the peak from what is open.
TEST_F(FaultServerTest, CountsOpenAndPeakConnections) {
  std::vector<testnet::SocketId> sockets;
  for (int i = 0; i < 3; ++i) {
    const testnet::SocketId s = ConnectRaw();
    ASSERT_NE(s, testnet::kNoSocket);
    sockets.push_back(s);
  }
  // The server accepts on its own threads, so its counts lag behind the client's connects and are
  // polled until they match.
  ASSERT_TRUE(WaitUntil([&] { return m_server.OpenConnections() == 3; }, 5000));
  EXPECT_EQ(m_server.AcceptedConnections(), 3u);
  for (testnet::SocketId s : sockets) testnet::CloseSocket(s);
  ASSERT_TRUE(WaitUntil([&] { return m_server.OpenConnections() == 0; }, 5000));
  EXPECT_EQ(m_server.PeakOpenConnections(), 3u);
  m_server.ResetPeakConnections();
  EXPECT_EQ(m_server.PeakOpenConnections(), 0u);
  // After the reset, one request brings the peak to 1 and the accepted total to 4.
  CurlResult result = CurlGet(m_server.Url("/small.bin"), "");
  EXPECT_EQ(result.nStatus, 200);
  EXPECT_EQ(m_server.PeakOpenConnections(), 1u);
  EXPECT_EQ(m_server.AcceptedConnections(), 4u);
}

// A client that closed its connection no longer holds it, even while the
// server's thread for it sleeps in a stalled answer and has not seen the
// close: the peak is the client's, not the server threads' timing.
TEST_F(FaultServerTest, PeakLeavesOutConnectionsTheirClientClosed) {
  m_server.AddFault("/small.bin", _tagFault::Stall(4000));
  const testnet::SocketId s = ConnectRaw();
  ASSERT_NE(s, testnet::kNoSocket);
  const std::string request = "GET /small.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // The whole request has to go out in one send; a short count fails the assertion.
  ASSERT_EQ(static_cast<int64_t>(request.size()), testnet::Send(s, request.data(), request.size()));
  // The fault is used up once the server has read the request, so from then on its thread is
  // asleep in the 4 s stall.
  ASSERT_TRUE(WaitUntil([&] { return m_server.PendingFaults("/small.bin") == 0; }, 5000));
  testnet::CloseSocket(s);
  m_server.ResetPeakConnections();
  EXPECT_EQ(m_server.PeakOpenConnections(), 0u);
  // The stalled connection's thread is still asleep, yet only this request counts: peak 1, two
  // accepted in all.
  CurlResult result = CurlGet(m_server.Url("/small.bin"), "");
  EXPECT_EQ(result.nStatus, 200);
  EXPECT_EQ(m_server.PeakOpenConnections(), 1u);
  EXPECT_EQ(m_server.AcceptedConnections(), 2u);
}

}  // namespace
