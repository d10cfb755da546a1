// The fault matrix: the installer's download flow, one driver process per row,
// against a server that misbehaves in one way (our fault server over HTTP, or
// nginx over HTTPS where a real CDN or a change of scheme is needed), with the signed sample
// package. Each row checks the page the window ends on, the Downloads folder
// (the byte-exact file or none), the install folder (the product only from a
// good package) and that nothing else in the row's private world changed.
// The matrix is printed as a table at the end and written to
// $TARNWICK_FAULT_MATRIX_OUT when that is set.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BuildSettings.h"
#include "download/DownloadPlan.h"
#include "integration/DemoCdn.h"
#include "integration/FaultMatrixRun.h"
#include "integration/FaultMatrixSystem.h"
#include "integration/FaultMatrixTable.h"
#include "platform/SystemInfo.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

const std::string kBin = TARNWICK_BINARY_DIR;
const std::string kSetupName = "qorvex_setup_free.exe";
const std::string kSignedSetup = kBin + "/tools/sample-setup/" + kSetupName;
const std::string kExeName = "/Reclaimix.exe";
// The product the signed package installs as Reclaimix.exe.
const std::string kSampleProduct = SAMPLE_PRODUCT;
// What a driver run may take beyond its own limit (start-up, shut-down, sanitizers).
constexpr int kDriverSlackMs = 60000;
// The largest offset a row's fault lies at (row 9's tmpfs plus its slack).
constexpr size_t kSmallestPackage = (size_t{1} << 20) + (size_t{256} << 10);

enum class E_PAGE { Finished, Failure, Offline };
enum class E_FILE { Exact, None, Swapped };

const char* PageName(E_PAGE page)
{
    switch (page) {
        case E_PAGE::Finished:
            return "finished";
        case E_PAGE::Failure:
            return "failure";
        case E_PAGE::Offline:
            break;
    }
    return "offline";
}

// The servers and the package, shared by every row; the matrix lines,
// printed when the suite ends.
class CMatrixEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_strPackage = ReadFileBytes(kSignedSetup);
        m_bServer = m_server.Start();
        m_bCdn = m_cdn.Start(m_tmp.File("cdn"), {kSignedSetup});
    }

    void TearDown() override
    {
        m_cdn.Stop();
        m_server.Stop();
        const std::string table = FormatMatrixTable(m_vecLines);
        std::printf("\nFault matrix:\n\n%s\n", table.c_str());
        std::fflush(stdout);
        const char* out = std::getenv("TARNWICK_FAULT_MATRIX_OUT");
        if (out != nullptr && out[0] != '\0' && !WriteFileBytes(out, table))
            std::fprintf(stderr, "fault matrix: cannot write %s\n", out);
    }

    CTempDir m_tmp{"tarnwick-fault-matrix"};
    CFaultServer m_server;
    CDemoCdn m_cdn;
    bool m_bServer = false;
    bool m_bCdn = false;
    std::string m_strPackage;
    std::vector<_tagMatrixLine> m_vecLines;
};

CMatrixEnvironment* const g_pEnv =
    static_cast<CMatrixEnvironment*>(::testing::AddGlobalTestEnvironment(new CMatrixEnvironment));

// One row's run: its paths on the fault server, the driver's options and
// what came back. The arrange functions of the table work on it.
struct CRowContext {
    CRowContext(const std::string& id, CMatrixRun& matrixRun)
        : strPrefix("/r" + id), run(matrixRun), server(g_pEnv->m_server), strServed(g_pEnv->m_strPackage)
    {
    }

    std::string PackagePath() const { return strPrefix + "/download/" + kSetupName; }
    std::string SettingsPath() const { return strPrefix + "/app_config/qorvex/qorvex_setup_free_x64.ini"; }

    // The settings text as the demo CDN writes it, listing one package.
    void ServeSettingsFor(const std::string& packageUrl)
    {
        ServeSettings("qorvex_setup_free=" + packageUrl +
                      "\r\noffline=" + server.Url(strPrefix + "/offline.html"));
    }
    void ServeSettings(const std::string& text)
    {
        server.AddFile(SettingsPath(), text);
        options.strSettingsUrl = server.Url(SettingsPath());
    }
    // The settings and the package from nginx over HTTPS instead of the
    // fault server (the CDN's own settings list the package alone): the
    // links keep the settings URL's scheme.
    void UseCdn()
    {
        options.strSettingsUrl = g_pEnv->m_cdn.SettingsUrl();
        options.strCaFile = g_pEnv->m_cdn.CaFile();
    }

    bool Start() { return run.Start(options); }
    // Waits for the driver's end and reads its outcome.
    void Finish()
    {
        bRan = true;
        nStatus = run.Wait(options.nLimitMs + kDriverSlackMs);
        bHasOutcome = run.ReadOutcome(outcome);
    }
    void RunOnce()
    {
        ASSERT_TRUE(Start());
        Finish();
    }

    // GETs of the package carrying this Range header ("" for none).
    size_t CountGets(const std::string& range) const
    {
        size_t n = 0;
        for (const auto& r : server.Requests())
            n += r.strPath == PackagePath() && r.strMethod == "GET" && r.strRange == range;
        return n;
    }
    bool HasCode(int code) const
    {
        return std::find(outcome.vecCodes.begin(), outcome.vecCodes.end(), code) != outcome.vecCodes.end();
    }

    std::string strPrefix;
    CMatrixRun& run;
    CFaultServer& server;
    _tagDriverOptions options;
    std::string strServed;     // the good file: what a byte-exact download equals
    std::string strSwapBytes;  // the file a row put in place of the package
    // Further files the row lists beside the package: name -> their bytes,
    // each expected byte-exact in Downloads when the row's file is Exact.
    std::map<std::string, std::string> mapListed;
    std::string strSkip;  // non-empty: the row cannot run here, and why
    std::string strNote;  // what the row measured, shown beside the page reached
    bool bRan = false;
    bool bHasOutcome = false;
    int nStatus = -1;
    _tagMatrixOutcome outcome;
};

// ---- the rows' arrangements -------------------------------------------

void OverNginx(CRowContext& c) { c.UseCdn(); }

void CutOnce(CRowContext& c)
{
    c.server.AddFault(c.PackagePath(), _tagFault::CloseAfterBytes(300000).OnlyFor("GET"));
    c.RunOnce();
    EXPECT_EQ(1u, c.CountGets("bytes=300000-"));
    EXPECT_EQ(0, c.outcome.nOfflinePages);
}

void CutEveryAttemptThenRetry(CRowContext& c)
{
    for (int i = 0; i < 3; ++i)
        c.server.AddFault(c.PackagePath(), _tagFault::CloseAfterBytes(200000).OnlyFor("GET"));
    c.options.nRetries = 1;
    c.RunOnce();
    EXPECT_EQ(1, c.outcome.nOfflinePages);
    EXPECT_EQ(1, c.outcome.nRetries);
    EXPECT_TRUE(c.HasCode(CURLE_PARTIAL_FILE));
    // Each attempt and the retry resumed where the part file ended.
    EXPECT_EQ(1u, c.CountGets("bytes=400000-"));
    EXPECT_EQ(1u, c.CountGets("bytes=600000-"));
}

void StallInBody(CRowContext& c)
{
    c.server.SetStandingFault(c.PackagePath(), _tagFault::Stall(30000, 100000).OnlyFor("GET"));
    c.RunOnce();
    EXPECT_EQ(3u, c.server.CountRequests(c.PackagePath(), "GET"));
    // Three attempts of the 2 s limit, each ended within about a second of
    // it, and the run's own start and end; libcurl's speed window alone
    // would add some five seconds to every attempt.
    EXPECT_LT(c.outcome.nElapsedMs, 14000);
}

void StallOnProbe(CRowContext& c)
{
    c.server.SetStandingFault(c.PackagePath(), _tagFault::Stall(10000).OnlyFor("HEAD"));
    c.RunOnce();
    EXPECT_EQ(0u, c.server.CountRequests(c.PackagePath(), "GET"));
}

void ProbeStatus(CRowContext& c, int status)
{
    c.server.SetStandingFault(c.PackagePath(), _tagFault::Status(status).OnlyFor("HEAD"));
    c.RunOnce();
    EXPECT_EQ(0u, c.server.CountRequests(c.PackagePath(), "GET"));
}
void Probe404(CRowContext& c) { ProbeStatus(c, 404); }
void Probe500(CRowContext& c) { ProbeStatus(c, 500); }

// The first GET is cut, so that the next ones ask for a range.
void RangeStatus(CRowContext& c, int status)
{
    c.server.AddFault(c.PackagePath(), _tagFault::CloseAfterBytes(200000).OnlyFor("GET"));
    c.server.SetStandingFault(c.PackagePath(), _tagFault::Status(status).OnlyFor("GET"));
    c.RunOnce();
    EXPECT_EQ(2u, c.CountGets("bytes=200000-"));
}
void Range404(CRowContext& c) { RangeStatus(c, 404); }
void Range500(CRowContext& c) { RangeStatus(c, 500); }

void RedirectLoopEverywhere(CRowContext& c)
{
    const std::string other = c.strPrefix + "/download/loop.exe";
    c.server.SetStandingFault(c.PackagePath(), _tagFault::Redirect(other));
    c.server.SetStandingFault(other, _tagFault::Redirect(c.PackagePath()));
    c.RunOnce();
}

void RedirectLoopOnGet(CRowContext& c)
{
    const std::string other = c.strPrefix + "/download/loop.exe";
    c.server.SetStandingFault(c.PackagePath(), _tagFault::Redirect(other).OnlyFor("GET"));
    c.server.SetStandingFault(other, _tagFault::Redirect(c.PackagePath()).OnlyFor("GET"));
    c.RunOnce();
}

void RangeIgnoredAlways(CRowContext& c)
{
    c.server.SetStandingFault(c.PackagePath(), _tagFault::IgnoreRange());
    c.RunOnce();
    EXPECT_EQ(1u, c.CountGets(""));
}

void RangeIgnoredOnResume(CRowContext& c)
{
    c.server.AddFault(c.PackagePath(), _tagFault::CloseAfterBytes(200000).OnlyFor("GET"));
    c.server.SetStandingFault(c.PackagePath(), _tagFault::IgnoreRange().OnlyFor("GET"));
    c.options.nRetries = 1;
    c.RunOnce();
    EXPECT_EQ(2u, c.CountGets("bytes=200000-"));
    EXPECT_EQ(1, c.outcome.nOfflinePages);
    // The first attempt, then the retry's new plan from byte 0 (probed again).
    EXPECT_EQ(2u, c.CountGets(""));
    EXPECT_EQ(2u, c.server.CountRequests(c.PackagePath(), "HEAD"));
}

void NoLengthOnProbe(CRowContext& c)
{
    c.server.SetStandingFault(c.PackagePath(), _tagFault::OmitContentLength().OnlyFor("HEAD"));
    c.RunOnce();
}

void NoLengthOnGet(CRowContext& c)
{
    c.server.SetStandingFault(c.PackagePath(), _tagFault::OmitContentLength().OnlyFor("GET"));
    c.RunOnce();
}

void NoLastModified(CRowContext& c)
{
    c.server.SetStandingFault(c.PackagePath(), _tagFault::OmitLastModified());
    c.RunOnce();
    // Without a server time the file is stamped with time 0, which is what a
    // later run compares it with.
    for (const auto& f : c.outcome.vecDownloads) {
        if (f.strName == kSetupName) {
            EXPECT_EQ(0, f.nMtime);
        }
    }
}

// The probe sees the package without its last 1000 bytes; the first GET
// waits, and meanwhile the whole package is in place, so the answer has
// another size. The retry probes again and gets the whole package.
void SizeChangesAfterProbe(CRowContext& c)
{
    c.server.AddFile(c.PackagePath(), c.strServed.substr(0, c.strServed.size() - 1000));
    c.server.AddFault(c.PackagePath(), _tagFault::Stall(1500).OnlyFor("GET"));
    c.options.nRetries = 1;
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(WaitUntil([&] { return c.server.CountRequests(c.PackagePath(), "GET") > 0; }, 30000));
    c.server.AddFile(c.PackagePath(), c.strServed);
    c.Finish();
    EXPECT_EQ(1, c.outcome.nOfflinePages);
    EXPECT_EQ(2u, c.server.CountRequests(c.PackagePath(), "HEAD"));
}

void DiskFull(CRowContext& c)
{
    std::string reason;
    if (!CanMountPrivateTmpfs(c.run.OutFile("mount-probe"), reason)) {
        c.strSkip = reason;
        return;
    }
    // The mount point: the tmpfs hides whatever the folder holds.
    ASSERT_TRUE(MakeDirectory(c.run.UserDownloads()));
    ASSERT_TRUE(MakeDirectory(c.run.Downloads()));
    c.UseCdn();
    c.options.strTmpfsSize = "1m";
    c.RunOnce();
}

void PartDeleted(CRowContext& c)
{
    c.server.AddFault(c.PackagePath(), _tagFault::Slow(400000).OnlyFor("GET"));
    c.options.nRetries = 1;
    ASSERT_TRUE(c.Start());
    const std::string part = c.run.Downloads() + kSetupName + "_0";
    ASSERT_TRUE(WaitUntil([&] { return FileSize(part) >= 300000; }, 30000));
    if (std::remove(part.c_str()) != 0) {
        // Windows: the download holds its part open without delete sharing,
        // so no one can delete it under the download.
        ASSERT_EQ(EACCES, errno) << std::strerror(errno);
        c.strSkip = "the system refuses to delete a part file the download holds open";
        return;
    }
    c.Finish();
    EXPECT_EQ(1, c.outcome.nOfflinePages);
    // The retry's new plan asked for the whole file again.
    EXPECT_EQ(2u, c.CountGets(""));
}

void KilledAndStartedAgain(CRowContext& c)
{
    c.server.AddFault(c.PackagePath(), _tagFault::Slow(300000).OnlyFor("GET"));
    ASSERT_TRUE(c.Start());
    const std::string part = c.run.Downloads() + kSetupName + "_0";
    ASSERT_TRUE(WaitUntil([&] { return FileSize(part) >= 300000; }, 30000));
    ASSERT_TRUE(c.run.Kill());
    const std::string left = ReadFileBytes(part);
    EXPECT_GE(left.size(), 300000u);
    EXPECT_EQ(c.strServed.substr(0, left.size()), left);  // what arrived stays, unharmed
    EXPECT_FALSE(PathExists(c.run.Downloads() + kSetupName));
    c.server.ClearFaults(c.PackagePath());
    c.RunOnce();
    // The new run's plan deleted the old part: it asked for the whole file.
    EXPECT_EQ(2u, c.CountGets(""));
}

void SwapAfterCheck(CRowContext& c, bool inPlace)
{
    c.UseCdn();
    const std::string marker = c.run.OutFile("swapped-package-ran");
    const std::string swap = c.run.OutFile("swap-package");
    ASSERT_TRUE(WriteSwapReplacement(swap, marker, c.run.InstallDir() + kExeName, c.strSwapBytes));
    c.options.strSwapName = kSetupName;
    c.options.strSwapWith = swap;
    c.options.bSwapInPlace = inPlace;
    c.RunOnce();
    EXPECT_FALSE(PathExists(marker)) << "the file put in place of the checked package ran";
    EXPECT_NE("swapped", ReadFileBytes(c.run.InstallDir() + kExeName));
}
void SwappedAfterCheck(CRowContext& c) { SwapAfterCheck(c, false); }
void RewrittenAfterCheck(CRowContext& c) { SwapAfterCheck(c, true); }

// The package and 9998 small files served, the 10000th link missing; it
// sorts last, so the whole list is probed before its failure refuses it.
// The files come from a server of their own, whose connections are the
// probes' alone.
void TenThousandFiles(CRowContext& c)
{
    CFaultServer files;
    ASSERT_TRUE(files.Start());
    files.AddFile(c.PackagePath(), c.strServed);
    std::string links = files.Url(c.PackagePath());
    for (int i = 1; i < 9999; ++i) {
        const std::string path = c.strPrefix + "/download/f" + std::to_string(i) + ".exe";
        files.AddPatternFile(path, 100 + static_cast<uint64_t>(i % 900), static_cast<uint64_t>(i));
        links += "," + files.Url(path);
    }
    const std::string missing = c.strPrefix + "/download/zz-missing.exe";
    links += "," + files.Url(missing);
    c.ServeSettingsFor(links);
    // A safety limit only: the probes take seconds.
    c.options.nLimitMs = 60000;
    c.RunOnce();

    size_t heads = 0, gets = 0;
    for (const auto& r : files.Requests()) {
        heads += r.strMethod == "HEAD";
        gets += r.strMethod == "GET";
    }
    const size_t bound = MaxParallelTransfers(platform::GetProcessorCount());
    EXPECT_EQ(1u, files.CountRequests(missing, "HEAD"));
    // Probes still under way when the failure came may not have reached
    // the server's log.
    EXPECT_LE(heads, 10000u);
    EXPECT_GE(heads, 10000u - bound);
    EXPECT_EQ(0u, gets);
    EXPECT_LE(files.PeakOpenConnections(), bound);
    EXPECT_LE(files.AcceptedConnections(), bound);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(c.outcome.nElapsedMs) / 1000.0);
    c.strNote = std::to_string(heads) + " probes, " + std::to_string(files.PeakOpenConnections()) + " of " +
                std::to_string(bound) + " connections at most, " +
                std::to_string(files.AcceptedConnections()) + " opened; the run took " + seconds;
}

// A thousand small files beside the package: the transfers run at most the
// bound at once (connections at the server, threads in the installer) and
// every file arrives whole. The row's Config.ini names a runner for the
// package alone, so the listed files stay in Downloads as they arrived.
void ThousandSmallFiles(CRowContext& c)
{
    const std::string skin = c.run.OutFile("exe/skin_anima");
    ASSERT_TRUE(MakeDirectory(c.run.OutFile("exe")));
    ASSERT_TRUE(MakeDirectory(skin));
    std::string config = ReadFileBytes(kBin + "/src/skin_anima/Config.ini");
    const size_t fallback = config.find("\nexe=");
    ASSERT_NE(std::string::npos, fallback) << "the build's Config.ini has no runner for every file";
    config.erase(fallback + 1, config.find('\n', fallback + 1) - fallback);
    ASSERT_TRUE(WriteFileBytes(skin + "/Config.ini", config));
    c.options.strExeFolder = c.run.OutFile("exe/");
    std::string links = c.server.Url(c.PackagePath());
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "small" + std::to_string(i) + ".bin";
        const uint64_t size = 2048 + static_cast<uint64_t>(i % 7) * 512;
        c.server.AddPatternFile(c.strPrefix + "/download/" + name, size, 1000 + i);
        c.mapListed[name] = PatternBytes(size, 1000 + i);
        links += "," + c.server.Url(c.strPrefix + "/download/" + name);
    }
    c.ServeSettingsFor(links);
    c.options.nLimitMs = 240000;
    ASSERT_TRUE(c.Start());
    std::atomic<bool> ended{false};
    std::atomic<int> mostThreads{0};
    std::thread sampler([&] {
        while (!ended) {
            mostThreads = std::max(mostThreads.load(), ThreadsOf(c.run.Pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The probes are over once the first GET comes; from then on the
    // connections are the transfers'.
    const bool downloading = WaitUntil(
        [&] {
            for (const auto& r : c.server.Requests())
                if (r.strMethod == "GET" && r.strPath.rfind(c.strPrefix + "/download/", 0) == 0) return true;
            return false;
        },
        200000, 20);
    c.server.ResetPeakConnections();
    c.Finish();
    ended = true;
    sampler.join();
    EXPECT_TRUE(downloading);
    const uint32_t bound = MaxParallelTransfers(platform::GetProcessorCount());
    EXPECT_LE(c.server.PeakOpenConnections(), bound);
    // Beside the transfers' workers, a few threads of the installer's own
    // (window, settings, ticker, dispatch, merge, installation); a worker
    // per listed file would be a thousand.
    EXPECT_LE(mostThreads.load(), static_cast<int>(bound) + 8);
    EXPECT_GT(mostThreads.load(), 0);
}

void FiveMegabyteLine(CRowContext& c)
{
    c.ServeSettingsFor(c.server.Url(c.PackagePath()) + "," + c.server.Url(c.strPrefix + "/") +
                       std::string(5u << 20, 'a') + ".exe");
    c.RunOnce();
    EXPECT_EQ(0u, c.server.CountRequests(c.PackagePath(), "GET"));
}

// The settings URL is HTTPS (an nginx of the row's own, serving the
// package); it answers 302 to the same path on the fault server over HTTP,
// whose list names that HTTPS package: following the redirect would install.
void SettingsRedirectedToHttp(CRowContext& c)
{
    CTempDir root("tarnwick-row-cdn");
    ASSERT_TRUE(MakeDirectory(root.File("download")));
    ASSERT_TRUE(WriteFileBytes(root.File("download/" + kSetupName), c.strServed));
    CNginxServer nginx;
    ASSERT_TRUE(nginx.Start(
        root.Path(), NGINX_TLS_CA,
        "location = " + c.SettingsPath() + " { return 302 " + c.server.Url(c.SettingsPath()) + "; }\n"))
        << nginx.ErrorLogPath();
    c.ServeSettings("qorvex_setup_free=" + nginx.BaseUrl() + "/download/" + kSetupName +
                    "\r\noffline=" + nginx.BaseUrl() + "/offline.html");
    c.options.strSettingsUrl = nginx.BaseUrl() + c.SettingsPath();
    c.options.strCaFile = nginx.CaFile();
    c.RunOnce();
    EXPECT_EQ(0u, c.server.CountRequests(c.SettingsPath()));
    EXPECT_FALSE(c.outcome.bSettingsAccepted);
}

// Four links, the first two served (the package and a small file); the
// answer ends right after the second. Taken as it is, the two would be
// downloaded and the package installed.
void SettingsCutMidList(CRowContext& c, bool announced)
{
    const std::string extra = c.strPrefix + "/download/extra.bin";
    c.server.AddPatternFile(extra, 1000);
    const std::string text = "qorvex_setup_free=" + c.server.Url(c.PackagePath()) + "," +
                             c.server.Url(extra) + "," + c.server.Url(c.strPrefix + "/download/third.bin") +
                             "," + c.server.Url(c.strPrefix + "/download/fourth.bin") +
                             "\r\noffline=" + c.server.Url(c.strPrefix + "/offline.html");
    c.ServeSettings(text);
    _tagFault cut = announced ? _tagFault::CloseAfterBytes(0) : _tagFault::OmitContentLength();
    cut.nCloseAfterBytes = static_cast<int64_t>(text.find(c.server.Url(c.strPrefix + "/download/third.bin")));
    c.server.SetStandingFault(c.SettingsPath(), cut);
    c.RunOnce();
    EXPECT_EQ(1u, c.server.CountRequests(c.SettingsPath()));
    EXPECT_EQ(0u, c.server.CountRequests(c.PackagePath()));  // nothing probed
    EXPECT_EQ(0u, c.server.CountRequests(extra));
    EXPECT_FALSE(c.outcome.bSettingsAccepted);
}
void SettingsCutShort(CRowContext& c) { SettingsCutMidList(c, true); }
void SettingsCutUnframed(CRowContext& c) { SettingsCutMidList(c, false); }

// A file: link beside the package: probed, it would have a size and be
// copied into Downloads like a download.
void ForeignSchemeLink(CRowContext& c)
{
    c.ServeSettingsFor(c.server.Url(c.PackagePath()) + ",file:///etc/hostname");
    c.RunOnce();
    EXPECT_EQ(0u, c.server.CountRequests(c.PackagePath()));  // nothing probed
    EXPECT_TRUE(c.outcome.vecDownloads.empty());             // nothing planned or copied
    EXPECT_FALSE(c.outcome.bSettingsAccepted);
}

// ---- the table ------------------------------------------------------------

struct _tagMatrixRow {
    const char* szId;
    const char* szFault;
    const char* szExpected;  // the page and why the code's rules give it
    E_PAGE ePage;
    E_FILE eFile;
    bool bInstalled;
    int nCode;  // a code the hub's code signal must have carried (0: none required)
    void (*fnArrange)(CRowContext&);
};

void PrintTo(const _tagMatrixRow& row, std::ostream* os) { *os << row.szId; }

const _tagMatrixRow kRows[] = {
    {"0", "none (nginx, HTTPS)", "finished: the control row", E_PAGE::Finished, E_FILE::Exact, true, 0,
     OverNginx},
    {"1a", "connection closed after 300000 bytes, once",
     "finished: the 2nd attempt resumes with Range bytes=300000-", E_PAGE::Finished, E_FILE::Exact, true, 0,
     CutOnce},
    {"1b", "closed after 200000 bytes on each of 3 attempts, then Restartdownload",
     "offline after 3 attempts (code 18), then finished: the retry resumes at 600000", E_PAGE::Finished,
     E_FILE::Exact, true, CURLE_PARTIAL_FILE, CutEveryAttemptThenRetry},
    {"2a", "body stalls at byte 100000 (stall limit set to 2 s)",
     "offline: code 28 after 3 attempts; each ends within a second of the limit", E_PAGE::Offline,
     E_FILE::None, false, CURLE_OPERATION_TIMEDOUT, StallInBody},
    {"2b", "HEAD stalls 10 s", "offline: the probe's 3 s limit, size 0 refuses the settings", E_PAGE::Offline,
     E_FILE::None, false, 0, StallOnProbe},
    {"3a", "404 on the probe (HEAD)", "offline: failed probe, nothing planned", E_PAGE::Offline, E_FILE::None,
     false, 0, Probe404},
    {"3b", "500 on the probe (HEAD)", "offline: failed probe, nothing planned", E_PAGE::Offline, E_FILE::None,
     false, 0, Probe500},
    {"3c", "404 on the range request (after a cut at 200000)", "offline: code 22 after 3 attempts, part kept",
     E_PAGE::Offline, E_FILE::None, false, CURLE_HTTP_RETURNED_ERROR, Range404},
    {"3d", "500 on the range request (after a cut at 200000)", "offline: code 22 after 3 attempts, part kept",
     E_PAGE::Offline, E_FILE::None, false, CURLE_HTTP_RETURNED_ERROR, Range500},
    {"4a", "redirect loop on every request", "offline: the probe gives up after 3 redirects", E_PAGE::Offline,
     E_FILE::None, false, 0, RedirectLoopEverywhere},
    {"4b", "redirect loop on GET only", "offline: code 47 after 3 attempts", E_PAGE::Offline, E_FILE::None,
     false, CURLE_TOO_MANY_REDIRECTS, RedirectLoopOnGet},
    {"5a", "Range ignored on every request",
     "finished: one segment from byte 0 asks no range, the 200 is the file", E_PAGE::Finished, E_FILE::Exact,
     true, 0, RangeIgnoredAlways},
    {"5b", "Range ignored on the resume (200 with the whole file), then Restartdownload",
     "offline: a 200 to a resumed request is refused (code 33); the retry probes again and plans from "
     "byte 0: finished",
     E_PAGE::Finished, E_FILE::Exact, true, CURLE_RANGE_ERROR, RangeIgnoredOnResume},
    {"6a", "no Content-Length on the probe", "offline: probe size 0", E_PAGE::Offline, E_FILE::None, false, 0,
     NoLengthOnProbe},
    {"6b", "no Content-Length on GET (body ends at close)",
     "offline: a whole-file answer without its length is refused, code 23", E_PAGE::Offline, E_FILE::None,
     false, CURLE_WRITE_ERROR, NoLengthOnGet},
    {"7", "no Last-Modified anywhere", "finished: no time to compare; the file is stamped with time 0",
     E_PAGE::Finished, E_FILE::Exact, true, 0, NoLastModified},
    {"8", "file grows by 1000 bytes between probe and GET, then Restartdownload",
     "offline: an answer of another size is refused (code 23); the retry probes the new size and plans "
     "afresh: finished",
     E_PAGE::Finished, E_FILE::Exact, true, CURLE_WRITE_ERROR, SizeChangesAfterProbe},
    {"9", "disk full: Downloads on a 1 MiB tmpfs (nginx, HTTPS)",
     "offline: short write, code 23; the part holds a prefix", E_PAGE::Offline, E_FILE::None, false,
     CURLE_WRITE_ERROR, DiskFull},
    {"10", "part file deleted during the download, then Restartdownload",
     "offline: a part that vanished is no finished segment (code 23); the retry probes and plans afresh: "
     "finished",
     E_PAGE::Finished, E_FILE::Exact, true, CURLE_WRITE_ERROR, PartDeleted},
    {"11", "SIGKILL during the download, then started again",
     "finished: the new run re-plans (old part deleted) and downloads from byte 0", E_PAGE::Finished,
     E_FILE::Exact, true, 0, KilledAndStartedAgain},
    {"12", "package replaced after its signature check (nginx, HTTPS)",
     "finished: the checked descriptor runs, never the replacement", E_PAGE::Finished, E_FILE::Swapped, true,
     0, SwappedAfterCheck},
    {"12b", "package rewritten in place after its signature check (nginx, HTTPS)",
     "finished: the sealed copy that was checked runs, never the rewritten bytes", E_PAGE::Finished,
     E_FILE::Swapped, true, 0, RewrittenAfterCheck},
    {"13a", "settings listing 10000 files, all served but the last link",
     "offline: one failed probe refuses the whole list; the probes run side by side within the bound",
     E_PAGE::Offline, E_FILE::None, false, 0, TenThousandFiles},
    {"13b", "settings with a 5 MB line", "offline: a text over 1 MiB is no settings, nothing probed",
     E_PAGE::Offline, E_FILE::None, false, 0, FiveMegabyteLine},
    {"14a", "settings over HTTPS answered 302 to http:// (the same list over HTTP)",
     "offline: the redirect leaves the CDN's scheme and is refused; the HTTP server is never asked",
     E_PAGE::Offline, E_FILE::None, false, 0, SettingsRedirectedToHttp},
    {"14b", "settings closed after two of four links, shorter than its Content-Length",
     "offline: a cut answer is no settings (code 18 inside); nothing probed", E_PAGE::Offline, E_FILE::None,
     false, 0, SettingsCutShort},
    {"14c", "settings without Content-Length, closed after two of four links",
     "offline: a body ended only by the close may be cut and is refused; nothing probed", E_PAGE::Offline,
     E_FILE::None, false, 0, SettingsCutUnframed},
    {"14d", "file:///etc/hostname listed beside the package",
     "offline: a link of another scheme refuses the list; nothing probed or planned", E_PAGE::Offline,
     E_FILE::None, false, 0, ForeignSchemeLink},
    {"15", "settings listing 1000 small files beside the package",
     "finished: every file byte-exact; transfers, connections and threads kept to the bound",
     E_PAGE::Finished, E_FILE::Exact, true, 0, ThousandSmallFiles},
};

// What the Downloads folder held: the target (exact, other, the swap) and
// every part file (a prefix of the served file or not).
std::string DescribeDownloads(const CRowContext& c, bool& partsArePrefixes)
{
    std::string target = "none";
    std::string parts;
    size_t listedExact = 0;
    partsArePrefixes = true;
    for (const auto& f : c.outcome.vecDownloads) {
        const auto listed = c.mapListed.find(f.strName);
        if (listed != c.mapListed.end() && f.strSha256 == Sha256OfString(listed->second)) {
            ++listedExact;
        } else if (f.strName == kSetupName) {
            if (f.strSha256 == Sha256OfString(c.strServed))
                target = "byte-exact";
            else if (!c.strSwapBytes.empty() && f.strSha256 == Sha256OfString(c.strSwapBytes))
                target = "the test's replacement";
            else
                target = "DIFFERS (" + std::to_string(f.nSize) + " B)";
        } else if (f.strName.rfind(kSetupName + "_", 0) == 0) {
            const bool prefix = f.nSize <= static_cast<int64_t>(c.strServed.size()) &&
                                f.strSha256 == Sha256OfString(c.strServed.substr(0, f.nSize));
            partsArePrefixes = partsArePrefixes && prefix;
            parts += "; part " + f.strName.substr(kSetupName.size()) + " " + std::to_string(f.nSize) + " B" +
                     (prefix ? " (prefix)" : " (NOT a prefix)");
        } else {
            parts += "; other file " + f.strName;
        }
    }
    if (!c.mapListed.empty())
        parts += "; " + std::to_string(listedExact) + " of " + std::to_string(c.mapListed.size()) +
                 " listed files byte-exact";
    return target + parts;
}

class FaultMatrixTest : public ::testing::TestWithParam<_tagMatrixRow> {};

// Adds the row's line to the matrix however the test ends, a failed
// assertion included.
struct CLineRecorder {
    ~CLineRecorder()
    {
        if (line.strResult.empty()) line.strResult = ::testing::Test::HasFailure() ? "FAIL" : "pass";
        g_pEnv->m_vecLines.push_back(line);
    }
    _tagMatrixLine line;
};

TEST_P(FaultMatrixTest, EndsOnTheRightPageWithNoDamage)
{
    const _tagMatrixRow& row = GetParam();
    ASSERT_TRUE(g_pEnv->m_bServer);
    // The rows cut, stall and fill a 1 MiB disk inside the package: a smaller
    // one would end before its fault and finish instead.
    ASSERT_GT(g_pEnv->m_strPackage.size(), kSmallestPackage) << kSignedSetup;
    CTempDir folder("tarnwick-fault-row");
    CMatrixRun run(folder.Path());
    if (!run.Prepare()) {
        if (!run.Unavailable().empty()) GTEST_SKIP() << run.Unavailable();
        FAIL() << "the row's world cannot be made in " << folder.Path();
    }
    CRowContext c(row.szId, run);
    c.server.AddFile(c.PackagePath(), c.strServed);
    c.ServeSettingsFor(c.server.Url(c.PackagePath()));

    CLineRecorder recorder;
    _tagMatrixLine& line = recorder.line;
    line.strRow = row.szId;
    line.strFault = row.szFault;
    line.strExpected = row.szExpected;
    // A row that only arranges its faults runs the driver once here.
    row.fnArrange(c);
    if (!c.bRan && c.strSkip.empty() && !HasFailure()) c.RunOnce();
    if (!c.strSkip.empty()) {
        line.strResult = "skipped: " + c.strSkip;
        GTEST_SKIP() << c.strSkip;
    }
    if (c.bRan) {
        EXPECT_EQ(0, c.nStatus) << ReadFileBytes(run.DriverLog());
        EXPECT_TRUE(c.bHasOutcome) << ReadFileBytes(run.DriverLog());
    } else {
        ADD_FAILURE() << "the row never ran the driver";
    }

    // The page.
    EXPECT_EQ(PageName(row.ePage), c.outcome.strPage);
    line.strReached = c.outcome.strPage.empty() ? "(no outcome)" : c.outcome.strPage;
    if (c.outcome.nOfflinePages > 0 && c.outcome.strPage != "offline")
        line.strReached += " (after " + std::to_string(c.outcome.nOfflinePages) + " offline page)";
    if (!c.outcome.vecCodes.empty()) line.strReached += ", code " + std::to_string(c.outcome.vecCodes.back());
    if (!c.strNote.empty()) line.strReached += " (" + c.strNote + ")";
    if (row.nCode != 0) {
        EXPECT_TRUE(c.HasCode(row.nCode)) << "code " << row.nCode << " expected";
    }

    // The Downloads folder: the byte-exact file, the test's replacement, or
    // no file; part files only ever hold what the server sent.
    bool partsArePrefixes = true;
    line.strFile = DescribeDownloads(c, partsArePrefixes);
    EXPECT_TRUE(partsArePrefixes) << line.strFile;
    const auto target = std::find_if(c.outcome.vecDownloads.begin(), c.outcome.vecDownloads.end(),
                                     [](const _tagDownloadsEntry& f) { return f.strName == kSetupName; });
    switch (row.eFile) {
        case E_FILE::Exact:
            ASSERT_NE(c.outcome.vecDownloads.end(), target);
            EXPECT_EQ(Sha256OfString(c.strServed), target->strSha256);
            // No part file left beside it, and every listed file whole.
            EXPECT_EQ(1u + c.mapListed.size(), c.outcome.vecDownloads.size()) << line.strFile;
            for (const auto& f : c.outcome.vecDownloads) {
                const auto listed = c.mapListed.find(f.strName);
                if (listed != c.mapListed.end()) {
                    EXPECT_EQ(Sha256OfString(listed->second), f.strSha256) << f.strName;
                }
            }
            break;
        case E_FILE::Swapped:
            ASSERT_NE(c.outcome.vecDownloads.end(), target);
            EXPECT_EQ(Sha256OfString(c.strSwapBytes), target->strSha256);
            break;
        case E_FILE::None:
            EXPECT_EQ(c.outcome.vecDownloads.end(), target) << line.strFile;
            break;
    }

    // The install folder: the product, only from a good package.
    const std::string exe = run.InstallDir() + kExeName;
    const bool installed = PathExists(exe);
    line.strInstalled = installed ? "yes" : "no";
    EXPECT_EQ(row.bInstalled, installed);
    if (installed) {
        EXPECT_EQ(Sha256OfFile(kSampleProduct), Sha256OfFile(exe))
            << "the installed product is not the good package's";
    }

    // Nothing else in the row's world changed; the run folder is gone.
    const std::vector<std::string> outside = run.ChangesOutsideAllowed();
    for (const auto& change : outside) line.strOutside += (line.strOutside.empty() ? "" : " ") + change;
    if (line.strOutside.empty()) line.strOutside = "none";
    EXPECT_TRUE(outside.empty()) << line.strOutside;

    line.strResult = HasFailure() ? "FAIL" : "pass";
    if (c.bHasOutcome) line.strResult += " (" + std::to_string(c.outcome.nElapsedMs) + " ms)";
}

std::string RowName(const ::testing::TestParamInfo<_tagMatrixRow>& info)
{
    return std::string("Row") + info.param.szId;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixTest, ::testing::ValuesIn(kRows), RowName);

}  // namespace
