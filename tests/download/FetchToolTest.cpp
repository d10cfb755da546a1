// The tarnwick-fetch tool as a user runs it: exit status, printed path or
// libcurl code, the file on disk, the scheme kept across redirects.
#include <gtest/gtest.h>

#include <iterator>

#include "FetchTool.h"
#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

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

// Every failure has its own status and says what went wrong in words; none
// writes anything outside the target folder. (A target folder whose name is
// not UTF-8, which only Linux has: posix/FetchToolPosixTest.cpp.)
TEST_F(FetchToolTest, FailuresEndWithTheirOwnStatus)
{
    m_server.AddPatternFile("/gone.bin", 1000);
    m_server.SetStandingFault("/gone.bin", _tagFault::Status(404).OnlyFor("GET"));
    EXPECT_EQ(Run({m_server.Url("/gone.bin"), m_out.Path()}), 100 + 22);
    EXPECT_NE(Output().find("libcurl code 22"), std::string::npos) << Output();
    EXPECT_FALSE(FileExists(Utf8ToWide(m_out.File("gone.bin"))));

    m_server.AddPatternFile("/f.bin", 1000);
    ASSERT_TRUE(WriteFileBytes(m_out.File("plain-file"), "x"));
    struct {
        std::vector<std::string> args;
        int status;
        const char* words;
    } const cases[] = {
        {{m_server.Url("/missing.bin"), m_out.Path()}, 1, "size"},
        {{m_server.Url("/dir/"), m_out.Path()}, 2, "file name"},
        {{m_server.Url("/.."), m_out.Path()}, 2, "file name"},
        {{"--ca"}, 2, "usage"},
        {{m_server.Url("/f.bin"), ""}, 2, "no target folder"},
        {{m_server.Url("/f.bin"), m_out.File("missing")}, 3, "does not exist"},
        {{m_server.Url("/f.bin"), m_out.File("plain-file")}, 3, "not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Run(c.args), c.status) << Output();
        EXPECT_NE(Output().find(c.words), std::string::npos) << Output();
    }
    EXPECT_EQ(m_server.CountRequests("/dir/"), 0u);
    EXPECT_EQ(m_server.CountRequests("/f.bin"), 0u);  // refused before any request
    EXPECT_FALSE(FileExists(L"/f.bin"));
    EXPECT_FALSE(FileExists(L"/f.bin_0"));
}

// A list runs every link in one session: each file arrives whole with its
// server time, no part file stays behind, the paths are printed in list
// order, and blank and '#' lines are skipped.
TEST_F(FetchToolTest, ListFetchesEveryLink)
{
    struct {
        const char* path;
        uint64_t size;
        uint64_t seed;
        int64_t time;
    } const files[] = {
        {"/a/one.bin", 1, 31, 1700000001},
        {"/b/two.bin", 700000, 32, 1700000002},
        {"/three.bin", 2500000, 33, 1700000003},
        {"/a/four.bin", 90000, 34, 1700000004},
    };
    std::string list = "# the package\n\n";
    for (const auto& f : files) {
        m_server.AddPatternFile(f.path, f.size, f.seed, f.time);
        list += "  " + m_server.Url(f.path) + " \r\n";
    }
    list += "\n   # done\n";
    ASSERT_TRUE(WriteFileBytes(m_log.File("list.txt"), list));
    ASSERT_EQ(Run({"--list", m_log.File("list.txt"), m_out.Path()}), 0) << Output();
    size_t printedAt = 0;
    for (const auto& f : files) {
        const std::string name = std::string(f.path).substr(std::string(f.path).rfind('/') + 1);
        const std::string target = m_out.File(name);
        SCOPED_TRACE(target);
        EXPECT_EQ(Sha256OfFile(target), Sha256OfString(PatternBytes(f.size, f.seed)));
        EXPECT_EQ(GetFileWriteTime(Utf8ToWide(target)), f.time);
        EXPECT_FALSE(FileExists(Utf8ToWide(target + "_0")));
        const size_t at = Output().find(target + "\n", printedAt);
        ASSERT_NE(at, std::string::npos) << Output();
        printedAt = at + target.size();
    }
    // Every file is probed before the first segment asks for its bytes, once each.
    size_t heads = 0;
    bool getSeen = false;
    for (const auto& request : m_server.Requests()) {
        if (request.strMethod == "HEAD") {
            EXPECT_FALSE(getSeen) << "probe of " << request.strPath << " after a download began";
            ++heads;
        }
        getSeen = getSeen || request.strMethod == "GET";
    }
    EXPECT_EQ(heads, std::size(files));
}

// A list that cannot run as a whole stops before any file is downloaded:
// each fault has its status and its words, and no GET reaches the good links.
TEST_F(FetchToolTest, BrokenListsDownloadNothing)
{
    m_server.AddPatternFile("/good.bin", 200000, 41);
    m_server.AddPatternFile("/other/good.bin", 200000, 42);
    const std::string good = m_server.Url("/good.bin");
    struct {
        const char* label;
        std::string list;  // "<none>": no list file at all
        int status;
        const char* words;
    } const cases[] = {
        {"missing list", "<none>", 2, "cannot read the list"},
        {"only comments", "# nothing\n\n  \n", 2, "names no links"},
        {"same name twice", good + "\n" + m_server.Url("/other/good.bin") + "\n", 2, "same file"},
        {"a link of another scheme", good + "\nfile:///etc/hostname\n", 2, "only http and https"},
        {"a link without a file name", good + "\n" + m_server.Url("/dir/") + "\n", 2, "file name"},
        {"a missing file after a good one", good + "\n" + m_server.Url("/missing.bin") + "\n", 1, "size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A list file of its own per case, for the reason NextOutputPath gives.
        const std::string listFile = m_log.File(std::string("list-") + c.label + ".txt");
        if (c.list != "<none>") {
            ASSERT_TRUE(WriteFileBytes(listFile, c.list));
        }
        EXPECT_EQ(Run({"--list", listFile, m_out.Path()}), c.status) << Output();
        EXPECT_NE(Output().find(c.words), std::string::npos) << Output();
        EXPECT_FALSE(FileExists(Utf8ToWide(m_out.File("good.bin"))));
        EXPECT_FALSE(FileExists(Utf8ToWide(m_out.File("good.bin_0"))));
    }
    EXPECT_EQ(m_server.CountRequests("/good.bin", "GET"), 0u);
    EXPECT_EQ(m_server.CountRequests("/other/good.bin", "GET"), 0u);
    EXPECT_EQ(m_server.CountRequests("/dir/"), 0u);
    // The usage is refused before the list is read.
    EXPECT_EQ(Run({"--list", m_log.File("list.txt")}), 2);
    EXPECT_NE(Output().find("usage"), std::string::npos) << Output();
}

// The file is replaced on the server between the probe and the download: the
// download must fail, never save the new bytes as the probed file.
TEST_F(FetchToolTest, FileReplacedAfterTheProbeIsNotSaved)
{
    constexpr uint64_t kSize = 3000000;
    // The probe is sent to the file as it was; the download then meets the
    // file as it is now: the same size, new content and time. (A redirect of
    // the probe alone makes the order certain, where replacing the file
    // while the download waits would race with the test's own thread.)
    m_server.AddPatternFile("/as-probed.bin", kSize, 5, 1700000000);
    m_server.AddPatternFile("/moving.bin", kSize, 6, 1700000100);
    _tagFault probe = _tagFault::Redirect("/as-probed.bin");
    m_server.AddFault("/moving.bin", probe.OnlyFor("HEAD"));
    CChildProcess tool;
    ASSERT_TRUE(tool.Start({kTool, m_server.Url("/moving.bin"), m_out.Path()}, NextOutputPath()));
    const int status = tool.Wait(120000);
    EXPECT_EQ(m_server.CountRequests("/as-probed.bin", "HEAD"), 1u);
    EXPECT_NE(status, 0) << Output();
    EXPECT_FALSE(FileExists(Utf8ToWide(m_out.File("moving.bin")))) << Output();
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

// The tool keeps the scheme of the link it was given for the probe, the
// download and every redirect: neither a downgrade (https to http) nor an
// upgrade, nor a file: link, reaches a server or the disk.
TEST_F(FetchToolTest, KeepsTheSchemeOfItsLink)
{
    CTempDir root;
    ASSERT_TRUE(WritePatternFile(root.File("tls.bin"), 500000, 8));
    m_server.AddPatternFile("/plain.bin", 500000, 8);
    // The GET only, so that the probe learns the size and the download itself
    // meets the redirect.
    CNginxServer nginx;
    ASSERT_TRUE(nginx.Start(root.Path(), NGINX_TLS_CA,
                            "location = /down.bin { return 302 " + m_server.Url("/plain.bin") + "; }\n"))
        << nginx.ErrorLogPath();
    m_server.SetStandingFault("/up.bin", _tagFault::Redirect(nginx.BaseUrl() + "/tls.bin").OnlyFor("GET"));
    m_server.AddPatternFile("/up.bin", 500000, 8);
    struct {
        std::string url;
        int status;
        const char* words;
    } const cases[] = {
        {"file:///etc/hostname", 2, "only http and https"},
        {"FTP://127.0.0.1:1/x.bin", 2, "only http and https"},
        {nginx.BaseUrl() + "/down.bin", 1, "size"},              // the probe's redirect is refused
        {m_server.Url("/up.bin"), 100 + 1, "libcurl code 1 ("},  // the download's redirect is refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Run({"--ca", nginx.CaFile(), c.url, m_out.Path()}), c.status) << Output();
        EXPECT_NE(Output().find(c.words), std::string::npos) << Output();
    }
    EXPECT_EQ(m_server.CountRequests("/plain.bin"), 0u);
    EXPECT_FALSE(FileExists(Utf8ToWide(m_out.File("hostname"))));
    EXPECT_FALSE(FileExists(Utf8ToWide(m_out.File("down.bin"))));
    EXPECT_FALSE(FileExists(Utf8ToWide(m_out.File("up.bin"))));
    // The control: the same files without a redirect arrive whole.
    ASSERT_EQ(Run({"--ca", nginx.CaFile(), nginx.BaseUrl() + "/tls.bin", m_out.Path()}), 0) << Output();
    ASSERT_EQ(Run({m_server.Url("/plain.bin"), m_out.Path()}), 0) << Output();
    EXPECT_EQ(Sha256OfFile(m_out.File("plain.bin")), Sha256OfFile(root.File("tls.bin")));
}

}  // namespace
