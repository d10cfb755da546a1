// The tarnwick-fetch tool as a user runs it: exit status, printed path or
// libcurl code, the file on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "BuildSettings.h"
#include "core/TextHelpers.h"
#include "download/FileUtils.h"
#include "support/ChildProcess.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

const std::string kTool = std::string(TARNWICK_BINARY_DIR) + "/tools/fetch/tarnwick-fetch";

class FetchToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }
    int Run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        return CChildProcess::Run(argv, m_log.File("out.txt"), 120000);
    }
    std::string Output() { return ReadFileBytes(m_log.File("out.txt")); }

    CFaultServer m_server;
    CTempDir m_out;
    CTempDir m_log;
};

TEST_F(FetchToolTest, DownloadsAndPrintsThePath)
{
    m_server.AddPatternFile("/pkg/setup.exe", 3000000, 21, 1700000500);
    ASSERT_EQ(Run({m_server.Url("/pkg/setup.exe"), m_out.Path()}), 0) << Output();
    const std::string target = m_out.File("setup.exe");
    EXPECT_NE(Output().find(target + "\n"), std::string::npos) << Output();
    EXPECT_NE(Output().find("100.00% 0.00B/s 00:00:00"), std::string::npos) << Output();
    EXPECT_EQ(Sha256OfFile(target), Sha256OfString(PatternBytes(3000000, 21)));
    EXPECT_EQ(GetFileWriteTime(Utf8ToWide(target)), 1700000500);
}

TEST_F(FetchToolTest, FailuresEndNonZero)
{
    m_server.AddPatternFile("/gone.bin", 1000);
    m_server.SetStandingFault("/gone.bin", _tagFault::Status(404).OnlyFor("GET"));
    EXPECT_EQ(Run({m_server.Url("/gone.bin"), m_out.Path()}), 22);
    EXPECT_NE(Output().find("libcurl code 22"), std::string::npos) << Output();
    EXPECT_FALSE(FileExists(Utf8ToWide(m_out.File("gone.bin"))));

    EXPECT_EQ(Run({m_server.Url("/missing.bin"), m_out.Path()}), 1);  // no size
    EXPECT_EQ(Run({m_server.Url("/dir/"), m_out.Path()}), 2);         // no file name
    EXPECT_EQ(Run({m_server.Url("/..") , m_out.Path()}), 2);
    EXPECT_EQ(Run({"--ca"}), 2);
    EXPECT_EQ(m_server.CountRequests("/dir/"), 0u);
}

TEST_F(FetchToolTest, TrustsTheGivenCa)
{
    CTempDir root;
    ASSERT_TRUE(WritePatternFile(root.File("tls.bin"), 500000, 8));
    CNginxServer nginx;
    ASSERT_TRUE(nginx.Start(root.Path(), NGINX_TLS_CA)) << nginx.ErrorLogPath();
    EXPECT_NE(Run({nginx.BaseUrl() + "/tls.bin", m_out.Path()}), 0);
    ASSERT_EQ(Run({"--ca", nginx.CaFile(), nginx.BaseUrl() + "/tls.bin", m_out.Path()}), 0) << Output();
    EXPECT_EQ(Sha256OfFile(m_out.File("tls.bin")), Sha256OfFile(root.File("tls.bin")));
}

}  // namespace
