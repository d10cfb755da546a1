// The probes of a list: each link's outcome as the single probe gives it, the
// bound on open connections and their reuse, the early end at a failure and
// at the quit flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "download/ProbeRemoteFiles.h"
#include "support/FaultServer.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

class ProbeRemoteFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Singleton<CInstallPublic>::Release();
        ASSERT_TRUE(m_server.Start());
    }
    void TearDown() override { Singleton<CInstallPublic>::Release(); }

    // Files /f<i>.bin of 1000 + i bytes, each HEAD held for stallMs first.
    std::vector<std::string> ServeFiles(int count, int stallMs)
    {
        std::vector<std::string> urls;
        for (int i = 0; i < count; ++i) {
            const std::string path = "/f" + std::to_string(i) + ".bin";
            m_server.AddPatternFile(path, 1000 + static_cast<uint64_t>(i));
            if (stallMs > 0) m_server.SetStandingFault(path, _tagFault::Stall(stallMs).OnlyFor("HEAD"));
            urls.push_back(m_server.Url(path));
        }
        return urls;
    }

    size_t Heads() const
    {
        size_t heads = 0;
        for (const auto& r : m_server.Requests()) heads += r.strMethod == "HEAD";
        return heads;
    }

    CFaultServer m_server;
};

// Every outcome of the single probe, all in one call; the links run side by
// side, the stalled one into its own 3 s limit.
TEST_F(ProbeRemoteFilesTest, EachLinkGetsTheSingleProbesOutcome)
{
    m_server.AddPatternFile("/real.bin", 777777, 1, 1700001234);
    m_server.AddFile("/empty.bin", std::string());
    m_server.AddPatternFile("/nolength.bin", 1000);
    m_server.SetStandingFault("/nolength.bin", _tagFault::OmitContentLength());
    m_server.SetStandingFault("/error.bin", _tagFault::Status(404));
    m_server.SetStandingFault("/broken.bin", _tagFault::Status(500));
    m_server.SetStandingFault("/moved.bin", _tagFault::Redirect("/real.bin", 301));
    m_server.SetStandingFault("/loop-a.bin", _tagFault::Redirect("/loop-b.bin"));
    m_server.SetStandingFault("/loop-b.bin", _tagFault::Redirect("/loop-a.bin"));
    m_server.AddPatternFile("/stalled.bin", 1000);
    m_server.SetStandingFault("/stalled.bin", _tagFault::Stall(6000));
    m_server.SetStandingFault("/to-file.bin", _tagFault::Redirect("file:///etc/hostname"));
    // Only the length is ever sent: a HEAD asks for no body.
    m_server.AddFile("/huge.bin", uint64_t{5} << 30,
                     [](uint64_t, char* buffer, size_t length) { std::fill(buffer, buffer + length, 'x'); });
    m_server.AddFile("/max32.bin", 0xFFFFFFFFull,
                     [](uint64_t, char* buffer, size_t length) { std::fill(buffer, buffer + length, 'x'); });
    struct {
        std::string url;
        int64_t size;
    } const cases[] = {
        {m_server.Url("/real.bin"), 777777},
        {m_server.Url("/moved.bin"), 777777},  // the target's size, not the redirect's
        {m_server.Url("/max32.bin"), 0xFFFFFFFFll},
        {m_server.Url("/huge.bin"), 0},  // beyond 32 bits: no size rather than a cut one
        {m_server.Url("/empty.bin"), 0},
        {m_server.Url("/nolength.bin"), 0},
        {m_server.Url("/error.bin"), 0},
        {m_server.Url("/broken.bin"), 0},
        {m_server.Url("/loop-a.bin"), 0},
        {m_server.Url("/stalled.bin"), 0},
        {m_server.Url("/to-file.bin"), 0},
        {"file:///etc/hostname", 0},
        {"http://127.0.0.1:1/unreachable.bin", 0},
    };
    std::vector<std::string> urls;
    for (const auto& c : cases) urls.push_back(c.url);
    urls.push_back(m_server.Url("/real.bin"));  // listed twice, probed once

    const std::map<std::string, int64_t> sizes = ProbeRemoteFiles(urls, 4);

    EXPECT_EQ(sizes.size(), std::size(cases));
    for (const auto& c : cases) {
        const auto found = sizes.find(c.url);
        ASSERT_NE(found, sizes.end()) << c.url;
        EXPECT_EQ(found->second, c.size) << c.url;
    }
    EXPECT_EQ(m_server.CountRequests("/real.bin", "HEAD"), 2u);  // its own link and the redirect's
    EXPECT_EQ(m_server.CountRequests("/real.bin", "GET"), 0u);
    // The loop is given up after three redirects: four requests in all.
    EXPECT_EQ(m_server.CountRequests("/loop-a.bin") + m_server.CountRequests("/loop-b.bin"), 4u);
    EXPECT_EQ(Singleton<CInstallPublic>::Instance().GetFileTime(L"real.bin"), 1700001234);
}

// At most the bound of connections is open at once, the bound is reached
// (the probes do run side by side), and each connection serves many probes.
TEST_F(ProbeRemoteFilesTest, KeepsToTheBoundAndReusesConnections)
{
    struct {
        size_t given;
        size_t bound;
    } const cases[] = {{0, 1}, {1, 1}, {3, 3}, {6, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE("maxParallel " + std::to_string(c.given));
        CFaultServer server;
        ASSERT_TRUE(server.Start());
        std::vector<std::string> urls;
        std::map<std::string, int64_t> expected;
        for (int i = 0; i < 24; ++i) {
            const std::string path = "/f" + std::to_string(i) + ".bin";
            server.AddPatternFile(path, 1000 + static_cast<uint64_t>(i));
            // Held long enough that every probe of a first round is still
            // open when the last one of that round connects.
            server.SetStandingFault(path, _tagFault::Stall(60).OnlyFor("HEAD"));
            urls.push_back(server.Url(path));
            expected[urls.back()] = 1000 + i;
        }
        EXPECT_EQ(ProbeRemoteFiles(urls, c.given), expected);
        EXPECT_EQ(server.Requests().size(), urls.size());
        EXPECT_EQ(server.PeakOpenConnections(), c.bound);
        EXPECT_LE(server.AcceptedConnections(), c.bound);
    }
}

// The first failure ends the call: probes still running are dropped, links
// not yet started are never asked, and only the failure is reported.
TEST_F(ProbeRemoteFilesTest, FirstFailureEndsTheCall)
{
    m_server.SetStandingFault("/missing.bin", _tagFault::Status(404));
    std::vector<std::string> urls = {m_server.Url("/missing.bin")};
    for (const std::string& url : ServeFiles(20, 10000)) urls.push_back(url);

    const std::map<std::string, int64_t> sizes = ProbeRemoteFiles(urls, 2, E_PROBE_STOP_AT_FAILURE);

    EXPECT_EQ(sizes, (std::map<std::string, int64_t>{{m_server.Url("/missing.bin"), 0}}));
    EXPECT_LE(Heads(), 2u);
}

// Without a failure the stopping mode probes the whole list.
TEST_F(ProbeRemoteFilesTest, ListWithoutFailureIsProbedWhole)
{
    const std::vector<std::string> urls = ServeFiles(30, 0);
    const std::map<std::string, int64_t> sizes = ProbeRemoteFiles(urls, 3, E_PROBE_STOP_AT_FAILURE);
    ASSERT_EQ(sizes.size(), urls.size());
    for (size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(sizes.at(urls[i]), 1000 + static_cast<int64_t>(i));
}

// The quit flag ends the call while probes are held by the server, before any
// of them reaches its own limit; a flag already set asks nothing.
TEST_F(ProbeRemoteFilesTest, QuitFlagEndsTheCall)
{
    const std::vector<std::string> urls = ServeFiles(10, 10000);
    std::atomic<bool> quit{true};
    EXPECT_TRUE(ProbeRemoteFiles(urls, 4, E_PROBE_ALL, &quit).empty());
    EXPECT_EQ(m_server.Requests().size(), 0u);

    quit = false;
    std::thread setter([&] {
        WaitUntil([&] { return Heads() >= 4; }, 10000);
        quit = true;
    });
    const std::map<std::string, int64_t> sizes = ProbeRemoteFiles(urls, 4, E_PROBE_ALL, &quit);
    // Joined after the call: the setter ends within its wait either way.
    setter.join();
    EXPECT_TRUE(quit);
    // Every probe was still held (10 s, beyond the 3 s limit): none ended.
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(Heads(), 4u);
}

}  // namespace
