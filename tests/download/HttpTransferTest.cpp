// One-shot requests: the size probe (redirects, error answers, file time),
// the text fetch (whole answers only), the scheme every transfer keeps, and
// HTTPS trust against nginx with a test CA.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

#include "SegmentWatcher.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadFile.h"
#include "download/HttpTransfer.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

class HttpTransferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }
    CFaultServer m_server;
};

TEST_F(HttpTransferTest, ProbeReportsSizeAndStoresTheFileTime)
{
    m_server.AddPatternFile("/x86/setup.exe", 5000000, 1, 1700001234);
    int64_t serverTime = -1;
    EXPECT_EQ(ProbeRemoteFile(m_server.Url("/x86/setup.exe"), &serverTime), 5000000);
    EXPECT_EQ(serverTime, 1700001234);
    EXPECT_EQ(Singleton<CInstallPublic>::Instance().GetFileTime(L"setup.exe"), 1700001234);
    EXPECT_EQ(m_server.CountRequests("/x86/setup.exe", "GET"), 0u);  // HEAD only

    // No time, or no size: the time handed back is 0.
    m_server.AddPatternFile("/untimed.bin", 1000, 1, -1);
    m_server.SetStandingFault("/gone.bin", _tagFault::Status(404));
    for (const char* path : {"/untimed.bin", "/gone.bin"}) {
        serverTime = -1;
        ProbeRemoteFile(m_server.Url(path), &serverTime);
        EXPECT_EQ(serverTime, 0) << path;
    }
}

TEST(HttpDate, FormatsImfFixdate)
{
    struct {
        int64_t time;
        const char* text;
    } const cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {1700000000, "Tue, 14 Nov 2023 22:13:20 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
        {4107542399, "Sun, 28 Feb 2100 23:59:59 GMT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHttpDate(c.time), c.text);
    }
}

TEST_F(HttpTransferTest, ProbeOutcomes)
{
    m_server.AddPatternFile("/real.bin", 777777);
    m_server.AddPatternFile("/plain.bin", 1000);
    m_server.AddFile("/empty.bin", std::string());
    m_server.AddPatternFile("/notime.bin", 1234, 1, -1);
    m_server.SetStandingFault("/moved.bin", _tagFault::Redirect("/real.bin", 301));
    m_server.SetStandingFault("/error.bin", _tagFault::Status(404));
    m_server.SetStandingFault("/broken.bin", _tagFault::Status(500));
    m_server.AddPatternFile("/nolength.bin", 1000);
    m_server.SetStandingFault("/nolength.bin", _tagFault::OmitContentLength());
    struct {
        std::string url;
        int64_t size;
    } cases[] = {
        {m_server.Url("/plain.bin"), 1000},
        {m_server.Url("/moved.bin"), 777777},  // the redirect's target, not the redirect
        {m_server.Url("/error.bin"), 0},       // an error answer has no size
        {m_server.Url("/broken.bin"), 0},
        {m_server.Url("/nolength.bin"), 0},
        {m_server.Url("/empty.bin"), 0},  // indistinguishable from a failure
        {m_server.Url("/notime.bin"), 1234},
        {"http://127.0.0.1:1/unreachable.bin", 0},
        // Other schemes are never asked, directly or through a redirect.
        {"file:///etc/hostname", 0},
        {"FILE:///etc/hostname", 0},
        {m_server.Url("/to-file.bin"), 0},
        {m_server.Url("/to-https.bin"), 0},
    };
    m_server.SetStandingFault("/to-file.bin", _tagFault::Redirect("file:///etc/hostname"));
    m_server.SetStandingFault("/to-https.bin", _tagFault::Redirect("https://127.0.0.1:1/real.bin"));
    for (const auto& c : cases) {
        EXPECT_EQ(ProbeRemoteFile(c.url), c.size) << c.url;
    }
    EXPECT_EQ(Singleton<CInstallPublic>::Instance().GetFileTime(L"notime.bin"), 0);
}

TEST_F(HttpTransferTest, FetchTextOutcomes)
{
    m_server.AddFile("/settings.ini", "[Config]\nurl=http://a/b.exe\n");
    m_server.SetStandingFault("/missing.ini", _tagFault::Status(404));
    m_server.AddFile("/moved.ini", "x");
    m_server.SetStandingFault("/moved.ini", _tagFault::Redirect("/settings.ini"));
    EXPECT_EQ(FetchText(m_server.Url("/settings.ini")), "[Config]\nurl=http://a/b.exe\n");
    EXPECT_EQ(FetchText(m_server.Url("/moved.ini")), "[Config]\nurl=http://a/b.exe\n");
    EXPECT_EQ(FetchText(m_server.Url("/missing.ini")), "");  // no error page as settings
    EXPECT_EQ(FetchText("http://127.0.0.1:1/x.ini"), "");
}

// A text counts only whole: the announced length, or a chunked body with its
// last chunk. Anything cut, or ended only by the connection closing, is no
// text at all (a settings list cut after two of its four links would install
// a subset).
TEST_F(HttpTransferTest, FetchTextKeepsOnlyWholeAnswers)
{
    const std::string list = "qorvex_setup_free=http://h/a.exe,http://h/b.exe,http://h/c.exe,http://h/d.exe";
    const int64_t twoLinks = static_cast<int64_t>(list.find(",http://h/c.exe") + 1);
    _tagFault chunkedCut = _tagFault::Chunked();
    chunkedCut.nCloseAfterBytes = twoLinks;
    _tagFault unframedCut = _tagFault::OmitContentLength();
    unframedCut.nCloseAfterBytes = twoLinks;
    struct {
        const char* path;
        _tagFault fault;
        bool whole;
        int code;
    } const cases[] = {
        {"/plain.ini", _tagFault(), true, CURLE_OK},
        {"/chunked.ini", _tagFault::Chunked(), true, CURLE_OK},
        {"/cut.ini", _tagFault::CloseAfterBytes(twoLinks), false, CURLE_PARTIAL_FILE},
        {"/chunked-cut.ini", chunkedCut, false, CURLE_PARTIAL_FILE},
        // Without a length or chunks a cut looks like an end: never trusted.
        {"/unframed-cut.ini", unframedCut, false, CURLE_PARTIAL_FILE},
        {"/unframed.ini", _tagFault::OmitContentLength(), false, CURLE_PARTIAL_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_server.AddFile(c.path, list);
        m_server.SetStandingFault(c.path, c.fault);
        int code = -1;
        EXPECT_EQ(FetchText(m_server.Url(c.path), &code), c.whole ? list : std::string());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(m_server.CountRequests(c.path), 1u);
    }
}

// A text over 1 MiB is no settings text: refused whole rather than cut, and
// not downloaded either. A paced body that would take a minute ends with the
// write refusal (23), not the 3 s limit (28): the transfer stopped once the
// limit was passed.
TEST_F(HttpTransferTest, FetchTextRefusesTextsOverOneMebibyte)
{
    constexpr uint64_t kMiB = 1 << 20;
    _tagFault pacedChunked = _tagFault::Slow(4 * kMiB);
    pacedChunked.bChunked = true;
    _tagFault pacedUnframed = _tagFault::Slow(4 * kMiB);
    pacedUnframed.bOmitContentLength = true;
    struct {
        const char* path;
        uint64_t size;
        _tagFault fault;
        int code;
    } const cases[] = {
        {"/exact.ini", kMiB, _tagFault(), CURLE_OK},
        {"/exact-chunked.ini", kMiB, _tagFault::Chunked(), CURLE_OK},
        {"/over.ini", kMiB + 1, _tagFault(), CURLE_FILESIZE_EXCEEDED},
        {"/over-chunked.ini", kMiB + 1, _tagFault::Chunked(), CURLE_WRITE_ERROR},
        {"/huge.ini", 256 * kMiB, _tagFault::Slow(4 * kMiB), CURLE_FILESIZE_EXCEEDED},
        {"/huge-chunked.ini", 256 * kMiB, pacedChunked, CURLE_WRITE_ERROR},
        {"/huge-unframed.ini", 256 * kMiB, pacedUnframed, CURLE_WRITE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_server.AddPatternFile(c.path, c.size, 3);
        m_server.SetStandingFault(c.path, c.fault);
        int code = -1;
        const std::string text = FetchText(m_server.Url(c.path), &code);
        EXPECT_EQ(code, c.code);
        if (c.code == CURLE_OK) {
            EXPECT_EQ(text, PatternBytes(c.size, 3));
        } else {
            EXPECT_EQ(text, "");
        }
    }
}

// The text fetch keeps its URL's scheme: no other scheme is read, and no
// redirect leads to one (an upgrade neither: the scheme is the CDN's).
TEST_F(HttpTransferTest, FetchTextKeepsItsScheme)
{
    m_server.SetStandingFault("/to-file.ini", _tagFault::Redirect("file:///etc/hostname"));
    m_server.SetStandingFault("/to-https.ini", _tagFault::Redirect("https://127.0.0.1:1/settings.ini"));
    for (const std::string& url : {std::string("file:///etc/hostname"), std::string("dict://127.0.0.1:1/x"),
                                   m_server.Url("/to-file.ini"), m_server.Url("/to-https.ini")}) {
        int code = -1;
        EXPECT_EQ(FetchText(url, &code), "") << url;
        // Refused before any connection: not "could not connect" (7).
        EXPECT_EQ(code, CURLE_UNSUPPORTED_PROTOCOL) << url;
    }
}

TEST_F(HttpTransferTest, SlowTextPastThreeSecondsIsNoText)
{
    const std::string body = PatternBytes(2000, 5);
    m_server.AddFile("/slow.ini", body);
    m_server.SetStandingFault("/slow.ini", _tagFault::Slow(200));
    const auto start = std::chrono::steady_clock::now();
    int code = -1;
    const std::string text = FetchText(m_server.Url("/slow.ini"), &code);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(text, "");  // the part that arrived is not handed on
}

TEST(UrlScheme, TakesTheSchemeInLowerCase)
{
    struct {
        const char* url;
        const char* scheme;
        bool transfer;
    } const cases[] = {
        {"https://127.0.0.1:8443/a", "https", true},
        {"HTTP://host/a", "http", true},
        {"HtTpS://host/a", "https", true},
        {"file:///etc/hostname", "file", false},
        {"smb://server/share/setup.exe", "smb", false},
        {"svn+ssh://host/x", "svn+ssh", false},
        {"https", "", false},
        {"://host/a", "", false},
        {"/local/path:x", "", false},
        {"1http://host", "", false},
        {"ht tp://host", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlScheme(c.url), c.scheme) << c.url;
        EXPECT_EQ(IsTransferScheme(UrlScheme(c.url)), c.transfer) << c.url;
    }
}

// One whole-file segment of the link: it fails with libcurl's "unsupported
// protocol" (its scheme, or a redirect's, is not allowed) and writes nothing.
void ExpectSegmentRefused(const std::string& url, uint32_t size)
{
    CTempDir out;
    auto segment = std::make_shared<CDownloadFile>(url, Utf8ToWide(out.File("pkg.bin")));
    segment->SetRange(0, size, size);
    segment->SetRemoteFile(size, 0);
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 0);
    EXPECT_EQ(watcher.Errors(), std::vector<int>{CURLE_UNSUPPORTED_PROTOCOL});
    EXPECT_EQ(ReadFileBytes(out.File("pkg.bin_0")), "");
    segment->Stop();
}

// A segment of a link of another scheme fails with that code and writes
// nothing; no request is made.
TEST_F(HttpTransferTest, SegmentOfAnotherSchemeFails) { ExpectSegmentRefused("file:///etc/hostname", 4); }

// HTTPS through nginx: the test CA is trusted only when set, and host names
// are checked.
class HttpsTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strSavedCa = GetCaBundle();
        ASSERT_TRUE(WritePatternFile(m_root.File("pkg.bin"), 300000, 9));
        ASSERT_TRUE(WriteFileBytes(m_root.File("settings.ini"), "k=v"));
    }
    void TearDown() override { SetCaBundle(m_strSavedCa); }
    std::string m_strSavedCa;
    CTempDir m_root;
};

TEST_F(HttpsTransferTest, TrustedCaWorksEndToEnd)
{
    CNginxServer nginx;
    ASSERT_TRUE(nginx.Start(m_root.Path(), NGINX_TLS_CA)) << nginx.ErrorLogPath();
    SetCaBundle(nginx.CaFile());
    EXPECT_EQ(ProbeRemoteFile(nginx.BaseUrl() + "/pkg.bin"), 300000);
    EXPECT_EQ(ProbeRemoteFile(nginx.LocalhostBaseUrl() + "/pkg.bin"), 300000);
    EXPECT_EQ(FetchText(nginx.BaseUrl() + "/settings.ini"), "k=v");

    CTempDir out;
    auto segment =
        std::make_shared<CDownloadFile>(nginx.BaseUrl() + "/pkg.bin", Utf8ToWide(out.File("pkg.bin")));
    segment->SetRange(100000, 200000, 100000);
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 1);
    EXPECT_EQ(ReadFileBytes(out.File("pkg.bin_1")), PatternBytes(300000, 9).substr(100000));
}

TEST_F(HttpsTransferTest, UntrustedOrWrongHostFails)
{
    {
        CNginxServer nginx;
        ASSERT_TRUE(nginx.Start(m_root.Path(), NGINX_TLS_CA)) << nginx.ErrorLogPath();
        SetCaBundle(nginx.CaFile());
        const std::string wrongHost = nginx.WrongHostBaseUrl();
        ASSERT_FALSE(wrongHost.empty());
        EXPECT_EQ(ProbeRemoteFile(wrongHost + "/pkg.bin"), 0);
        EXPECT_EQ(FetchText(wrongHost + "/settings.ini"), "");
        SetCaBundle(m_strSavedCa);  // the test CA is not in the default store
        EXPECT_EQ(ProbeRemoteFile(nginx.BaseUrl() + "/pkg.bin"), 0);
    }
    CNginxServer selfSigned;
    ASSERT_TRUE(selfSigned.Start(m_root.Path(), NGINX_TLS_UNTRUSTED)) << selfSigned.ErrorLogPath();
    EXPECT_EQ(ProbeRemoteFile(selfSigned.BaseUrl() + "/pkg.bin"), 0);
    EXPECT_EQ(FetchText(selfSigned.BaseUrl() + "/settings.ini"), "");

    CTempDir out;
    auto segment =
        std::make_shared<CDownloadFile>(selfSigned.BaseUrl() + "/pkg.bin", Utf8ToWide(out.File("pkg.bin")));
    segment->SetRange(0, 300000, 300000);
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 0);
    EXPECT_EQ(watcher.Errors().size(), 1u);  // no size could be probed: code 2
}

// An HTTPS answer redirecting to plain HTTP: the settings fetch, the probe
// and a segment all refuse it, and the HTTP server is never asked, although
// it serves the very files (the control fetches show it).
TEST_F(HttpsTransferTest, RedirectToHttpIsRefusedEverywhere)
{
    CFaultServer plain;
    ASSERT_TRUE(plain.Start());
    plain.AddFile("/settings.ini", "k=v");
    plain.AddPatternFile("/pkg.bin", 300000, 9);
    CNginxServer nginx;
    const std::string redirects = "location = /down.ini { return 302 " + plain.Url("/settings.ini") +
                                  "; }\n location = /down.bin { return 302 " + plain.Url("/pkg.bin") +
                                  "; }\n";
    ASSERT_TRUE(nginx.Start(m_root.Path(), NGINX_TLS_CA, redirects)) << nginx.ErrorLogPath();
    SetCaBundle(nginx.CaFile());

    int code = -1;
    EXPECT_EQ(FetchText(nginx.BaseUrl() + "/down.ini", &code), "");
    EXPECT_EQ(code, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(ProbeRemoteFile(nginx.BaseUrl() + "/down.bin"), 0);

    ExpectSegmentRefused(nginx.BaseUrl() + "/down.bin", 300000);
    EXPECT_EQ(plain.Requests().size(), 0u);

    // The same files straight from the HTTP server are fine.
    EXPECT_EQ(FetchText(plain.Url("/settings.ini")), "k=v");
    EXPECT_EQ(ProbeRemoteFile(plain.Url("/pkg.bin")), 300000);
}

}  // namespace
