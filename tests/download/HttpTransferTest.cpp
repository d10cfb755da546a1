// One-shot requests: the size probe (redirects, error answers, file time),
// the text fetch, and HTTPS trust against nginx with a test CA.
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
    };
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

TEST_F(HttpTransferTest, SlowTextIsCutAtThreeSeconds)
{
    const std::string body = PatternBytes(2000, 5);
    m_server.AddFile("/slow.ini", body);
    m_server.SetStandingFault("/slow.ini", _tagFault::Slow(200));
    const auto start = std::chrono::steady_clock::now();
    const std::string text = FetchText(m_server.Url("/slow.ini"));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_GT(text.size(), 0u);
    EXPECT_LT(text.size(), body.size());
    EXPECT_EQ(text, body.substr(0, text.size()));
}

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

}  // namespace
