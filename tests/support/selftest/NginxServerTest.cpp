// Checks of the nginx fixture: ranges and times over HTTP, and the three TLS
// outcomes (trusted, untrusted issuer, wrong host name).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/selftest/CurlClient.h"

namespace {

// Each test gets a fresh temporary document folder holding x86/setup.exe, 100000 pattern bytes
// with seed 3, and a server that the test itself starts.
class NginxServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_docs.Path().empty());
    // create_directory returns false when the folder already exists, so this also checks that the
    // temporary folder starts out empty.
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(m_docs.File("x86"))));
    // The size and seed must match the PatternBytes(100000, 3) call that checks the ranged reply.
    ASSERT_TRUE(WritePatternFile(m_docs.File("x86/setup.exe"), 100000, 3));
  }
  CTempDir m_docs{"tarnwick-docs"};
  CNginxServer m_server;
};

TEST_F(NginxServerTest, PlainHttpServesRangesAndModificationTime) {
  // The server's error log is printed on failure so that a failed start shows its cause.
  ASSERT_TRUE(m_server.Start(m_docs.Path(), false)) << ReadFileBytes(m_server.ErrorLogPath());
  EXPECT_EQ(m_server.BaseUrl(), "http://127.0.0.1:" + std::to_string(m_server.Port()));
  const std::string strUrl = m_server.BaseUrl() + "/x86/setup.exe";

  CurlResult head = CurlHead(strUrl);
  ASSERT_EQ(head.code, CURLE_OK);
  EXPECT_EQ(head.nContentLength, 100000);
  EXPECT_GT(head.nFileTime, 0);
  // The Last-Modified time has to match the file's own modification time, not just be present.
  EXPECT_EQ(head.nFileTime, FileMtime(m_docs.File("x86/setup.exe")));

  // The open range "99000-" asks for bytes 99000 through 99999, so a 206 reply carries the last
  // 1000 bytes.
  CurlResult ranged = CurlGet(strUrl, "99000-");
  ASSERT_EQ(ranged.code, CURLE_OK);
  EXPECT_EQ(ranged.nStatus, 206);
  EXPECT_EQ(ranged.strBody, PatternBytes(100000, 3).substr(99000));

  m_server.Stop();
  EXPECT_FALSE(m_server.IsRunning());
  // After Stop the port must refuse connections.
  EXPECT_NE(CurlHead(strUrl).code, CURLE_OK);
}

TEST_F(NginxServerTest, HttpsTrustsOnlyTheTestCaForTheRightName) {
  ASSERT_TRUE(m_server.Start(m_docs.Path(), NGINX_TLS_CA))
      << ReadFileBytes(m_server.ErrorLogPath());
  CurlOptions options;
  options.strCaFile = m_server.CaFile();
  // Both the address URL and the localhost URL must pass verification with the test CA.
  for (const std::string& strBase : {m_server.BaseUrl(), m_server.LocalhostBaseUrl()}) {
    CurlResult result = CurlRequest(strBase + "/x86/setup.exe", options);
    EXPECT_EQ(result.code, CURLE_OK) << strBase;
    EXPECT_EQ(Sha256OfString(result.strBody), Sha256OfFile(m_docs.File("x86/setup.exe")));
  }
  // Trusted chain, wrong name.
  ASSERT_FALSE(m_server.WrongHostBaseUrl().empty());
  EXPECT_EQ(CurlRequest(m_server.WrongHostBaseUrl() + "/x86/setup.exe", options).code,
            CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(NginxServerTest, SystemStoreDoesNotKnowTheTestCa) {
  if (SystemTlsStoreAcceptsAnyIssuer()) {
    GTEST_SKIP() << "this system's TLS store accepts any issuer when no CA bundle is named (wine's Schannel)";
  }
  ASSERT_TRUE(m_server.Start(m_docs.Path(), NGINX_TLS_CA))
      << ReadFileBytes(m_server.ErrorLogPath());
  EXPECT_EQ(CurlRequest(m_server.BaseUrl() + "/x86/setup.exe", CurlOptions()).code,
            CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(NginxServerTest, UntrustedCertificateIsRefusedEvenWithTheCa) {
  ASSERT_TRUE(m_server.Start(m_docs.Path(), NGINX_TLS_UNTRUSTED))
      << ReadFileBytes(m_server.ErrorLogPath());
  // In untrusted mode there is no wrong-host URL to offer.
  EXPECT_TRUE(m_server.WrongHostBaseUrl().empty());
  CurlOptions options;
  options.strCaFile = m_server.CaFile();
  CurlResult result = CurlRequest(m_server.BaseUrl() + "/x86/setup.exe", options);
  EXPECT_EQ(result.code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_TRUE(result.strBody.empty());
}

TEST_F(NginxServerTest, RefusesAFolderNginxWouldMisread) {
  // nginx reads "$uri" in a root as a variable and resolves a relative root against its own
  // prefix.
  EXPECT_FALSE(m_server.Start(m_docs.Path() + "/$uri", false));
  EXPECT_FALSE(m_server.Start("relative/folder", false));
  // A refused start leaves no port assigned.
  EXPECT_EQ(m_server.Port(), 0);
}

}  // namespace
