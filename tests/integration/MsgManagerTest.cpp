// The hub on its own. The installation end: a file without a runner is not
// queued, the installation thread clears the progress files in the run's
// folder and judges the result by the product's executable alone. The
// settings fetch: only a whole answer counts, every link and redirect keeps
// the settings URL's scheme, and only an https (or the CDN's own) offline
// link is kept.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadPlan.h"
#include "download/HttpTransfer.h"
#include "install/MsgManager.h"
#include "platform/Folders.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/UserFolders.h"
#include "support/WaitUntil.h"

namespace {

struct _tagEndCase {
    const char* szName;
    bool bProductPresent;
    E_MSG_STEP eExpected;
};

void PrintTo(const _tagEndCase& c, std::ostream* os) { *os << c.szName; }

class MsgManagerEndTest : public ::testing::TestWithParam<_tagEndCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_tmp.Path().empty());
        m_pFolders = std::make_unique<CScopedUserFolders>(m_tmp.Path());
        if (!m_pFolders->Unavailable().empty()) GTEST_SKIP() << m_pFolders->Unavailable();
        m_strTemp = m_pFolders->Temp();
        ASSERT_TRUE(CreateDirectories(Utf8ToWide(m_tmp.File("skin_anima"))));
        // A Config.ini that names a runner for another file only, and no "exe".
        ASSERT_TRUE(WriteFileBytes(m_tmp.File("skin_anima/Config.ini"),
                                   "[Config]\ninstall_software_defaultexe_name=/Reclaimix.exe\n"
                                   "other.exe=CConfigOLInteract\n"));
        Singleton<CInstallPublic>::Release();
        CInstallPublic& context = Singleton<CInstallPublic>::Instance();
        context.LoadConfig(Utf8ToWide(m_tmp.Path() + "/"));
        context.SetInstallDir(Utf8ToWide(m_tmp.Path()));
    }

    void TearDown() override
    {
        Singleton<CInstallPublic>::Release();
        platform::RemoveRunFolder();
        m_pFolders.reset();
    }

    CTempDir m_tmp{"tarnwick-hub"};
    std::string m_strTemp;
    std::unique_ptr<CScopedUserFolders> m_pFolders;
};

TEST_P(MsgManagerEndTest, UnlistedFileIsSkippedAndResultFollowsTheExecutable)
{
    const _tagEndCase& c = GetParam();
    if (c.bProductPresent) {
        ASSERT_TRUE(WriteFileBytes(m_tmp.File("Reclaimix.exe"), "product"));
    }
    // Left-overs in the run's folder go; files of those names in the shared
    // temp folder are not the installer's and stay.
    const std::string run = WideToUtf8(platform::GetRunFolder());
    ASSERT_FALSE(run.empty());
    for (const std::string& folder : {run, m_strTemp + "/"}) {
        ASSERT_TRUE(WriteFileBytes(folder + "progress.txt", "57.5\r\n"));
        ASSERT_TRUE(WriteFileBytes(folder + "progress.txt1", "57.5\r\n"));
    }
    ASSERT_TRUE(WriteFileBytes(m_tmp.File("qorvex_setup_free.exe"), "not a package"));

    std::mutex mtx;
    std::condition_variable cv;
    std::vector<E_MSG_STEP> steps;
    std::vector<int> kinds;
    {
        CMsgManager hub;
        hub.QueueInstall(Utf8ToWide(m_tmp.File("qorvex_setup_free.exe")));
        EXPECT_TRUE(hub.GetQueuedFiles().empty());
        EXPECT_EQ(CMsgManager::STATE_IDLE, hub.GetState());
        hub.BeginSession(
            [&](const _tagDownloadInfo& info) {
                std::lock_guard<std::mutex> lock(mtx);
                kinds.push_back(info.kind);
            },
            [&](const CDownloadManager::MergeMap& map, const E_MSG_STEP& step) {
                EXPECT_TRUE(map.empty());
                std::lock_guard<std::mutex> lock(mtx);
                steps.push_back(step);
                cv.notify_all();
            },
            [&](const int&, const E_MSG_STEP&) { ADD_FAILURE() << "no code expected"; });
        EXPECT_EQ(CMsgManager::STATE_DOWNLOADING, hub.GetState());
        hub.BeginInstall();
        hub.BeginInstall();  // a second call starts nothing
        std::unique_lock<std::mutex> lock(mtx);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return !steps.empty(); }));
        lock.unlock();
        EXPECT_EQ(CMsgManager::STATE_DONE, hub.GetState());
    }
    ASSERT_EQ(1u, steps.size());
    EXPECT_EQ(c.eExpected, steps[0]);
    EXPECT_TRUE(kinds.empty());  // no runner reported, the ticker reports only downloads
    EXPECT_FALSE(PathExists(run + "progress.txt"));
    EXPECT_FALSE(PathExists(run + "progress.txt1"));
    EXPECT_TRUE(PathExists(m_strTemp + "/progress.txt"));
    EXPECT_TRUE(PathExists(m_strTemp + "/progress.txt1"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MsgManagerEndTest,
                         ::testing::Values(_tagEndCase{"ProductPresent", true, MSG_STEP_INSTALL_OK},
                                           _tagEndCase{"ProductMissing", false, MSG_STEP_INSTALL_FAIL}),
                         [](const ::testing::TestParamInfo<_tagEndCase>& info) { return info.param.szName; });

TEST(SettingsSchemes, LinksKeepTheSettingsScheme)
{
    using Links = std::map<std::string, uint32_t>;
    struct {
        const char* name;
        const char* settingsUrl;
        Links links;
        bool keep;
    } const cases[] = {
        {"https list", "https://cdn/s.ini", {{"https://cdn/a.exe", 0}, {"HTTPS://cdn2/b.exe", 0}}, true},
        {"http list of an http CDN", "http://cdn/s.ini", {{"http://cdn/a.exe", 0}}, true},
        {"downgrade", "https://cdn/s.ini", {{"https://cdn/a.exe", 0}, {"http://cdn/b.exe", 0}}, false},
        {"other scheme than the CDN", "http://cdn/s.ini", {{"https://cdn/a.exe", 0}}, false},
        {"file link", "https://cdn/s.ini", {{"file:///etc/hostname", 0}}, false},
        {"smb link", "https://cdn/s.ini", {{"smb://server/share/a.exe", 0}}, false},
        {"no scheme", "https://cdn/s.ini", {{"cdn/a.exe", 0}}, false},
        {"file settings", "file:///tmp/s.ini", {{"file:///tmp/a.exe", 0}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinksKeepScheme(c.links, c.settingsUrl), c.keep) << c.name;
    }
}

TEST(SettingsSchemes, OnlyHttpsOrTheCdnsOwnOfflineLink)
{
    struct {
        const char* link;
        const char* settingsUrl;
        bool usable;
    } const cases[] = {
        {"https://cdn/offline.html", "https://cdn/s.ini", true},
        {"https://cdn/offline.html", "http://cdn/s.ini", true},
        {"http://cdn/offline.html", "http://cdn/s.ini", true},
        {"http://cdn/offline.html", "https://cdn/s.ini", false},
        {"file:///etc/passwd", "https://cdn/s.ini", false},
        {"smb://server/share/offline.exe", "https://cdn/s.ini", false},
        {"javascript:alert(1)", "https://cdn/s.ini", false},
        {"/home/user/offline.exe", "https://cdn/s.ini", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUsableOfflineLink(c.link, c.settingsUrl), c.usable)
            << c.link << " from " << c.settingsUrl;
    }
}

// One settings fetch of a hub of its own against servers the test starts.
class MsgManagerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HttpGlobalInit());
        ASSERT_TRUE(m_server.Start());
        Singleton<CInstallPublic>::Release();
        m_server.AddPatternFile("/download/a.exe", 1000);
        m_server.AddPatternFile("/download/b.exe", 2000);
        m_server.AddPatternFile("/download/c.exe", 3000);
        m_server.AddPatternFile("/download/d.exe", 4000);
    }
    void TearDown() override
    {
        Singleton<CInstallPublic>::Release();
        HttpGlobalCleanup();
    }

    // What the window's callback received; fails the test when it never came.
    CMsgManager::LinkMap Fetch(const std::string& url)
    {
        std::promise<CMsgManager::LinkMap> received;
        std::future<CMsgManager::LinkMap> result = received.get_future();
        CMsgManager hub;
        hub.FetchSettings(url, [&](const CMsgManager::LinkMap& links) {
            received.set_value(links);
            return true;
        });
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the settings callback was not called";
            return {};
        }
        return result.get();
    }

    size_t Probes() const
    {
        size_t heads = 0;
        for (const auto& r : m_server.Requests()) heads += r.strMethod == "HEAD";
        return heads;
    }

    std::string Offline() const { return WideToUtf8(Singleton<CInstallPublic>::Instance().GetOfflineUrl()); }

    CFaultServer m_server;
};

struct _tagSettingsCase {
    const char* szName;
    std::string strText;  // "@" stands for the server's base URL
    _tagFault fault;
    std::map<std::string, uint32_t> mapLinks;  // "@" as above; empty: refused
    size_t nProbes;
    std::string strOffline;  // the offline link stored ("@" as above)
};

std::string WithBase(std::string text, const std::string& base)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, base);
    return text;
}

TEST_F(MsgManagerSettingsTest, RefusesCutListsAndForeignSchemes)
{
    const std::string four =
        "qorvex_setup_free=@/download/a.exe,@/download/b.exe,@/download/c.exe,"
        "@/download/d.exe\r\noffline=@/offline.html";
    // The cut comes right after the second link and its comma.
    const std::string served = WithBase(four, m_server.BaseUrl());
    const int64_t twoLinks = static_cast<int64_t>(served.find(m_server.Url("/download/c.exe")));
    _tagFault unframedCut = _tagFault::OmitContentLength();
    unframedCut.nCloseAfterBytes = twoLinks;
    const _tagSettingsCase cases[] = {
        {"whole list",
         four,
         {},
         {{"@/download/a.exe", 1000},
          {"@/download/b.exe", 2000},
          {"@/download/c.exe", 3000},
          {"@/download/d.exe", 4000}},
         4,
         "@/offline.html"},
        {"whole list, chunked",
         four,
         _tagFault::Chunked(),
         {{"@/download/a.exe", 1000},
          {"@/download/b.exe", 2000},
          {"@/download/c.exe", 3000},
          {"@/download/d.exe", 4000}},
         4,
         "@/offline.html"},
        {"cut after two of four links, shorter than its Content-Length",
         four,
         _tagFault::CloseAfterBytes(twoLinks),
         {},
         0,
         ""},
        {"cut after two of four links, no Content-Length", four, unframedCut, {}, 0, ""},
        {"a file: link",
         "qorvex_setup_free=@/download/a.exe,file:///etc/hostname\r\noffline=@/offline.html",
         {},
         {{"@/download/a.exe", 0}, {"file:///etc/hostname", 0}},
         0,
         "@/offline.html"},
        {"an https link from an http CDN",
         "qorvex_setup_free=@/download/a.exe,https://127.0.0.1:1/b.exe\r\noffline=@/offline.html",
         {},
         {{"@/download/a.exe", 0}, {"https://127.0.0.1:1/b.exe", 0}},
         0,
         "@/offline.html"},
        {"an smb: offline link",
         "qorvex_setup_free=@/download/a.exe\r\noffline=smb://server/share/offline.exe",
         {},
         {{"@/download/a.exe", 1000}},
         1,
         ""},
        {"a text over 1 MiB", four + "\r\npad=" + std::string(1 << 20, 'x'), {}, {}, 0, ""},
        {"a file: offline link",
         "qorvex_setup_free=@/download/a.exe\r\noffline=file:///etc/passwd",
         {},
         {{"@/download/a.exe", 1000}},
         1,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        Singleton<CInstallPublic>::Release();
        m_server.ClearRequests();
        m_server.AddFile("/settings.ini", WithBase(c.strText, m_server.BaseUrl()));
        m_server.ClearFaults("/settings.ini");
        m_server.SetStandingFault("/settings.ini", c.fault);
        CMsgManager::LinkMap expected;
        for (const auto& link : c.mapLinks) expected[WithBase(link.first, m_server.BaseUrl())] = link.second;
        EXPECT_EQ(Fetch(m_server.Url("/settings.ini")), expected);
        EXPECT_EQ(Probes(), c.nProbes);
        EXPECT_EQ(Offline(), WithBase(c.strOffline, m_server.BaseUrl()));
        // Nothing was ever downloaded: the hub only probes.
        EXPECT_EQ(m_server.CountRequests("/download/a.exe", "GET"), 0u);
    }
}

// Files on a server of their own, so that its connections are the probes'
// alone: /download/f<i>.exe of 1000 + i bytes, each HEAD held for stallMs.
std::string ServeLinks(CFaultServer& files, int count, int stallMs, CMsgManager::LinkMap& expected)
{
    std::string list;
    for (int i = 0; i < count; ++i) {
        const std::string path = "/download/f" + std::to_string(i) + ".exe";
        files.AddPatternFile(path, 1000 + static_cast<uint64_t>(i));
        if (stallMs > 0) files.SetStandingFault(path, _tagFault::Stall(stallMs).OnlyFor("HEAD"));
        list += (list.empty() ? "" : ",") + files.Url(path);
        expected[files.Url(path)] = 1000 + static_cast<uint32_t>(i);
    }
    return list;
}

uint32_t ProbeBound()
{
    return MaxParallelTransfers(
        static_cast<uint32_t>(Singleton<CInstallPublic>::Instance().GetProcessorCount()));
}

// The links are probed side by side, up to the machine's bound on parallel
// transfers and no further, each connection serving many probes.
TEST_F(MsgManagerSettingsTest, ProbesSideBySideWithinTheBound)
{
    CFaultServer files;
    ASSERT_TRUE(files.Start());
    CMsgManager::LinkMap expected;
    const std::string list = ServeLinks(files, 40, 60, expected);
    m_server.AddFile("/settings.ini",
                     "qorvex_setup_free=" + list + "\r\noffline=" + m_server.Url("/offline.html"));
    EXPECT_EQ(Fetch(m_server.Url("/settings.ini")), expected);
    // One HEAD per link, nothing else.
    const auto requests = files.Requests();
    EXPECT_EQ(requests.size(), expected.size());
    for (const auto& r : requests) EXPECT_EQ(r.strMethod, "HEAD") << r.strPath;
    EXPECT_EQ(files.PeakOpenConnections(), ProbeBound());
    EXPECT_LE(files.AcceptedConnections(), ProbeBound());
}

// One failed probe refuses the list: the links still held by the server are
// not waited for and the rest are never asked; every size is 0.
TEST_F(MsgManagerSettingsTest, FirstFailedProbeRefusesTheListAtOnce)
{
    CFaultServer files;
    ASSERT_TRUE(files.Start());
    CMsgManager::LinkMap expected;
    // Sorted first, so it is among the first probes; the others are held
    // past the probe's 3 s limit.
    files.SetStandingFault("/download/a-missing.exe", _tagFault::Status(404));
    const std::string list =
        files.Url("/download/a-missing.exe") + "," + ServeLinks(files, 30, 10000, expected);
    expected[files.Url("/download/a-missing.exe")] = 0;
    for (auto& link : expected) link.second = 0;
    m_server.AddFile("/settings.ini",
                     "qorvex_setup_free=" + list + "\r\noffline=" + m_server.Url("/offline.html"));
    EXPECT_EQ(Fetch(m_server.Url("/settings.ini")), expected);
    EXPECT_LE(files.Requests().size(), ProbeBound());
    EXPECT_EQ(files.CountRequests("/download/a-missing.exe", "HEAD"), 1u);
}

// Destroying the hub ends the probes under way at once, well inside the
// probe's own 3 s limit, and the window's callback is not called.
TEST_F(MsgManagerSettingsTest, DestructionEndsRunningProbes)
{
    CFaultServer files;
    ASSERT_TRUE(files.Start());
    CMsgManager::LinkMap expected;
    const std::string list = ServeLinks(files, 10, 10000, expected);
    m_server.AddFile("/settings.ini",
                     "qorvex_setup_free=" + list + "\r\noffline=" + m_server.Url("/offline.html"));
    std::atomic<bool> called{false};
    std::chrono::steady_clock::time_point destroying;
    {
        CMsgManager hub;
        hub.FetchSettings(m_server.Url("/settings.ini"), [&](const CMsgManager::LinkMap&) {
            called = true;
            return true;
        });
        ASSERT_TRUE(WaitUntil([&] { return files.Requests().size() >= 1; }, 10000));
        destroying = std::chrono::steady_clock::now();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - destroying).count();
    EXPECT_LT(seconds, 2.0);
    EXPECT_FALSE(called);
}

// The CDN over HTTPS answers the settings with a redirect to plain HTTP: the
// answer is refused (an empty list: the window's offline page), and the HTTP
// server, which serves a good list, is never asked.
TEST_F(MsgManagerSettingsTest, HttpsSettingsRedirectedToHttpAreRefused)
{
    m_server.AddFile("/settings.ini", WithBase("qorvex_setup_free=@/download/a.exe\r\noffline=@/offline.html",
                                               m_server.BaseUrl()));
    CTempDir root;
    CNginxServer nginx;
    const std::string redirect =
        "location = /settings.ini { return 302 " + m_server.Url("/settings.ini") + "; }\n";
    ASSERT_TRUE(nginx.Start(root.Path(), NGINX_TLS_CA, redirect)) << nginx.ErrorLogPath();
    const std::string savedCa = GetCaBundle();
    SetCaBundle(nginx.CaFile());
    EXPECT_TRUE(Fetch(nginx.BaseUrl() + "/settings.ini").empty());
    SetCaBundle(savedCa);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(Offline(), "");
    // The control: the same list straight from the HTTP server is accepted.
    EXPECT_EQ(Fetch(m_server.Url("/settings.ini")).size(), 1u);
}

}  // namespace
