// Tests of the download flow core without a window: the settings file per
// architecture, the window's step and close decisions, the plan made from a
// settings result, and starting, retrying (with files planned afresh) and
// abandoning the transfer, each against a private hub.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadPlan.h"
#include "flow/DownloadFlow.h"
#include "flow/FlowTestSystem.h"
#include "flow/RecordingFlowSink.h"
#include "install/MsgManager.h"
#include "platform/Folders.h"
#include "support/FaultServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/UserFolders.h"
#include "support/WaitUntil.h"

namespace {

using Sink = CRecordingFlowSink;

constexpr int kWaitMs = 20000;
constexpr int64_t kServerTime = 1700000000;
// The files the test Config.ini has a runner for, so that queueing them shows.
const std::vector<std::string> kRunnerFiles = {"present.exe", "other_time.exe", "other_size.exe",
                                               "no_time.exe", "missing.exe"};

// A link the plan accepts but no transfer can follow: libcurl refuses the
// scheme, so a started segment fails at once without any network traffic.
std::string Link(const std::string& name) { return "nonet://flow.test/download/" + name; }

// ---------------------------------------------------------------------------
// Decisions that need neither a hub nor a context.

struct _tagArchCase {
    uint16_t nArchitecture;
    bool bX64;
};

TEST(DownloadFlowDecisions, ArchitectureSelectsSettingsFile)
{
    const std::wstring base = Utf8ToWide(TARNWICK_CDN_BASE);
    const std::wstring x64 = base + L"/app_config/qorvex/qorvex_setup_free_x64.ini";
    const std::wstring x86 = base + L"/app_config/qorvex/qorvex_setup_free_x86.ini";
    const _tagArchCase cases[] = {
        {9, true},  {6, true},  {0, false},  {12, false},     {5, false},
        {1, false}, {8, false}, {10, false}, {0xFFFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nArchitecture);
        EXPECT_EQ(c.bX64, CDownloadFlow::IsX64Architecture(c.nArchitecture));
        EXPECT_EQ(c.bX64 ? x64 : x86,
                  CDownloadFlow::GetRemoteSettingsUrl(CDownloadFlow::IsX64Architecture(c.nArchitecture)));
    }
}

TEST(DownloadFlowDecisions, NativeMachineDecidesX64)
{
    const std::string machine = NativeMachineName();
    ASSERT_FALSE(machine.empty());
    if (machine != "x86_64" && machine != "aarch64") GTEST_SKIP() << "no expectation for " << machine;
    EXPECT_EQ(machine == "x86_64", CDownloadFlow::IsX64System());
}

TEST(DownloadFlowDecisions, StepActions)
{
    const struct {
        int nStep;
        E_STEP_ACTION eAction;
    } cases[] = {
        {MSG_STEP_DOWNLOAD, E_STEP_ACTION::StopSegmentsAndResetRow},
        {MSG_STEP_INSTALL_OK, E_STEP_ACTION::ShowFinishedPage},
        {MSG_STEP_INSTALL_FAIL, E_STEP_ACTION::ShowErrorPage},
        {MSG_STEP_MERGE, E_STEP_ACTION::ShowPleaseWait},
        {0, E_STEP_ACTION::None},
        {5, E_STEP_ACTION::None},
        {-1, E_STEP_ACTION::None},
        {1125, E_STEP_ACTION::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nStep);
        EXPECT_EQ(c.eAction, CDownloadFlow::DecideStep(c.nStep));
    }
}

// ---------------------------------------------------------------------------
// A flow on a private hub, with the process-wide context pointed at a
// temporary home (Downloads folder), temp folder, install folder and a
// Config.ini of its own.

class DownloadFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_tmp.Path().empty());
        ASSERT_TRUE(CreateDirectories(Utf8ToWide(m_tmp.File("skin_anima"))));
        m_pFolders = std::make_unique<CScopedUserFolders>(m_tmp.Path());
        if (!m_pFolders->Unavailable().empty()) GTEST_SKIP() << m_pFolders->Unavailable();
        std::string config = "[Config]\ninstall_software_defaultexe_name=/Product.exe\n";
        for (const auto& name : kRunnerFiles) config += name + "=CConfigOLInteract\n";
        ASSERT_TRUE(WriteFileBytes(m_tmp.File("skin_anima/Config.ini"), config));

        Singleton<CInstallPublic>::Release();
        ResetDownloadTotals();
        CInstallPublic& context = Context();
        context.LoadConfig(Utf8ToWide(m_tmp.Path() + "/"));
        ASSERT_EQ(L"/Product.exe", context.GetDefaultExeName());
        m_strInstallDir = m_tmp.File("programs");
        context.SetInstallDir(Utf8ToWide(m_strInstallDir));
        // The installer's own folder under Downloads.
        m_strUserDownloads = m_pFolders->Downloads();
        ASSERT_EQ(Utf8ToWide(m_strUserDownloads), context.GetDownloadsFolder());
        m_strDownloads = WideToUtf8(context.GetSetupFilesFolder());
        ASSERT_EQ(m_strDownloads.rfind(m_strUserDownloads, 0), 0u) << m_strDownloads;
        ASSERT_GT(m_strDownloads.size(), m_strUserDownloads.size());

        m_pHub = std::make_unique<CMsgManager>();
        m_pFlow = std::make_unique<CDownloadFlow>(*m_pHub, context, m_sink);
    }

    void TearDown() override
    {
        // The hub first: its threads may call the flow's slots until it is gone.
        m_pHub.reset();
        m_pFlow.reset();
        Singleton<CInstallPublic>::Release();
        ResetDownloadTotals();
        platform::RemoveRunFolder();
        m_pFolders.reset();
    }

    static CInstallPublic& Context() { return Singleton<CInstallPublic>::Instance(); }

    // A file in the Downloads folder of this size and modification time.
    void PlaceDownload(const std::string& name, size_t size, int64_t time)
    {
        const std::string path = m_strDownloads + name;
        ASSERT_TRUE(WriteFileBytes(path, PatternBytes(size, 5)));
        ASSERT_TRUE(SetFileWriteTime(Utf8ToWide(path), time));
    }

    std::wstring Target(const std::string& name) const { return Utf8ToWide(m_strDownloads + name); }

    std::vector<std::wstring> SegmentTargets(
        const std::vector<std::shared_ptr<CDownloadFile>>& segments) const
    {
        std::vector<std::wstring> targets;
        for (const auto& segment : segments) targets.push_back(segment->GetTargetPath());
        return targets;
    }

    // Nothing is planned, queued, registered or accepted, and the hub is idle.
    void ExpectNothingPlanned()
    {
        EXPECT_FALSE(m_pFlow->SettingsAccepted());
        EXPECT_EQ(0u, m_pFlow->GetAcceptedFileSize());
        EXPECT_TRUE(m_pFlow->GetSegments().empty());
        EXPECT_TRUE(m_pHub->GetSegments().empty());
        EXPECT_TRUE(m_pHub->GetQueuedFiles().empty());
        EXPECT_EQ(0, GetFileCount());
        // The bytes too: a plan after a new fetch registers its sizes again,
        // and the remaining time must not count them twice.
        EXPECT_EQ(0u, GetTotalBytes());
        EXPECT_EQ(CMsgManager::STATE_IDLE, m_pHub->GetState());
    }

    CTempDir m_tmp{"tarnwick-flow"};
    std::unique_ptr<CScopedUserFolders> m_pFolders;
    std::string m_strDownloads, m_strUserDownloads, m_strInstallDir;
    Sink m_sink;
    std::unique_ptr<CMsgManager> m_pHub;
    std::unique_ptr<CDownloadFlow> m_pFlow;
};

// ---------------------------------------------------------------------------
// Close rule: the hub's state (idle, downloading, done) against the page value.

enum class E_HUB { Idle, Downloading, Done };

struct _tagCloseCase {
    const char* szName;
    E_HUB eHub;
    int nPage;
    bool bCanClose;
};

void PrintTo(const _tagCloseCase& c, std::ostream* os) { *os << c.szName; }

class DownloadFlowCloseTest : public DownloadFlowTest, public ::testing::WithParamInterface<_tagCloseCase> {};

TEST_P(DownloadFlowCloseTest, CloseRule)
{
    const _tagCloseCase& c = GetParam();
    switch (c.eHub) {
        case E_HUB::Idle:
            break;
        case E_HUB::Downloading:
            // Nothing planned: the session alone enters state 1.
            m_pFlow->BeginTransfer(false);
            ASSERT_EQ(CMsgManager::STATE_DOWNLOADING, m_pHub->GetState());
            break;
        case E_HUB::Done:
            // Nothing queued: the installation runs no runner and ends.
            m_pFlow->BeginTransfer(true);
            ASSERT_TRUE(WaitUntil([&] { return m_pHub->GetState() == CMsgManager::STATE_DONE; }, kWaitMs));
            break;
    }
    Context().SetDownloadPage(c.nPage);
    EXPECT_EQ(c.bCanClose, m_pFlow->CanClose(Context().GetDownloadPage()));
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadFlowCloseTest,
                         ::testing::Values(_tagCloseCase{"IdlePage1", E_HUB::Idle, 1, true},
                                           _tagCloseCase{"IdlePage3", E_HUB::Idle, 3, true},
                                           _tagCloseCase{"DownloadingPage1", E_HUB::Downloading, 1, false},
                                           _tagCloseCase{"DownloadingPage2", E_HUB::Downloading, 2, false},
                                           _tagCloseCase{"DownloadingPage3", E_HUB::Downloading, 3, true},
                                           _tagCloseCase{"DonePage1", E_HUB::Done, 1, true},
                                           _tagCloseCase{"DonePage3", E_HUB::Done, 3, true}),
                         [](const ::testing::TestParamInfo<_tagCloseCase>& info) {
                             return info.param.szName;
                         });

// ---------------------------------------------------------------------------
// Settings results that plan nothing: one step error 0, and whatever the
// links before the failing one planned or queued is gone again.

struct _tagRefusedCase {
    const char* szName;
    std::vector<std::pair<std::string, uint32_t>> vecLinks;  // "present.exe" is complete in Downloads
};

void PrintTo(const _tagRefusedCase& c, std::ostream* os) { *os << c.szName; }

class DownloadFlowRefusedTest : public DownloadFlowTest,
                                public ::testing::WithParamInterface<_tagRefusedCase> {};

TEST_P(DownloadFlowRefusedTest, StepErrorZeroAndNothingPlanned)
{
    PlaceDownload("present.exe", 10, kServerTime);
    Context().SetFileTime("present.exe", kServerTime);
    CMsgManager::LinkMap links;
    for (const auto& link : GetParam().vecLinks) links.emplace(link.first, link.second);

    EXPECT_FALSE(m_pFlow->OnRemoteSettings(links));

    const auto posted = m_sink.Posted();
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(Sink::POSTED_STEP_ERROR, posted[0].nMessage);
    EXPECT_EQ(0, posted[0].nParam);
    ExpectNothingPlanned();
    // A file planned before the failure was never started: no part file.
    EXPECT_FALSE(PathExists(m_strDownloads + "planned.exe_0"));
    EXPECT_FALSE(m_pFlow->RetryDownload());
    EXPECT_EQ(CMsgManager::STATE_IDLE, m_pHub->GetState());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFlowRefusedTest,
    ::testing::Values(
        _tagRefusedCase{"EmptyResult", {}},
        _tagRefusedCase{"OnlyLinkFailedProbe", {{Link("planned.exe"), 0}}},
        // In byte order the failed probe comes last, after a queued and a planned file.
        _tagRefusedCase{"FailedProbeAfterQueuedAndPlanned",
                        {{Link("present.exe"), 10}, {Link("planned.exe"), 5000}, {Link("x_failed.exe"), 0}}},
        _tagRefusedCase{"FailedProbeBeforeOthers", {{Link("a_failed.exe"), 0}, {Link("planned.exe"), 5000}}},
        _tagRefusedCase{"NameIsDotDot", {{Link("planned.exe"), 5000}, {"nonet://flow.test/download/..", 10}}},
        _tagRefusedCase{"LinkEndsInSlash",
                        {{Link("planned.exe"), 5000}, {"nonet://flow.test/download/", 10}}},
        // Two links of one file name would share a target and its parts.
        _tagRefusedCase{"TwoLinksOfOneName",
                        {{Link("planned.exe"), 5000}, {"nonet://mirror.test/other/PLANNED.exe", 10}}}),
    [](const ::testing::TestParamInfo<_tagRefusedCase>& info) { return info.param.szName; });

// ---------------------------------------------------------------------------
// Accepted settings.

// Links are taken in byte order ('Z' before 'a'): the segments follow it, a
// file above the threshold is cut by the context's processor count, complete
// files are queued instead, and the hub gets the same list, started.
TEST_F(DownloadFlowTest, PlansAbsentFilesInLinkOrderAndQueuesCompleteOnes)
{
    constexpr uint32_t kBig = 200u << 20;
    PlaceDownload("present.exe", 10, kServerTime);
    Context().SetFileTime("present.exe", kServerTime);
    CMsgManager::LinkMap links;
    links.emplace(Link("alpha.exe"), 2000);
    links.emplace(Link("present.exe"), 10);
    links.emplace(Link("Zeta.exe"), kBig);

    ASSERT_TRUE(m_pFlow->OnRemoteSettings(links));

    const uint32_t processors = static_cast<uint32_t>(Context().GetProcessorCount());
    const size_t bigSegments = processors > 1 ? processors + (kBig % processors != 0) : 1u;
    std::vector<std::wstring> expected(bigSegments, Target("Zeta.exe"));
    expected.push_back(Target("alpha.exe"));
    const auto segments = m_pFlow->GetSegments();
    EXPECT_EQ(expected, SegmentTargets(segments));
    EXPECT_EQ(segments, m_pHub->GetSegments());
    uint32_t next = 0;
    for (size_t i = 0; i < bigSegments; ++i) {
        EXPECT_EQ(next, segments[i]->GetOffset());
        next += segments[i]->GetLength();
    }
    EXPECT_EQ(kBig, next);
    EXPECT_EQ(2000u, segments.back()->GetLength());

    EXPECT_EQ(std::vector<std::wstring>{Target("present.exe")}, m_pHub->GetQueuedFiles());
    EXPECT_TRUE(m_pFlow->SettingsAccepted());
    EXPECT_EQ(10u, m_pFlow->GetAcceptedFileSize());  // the last link in byte order
    EXPECT_EQ(2, GetFileCount());
    EXPECT_EQ(kBig + 2000u, GetTotalBytes());
    EXPECT_EQ(CMsgManager::STATE_DOWNLOADING, m_pHub->GetState());
    EXPECT_EQ(1u, m_sink.CountPosted(Sink::POSTED_TRANSFER_BEGUN, 0));
    EXPECT_EQ(0u, m_sink.CountPosted(Sink::POSTED_TRANSFER_BEGUN, 1));
    // The segments were started: they give up on the refused link, and the
    // code signal reaches the window as step error 1.
    EXPECT_TRUE(m_sink.WaitFor(Sink::POSTED_STEP_ERROR, MSG_STEP_DOWNLOAD, kWaitMs));
    EXPECT_EQ(0u, m_sink.CountPosted(Sink::POSTED_STEP_ERROR, 0));
    EXPECT_EQ(std::vector<std::wstring>{Target("present.exe")}, m_pHub->GetQueuedFiles());
}

struct _tagPresentCase {
    const char* szName;
    std::string strFile;
    int64_t nDiskSize;  // -1: no file in Downloads
    int64_t nDiskTime;
    int64_t nServerTime;  // what the probe stored; 0: none
    bool bQueued;         // else planned
};

void PrintTo(const _tagPresentCase& c, std::ostream* os) { *os << c.szName; }

class DownloadFlowPresentTest : public DownloadFlowTest,
                                public ::testing::WithParamInterface<_tagPresentCase> {};

// A file counts as complete only with the probed size and the server's time;
// another link that is always planned keeps the installation from starting.
TEST_P(DownloadFlowPresentTest, QueuedOrPlanned)
{
    const _tagPresentCase& c = GetParam();
    constexpr uint32_t kLinkSize = 1000;
    if (c.nDiskSize >= 0) PlaceDownload(c.strFile, static_cast<size_t>(c.nDiskSize), c.nDiskTime);
    if (c.nServerTime != 0) Context().SetFileTime(c.strFile, c.nServerTime);
    const std::string before = ReadFileBytes(m_strDownloads + c.strFile);
    CMsgManager::LinkMap links;
    links.emplace(Link(c.strFile), kLinkSize);
    links.emplace(Link("zz_absent.bin"), 3000);

    ASSERT_TRUE(m_pFlow->OnRemoteSettings(links));

    const auto targets = SegmentTargets(m_pFlow->GetSegments());
    const bool planned = std::find(targets.begin(), targets.end(), Target(c.strFile)) != targets.end();
    const auto queued = m_pHub->GetQueuedFiles();
    EXPECT_EQ(c.bQueued, !planned);
    EXPECT_EQ(c.bQueued ? std::vector<std::wstring>{Target(c.strFile)} : std::vector<std::wstring>{}, queued);
    EXPECT_EQ(c.bQueued ? 1 : 2, GetFileCount());
    EXPECT_EQ(1u, m_sink.CountPosted(Sink::POSTED_TRANSFER_BEGUN, 0));
    // The plan never touches the file itself.
    EXPECT_EQ(before, ReadFileBytes(m_strDownloads + c.strFile));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFlowPresentTest,
    ::testing::Values(_tagPresentCase{"SameSizeAndTime", "present.exe", 1000, kServerTime, kServerTime, true},
                      _tagPresentCase{"OtherTime", "other_time.exe", 1000, kServerTime, kServerTime - 3600,
                                      false},
                      _tagPresentCase{"OtherSize", "other_size.exe", 999, kServerTime, kServerTime, false},
                      _tagPresentCase{"NoServerTime", "no_time.exe", 1000, kServerTime, 0, false},
                      _tagPresentCase{"Missing", "missing.exe", -1, 0, kServerTime, false}),
    [](const ::testing::TestParamInfo<_tagPresentCase>& info) { return info.param.szName; });

// Every file complete: no segment, the installation begins at once and its
// result reaches the window through the step slot.
TEST_F(DownloadFlowTest, AllCompleteBeginsInstallation)
{
    // Names without a runner: the queue stays empty and no package runs.
    PlaceDownload("first.bin", 100, kServerTime);
    PlaceDownload("second.bin", 200, kServerTime);
    Context().SetFileTime("first.bin", kServerTime);
    Context().SetFileTime("second.bin", kServerTime);
    ASSERT_TRUE(CreateDirectories(Utf8ToWide(m_strInstallDir)));
    ASSERT_TRUE(WriteFileBytes(m_strInstallDir + "/Product.exe", "installed"));
    CMsgManager::LinkMap links{{Link("first.bin"), 100}, {Link("second.bin"), 200}};

    ASSERT_TRUE(m_pFlow->OnRemoteSettings(links));

    EXPECT_EQ(1u, m_sink.CountPosted(Sink::POSTED_TRANSFER_BEGUN, 1));
    EXPECT_TRUE(m_pFlow->GetSegments().empty());
    EXPECT_TRUE(m_pHub->GetSegments().empty());
    EXPECT_EQ(0, GetFileCount());
    ASSERT_TRUE(m_sink.WaitFor(Sink::POSTED_STEP_RESULT, MSG_STEP_INSTALL_OK, kWaitMs));
    EXPECT_EQ(CMsgManager::STATE_DONE, m_pHub->GetState());
    EXPECT_EQ(0u, m_sink.CountPosted(Sink::POSTED_STEP_RESULT, MSG_STEP_MERGE));
    EXPECT_TRUE(m_pFlow->CanClose(1));
}

// The session's ticker reaches the window as owned copies of its records.
TEST_F(DownloadFlowTest, SessionHandsOverProgressRecords)
{
    m_pFlow->BeginTransfer(false);
    const Sink::_tagPosted record = m_sink.WaitUntil(
        [](const Sink::_tagPosted& p) { return p.nMessage == Sink::POSTED_DOWNLOAD_INFO; }, kWaitMs);
    ASSERT_EQ(Sink::POSTED_DOWNLOAD_INFO, record.nMessage);
    EXPECT_EQ(1, record.info.kind);
    EXPECT_EQ("0.00B/s", record.info.speed);
    EXPECT_EQ("00:00:00", record.info.remaining);
}

// Once settings were accepted a later result changes nothing; the retry
// restarts the planned segments instead of fetching.
TEST_F(DownloadFlowTest, AcceptedSettingsStayAndRetryRestartsSegments)
{
    EXPECT_FALSE(m_pFlow->RetryDownload());
    CMsgManager::LinkMap links{{Link("one.bin"), 3000}};
    ASSERT_TRUE(m_pFlow->OnRemoteSettings(links));
    const auto segments = m_pFlow->GetSegments();
    ASSERT_EQ(1u, segments.size());
    ASSERT_TRUE(m_sink.WaitFor(Sink::POSTED_STEP_ERROR, MSG_STEP_DOWNLOAD, kWaitMs));

    CMsgManager::LinkMap other{{Link("two.bin"), 4000}};
    EXPECT_FALSE(m_pFlow->OnRemoteSettings(other));
    EXPECT_FALSE(m_pFlow->OnRemoteSettings({}));
    EXPECT_EQ(segments, m_pFlow->GetSegments());
    EXPECT_EQ(1, GetFileCount());
    EXPECT_TRUE(m_pFlow->SettingsAccepted());
    EXPECT_EQ(1u, m_sink.CountPosted(Sink::POSTED_TRANSFER_BEGUN));
    EXPECT_EQ(0u, m_sink.CountPosted(Sink::POSTED_STEP_ERROR, 0));

    // A segment that gives up keeps trying; the offline page stops it, and
    // the retry's start-all runs it again, so that it fails again.
    m_pFlow->StopSegments();
    EXPECT_EQ(CDownloadFile::STATE_STOPPED, segments[0]->GetState());
    const size_t failures = m_sink.CountPosted(Sink::POSTED_STEP_ERROR, MSG_STEP_DOWNLOAD);
    EXPECT_TRUE(m_pFlow->RetryDownload());
    EXPECT_TRUE(m_sink.WaitForCount(Sink::POSTED_STEP_ERROR, MSG_STEP_DOWNLOAD, failures + 1, kWaitMs));
    EXPECT_EQ(CDownloadFile::STATE_RUNNING, segments[0]->GetState());
}

// ---------------------------------------------------------------------------
// Against a small HTTP server of the test's own on 127.0.0.1.

const std::string kSettingsPath = "/app_config/qorvex/qorvex_setup_free_x64.ini";

// A fetch that has not reached its callback is not started twice; after its
// failure reached the window, the next fetch asks the server again.
TEST_F(DownloadFlowTest, FetchOnceAtATimeAndAgainAfterFailure)
{
    CFaultServer server;
    ASSERT_TRUE(server.Start());
    server.AddFile(kSettingsPath, "qorvex_setup_free=");  // lists nothing
    server.AddFault(kSettingsPath, _tagFault::Stall(1500));
    m_pFlow->SetRemoteSettingsUrl(Utf8ToWide(server.Url(kSettingsPath)));

    m_pFlow->FetchRemoteSettings();
    ASSERT_TRUE(WaitUntil([&] { return server.CountRequests(kSettingsPath) == 1; }, kWaitMs));
    m_pFlow->FetchRemoteSettings();  // the first is still waiting for its answer
    ASSERT_TRUE(m_sink.WaitFor(Sink::POSTED_STEP_ERROR, 0, kWaitMs));
    EXPECT_FALSE(m_pFlow->SettingsAccepted());

    m_pFlow->FetchRemoteSettings();
    ASSERT_TRUE(m_sink.WaitForCount(Sink::POSTED_STEP_ERROR, 0, 2, kWaitMs));
    // Destroying the hub joins any settings thread still running.
    m_pHub.reset();
    EXPECT_EQ(2u, server.CountRequests(kSettingsPath));
    EXPECT_EQ(2u, m_sink.Posted().size());
    server.Stop();
}

// A confirmed close while downloading stops the ticker and every segment,
// deletes the abandoned part file, starts no merge and lets the hub start
// nothing new.
TEST_F(DownloadFlowTest, AbandonStopsSegmentsAndDeletesThePartFiles)
{
    constexpr uint32_t kSize = 4u << 20;
    CFaultServer server;
    ASSERT_TRUE(server.Start());
    server.AddPatternFile("/download/slow.bin", kSize);
    server.SetStandingFault("/download/slow.bin", _tagFault::Slow(64 * 1024));
    Context().SetFileTime("slow.bin", CFaultServer::kDefaultModified);
    CMsgManager::LinkMap links{{server.Url("/download/slow.bin"), kSize}};

    ASSERT_TRUE(m_pFlow->OnRemoteSettings(links));
    const auto segments = m_pFlow->GetSegments();
    ASSERT_EQ(1u, segments.size());
    ASSERT_TRUE(WaitUntil([&] { return segments[0]->GetReceived() > 0; }, kWaitMs));

    m_pFlow->AbandonTransfers();

    EXPECT_EQ(CDownloadFile::STATE_STOPPED, segments[0]->GetState());
    const uint32_t received = segments[0]->GetReceived();
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, kSize);
    EXPECT_FALSE(PathExists(WideToUtf8(segments[0]->GetPartPath())));
    EXPECT_FALSE(PathExists(m_strDownloads + "slow.bin"));
    EXPECT_TRUE(m_pHub->IsClosing());
    EXPECT_EQ(0u, m_sink.CountPosted(Sink::POSTED_STEP_RESULT));
    EXPECT_EQ(CMsgManager::STATE_DOWNLOADING, m_pHub->GetState());
    EXPECT_FALSE(m_pFlow->CanClose(1));
    m_pHub.reset();
    server.Stop();
}

// ---------------------------------------------------------------------------
// "Retry" after faults that resuming cannot mend: the file with such a
// segment is probed and planned afresh, the other resumes from its part.

struct _tagReplanCase {
    const char* szName;
    // Before the transfer: the faults on the file that will need a new plan.
    void (*fnArrange)(CFaultServer& server, const std::string& path);
    // During the transfer, once its first GET arrived: what happens to the
    // file or the part. Returns the bytes the server has for the file from
    // then on.
    std::string (*fnStrike)(CFaultServer& server, const std::string& path, const std::string& part);
    int nCode;  // the code of the give-up
    bool bDeletesOpenPart = false;  // strikes by deleting the part while it is written
};

void PrintTo(const _tagReplanCase& c, std::ostream* os) { *os << c.szName; }

constexpr uint32_t kReplanSize = 300000;
constexpr uint32_t kSteadySize = 400000;

class DownloadFlowReplanTest : public DownloadFlowTest, public ::testing::WithParamInterface<_tagReplanCase> {
protected:
    void SetUp() override
    {
        DownloadFlowTest::SetUp();
        ASSERT_TRUE(m_server.Start());
        m_server.AddPatternFile(kBadPath, kReplanSize, 31);
        // Still downloading when the other file gives up.
        m_server.AddPatternFile(kSteadyPath, kSteadySize, 32);
        m_server.SetStandingFault(kSteadyPath, _tagFault::Slow(100000).OnlyFor("GET"));
        Context().SetFileTime("bad.bin", CFaultServer::kDefaultModified);
        Context().SetFileTime("steady.bin", CFaultServer::kDefaultModified);
    }
    void TearDown() override
    {
        DownloadFlowTest::TearDown();
        m_server.Stop();
    }

    // Plans both files, lets the case strike and waits for the give-up and
    // the offline page's stop. Returns the bytes the server now has.
    std::string RunUntilOffline(const _tagReplanCase& c)
    {
        c.fnArrange(m_server, kBadPath);
        CMsgManager::LinkMap links{{m_server.Url(kBadPath), kReplanSize},
                                   {m_server.Url(kSteadyPath), kSteadySize}};
        EXPECT_TRUE(m_pFlow->OnRemoteSettings(links));
        const std::string part = m_strDownloads + "bad.bin_0";
        m_pHub->ConnectCode([this](const int& code, const E_MSG_STEP&) {
            std::lock_guard<std::mutex> lock(m_mtxCodes);
            m_vecCodes.push_back(code);
        });
        EXPECT_TRUE(WaitUntil([&] { return m_server.CountRequests(kBadPath, "GET") > 0; }, kWaitMs));
        const std::string served = c.fnStrike(m_server, kBadPath, part);
        EXPECT_TRUE(m_sink.WaitFor(Sink::POSTED_STEP_ERROR, MSG_STEP_DOWNLOAD, kWaitMs));
        // The offline page.
        m_pFlow->StopSegments();
        return served;
    }

    std::shared_ptr<CDownloadFile> SegmentOf(const std::string& name)
    {
        for (const auto& s : m_pFlow->GetSegments())
            if (s->GetTargetPath() == Target(name)) return s;
        return nullptr;
    }

    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> lock(m_mtxCodes);
        return m_vecCodes;
    }

    static constexpr const char* kBadPath = "/download/bad.bin";
    static constexpr const char* kSteadyPath = "/download/steady.bin";
    CFaultServer m_server;
    std::mutex m_mtxCodes;
    std::vector<int> m_vecCodes;  // the hub's code signal
};

TEST_P(DownloadFlowReplanTest, RetryPlansOnlyThatFileAgain)
{
    const _tagReplanCase& c = GetParam();
    if (c.bDeletesOpenPart && !OpenFilesCanBeDeleted())
        GTEST_SKIP() << "this system refuses to delete a part file while it is written";
    const std::string served = RunUntilOffline(c);
    ASSERT_FALSE(HasFatalFailure());
    const std::shared_ptr<CDownloadFile> bad = SegmentOf("bad.bin");
    const std::shared_ptr<CDownloadFile> steady = SegmentOf("steady.bin");
    ASSERT_TRUE(bad && steady);
    EXPECT_TRUE(bad->NeedsReplan());
    EXPECT_FALSE(steady->NeedsReplan());
    EXPECT_NE(CDownloadFile::STATE_RUNNING, steady->GetState());
    const int64_t kept = FileSize(WideToUtf8(steady->GetPartPath()));
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, kSteadySize);
    EXPECT_EQ(1u, m_sink.CountPosted(Sink::POSTED_STEP_ERROR, MSG_STEP_DOWNLOAD));
    EXPECT_EQ(std::vector<int>{c.nCode}, Codes());
    const auto hubBefore = m_pHub->GetSegments();
    EXPECT_TRUE(std::find(hubBefore.begin(), hubBefore.end(), bad) != hubBefore.end());

    m_server.ClearFaults(kSteadyPath);
    m_server.ClearRequests();
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_pFlow->RetryDownload());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    ASSERT_TRUE(m_sink.WaitFor(Sink::POSTED_STEP_RESULT, MSG_STEP_DOWNLOAD, kWaitMs));

    EXPECT_EQ(served, ReadFileBytes(m_strDownloads + "bad.bin"));
    EXPECT_EQ(PatternBytes(kSteadySize, 32), ReadFileBytes(m_strDownloads + "steady.bin"));
    // The bad file was probed again and fetched from its first byte by new
    // segments; the other resumed where its part ended, with the same one.
    EXPECT_EQ(1u, m_server.CountRequests(kBadPath, "HEAD"));
    EXPECT_EQ(0u, m_server.CountRequests(kSteadyPath, "HEAD"));
    std::vector<std::string> badRanges, steadyRanges;
    for (const auto& r : m_server.Requests()) {
        if (r.strMethod != "GET") continue;
        (r.strPath == kBadPath ? badRanges : steadyRanges).push_back(r.strRange);
    }
    EXPECT_EQ(std::vector<std::string>{""}, badRanges);
    EXPECT_EQ(std::vector<std::string>{"bytes=" + std::to_string(kept) + "-"}, steadyRanges);
    const auto segments = m_pFlow->GetSegments();
    EXPECT_EQ(segments, m_pHub->GetSegments());
    ASSERT_EQ(2u, segments.size());
    EXPECT_NE(bad, SegmentOf("bad.bin"));
    EXPECT_EQ(steady, SegmentOf("steady.bin"));
    EXPECT_EQ(Target("bad.bin"), segments[0]->GetTargetPath());  // its place in the plan kept
    EXPECT_EQ(served.size(), segments[0]->GetLength());
    // The totals count the file once, at its new size.
    EXPECT_EQ(2, GetFileCount());
    EXPECT_EQ(served.size() + kSteadySize, GetTotalBytes());
    EXPECT_EQ(1u, m_sink.CountPosted(Sink::POSTED_STEP_ERROR, MSG_STEP_DOWNLOAD));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFlowReplanTest,
    ::testing::Values(_tagReplanCase{"GrownAfterTheProbe",
                                     [](CFaultServer& server, const std::string& path) {
                                         server.AddFault(path, _tagFault::Stall(1000).OnlyFor("GET"));
                                     },
                                     [](CFaultServer& server, const std::string& path, const std::string&) {
                                         server.AddPatternFile(path, kReplanSize + 5000, 33);
                                         return PatternBytes(kReplanSize + 5000, 33);
                                     },
                                     CURLE_WRITE_ERROR},
                      _tagReplanCase{
                          "RangeIgnoredOnTheResume",
                          [](CFaultServer& server, const std::string& path) {
                              server.AddFault(path, _tagFault::CloseAfterBytes(100000).OnlyFor("GET"));
                              server.SetStandingFault(path, _tagFault::IgnoreRange().OnlyFor("GET"));
                          },
                          [](CFaultServer&, const std::string&, const std::string&) {
                              return PatternBytes(kReplanSize, 31);
                          },
                          CURLE_RANGE_ERROR},
                      _tagReplanCase{"PartDeletedDuringTheDownload",
                                     [](CFaultServer& server, const std::string& path) {
                                         server.AddFault(path, _tagFault::Slow(300000).OnlyFor("GET"));
                                     },
                                     [](CFaultServer&, const std::string&, const std::string& part) {
                                         EXPECT_TRUE(
                                             WaitUntil([&] { return FileSize(part) >= 100000; }, kWaitMs));
                                         std::error_code error;
                                         EXPECT_TRUE(std::filesystem::remove(std::filesystem::u8path(part), error))
                                             << error.message();
                                         return PatternBytes(kReplanSize, 31);
                                     },
                                     CURLE_WRITE_ERROR, true}),
    [](const ::testing::TestParamInfo<_tagReplanCase>& info) { return info.param.szName; });

// A re-probe that fails (here: no answer within the probe's limit) ends on
// the offline page again without holding up the window, and changes
// nothing; the next "Retry" plans the file once the server answers.
TEST_F(DownloadFlowReplanTest, FailedReprobeEndsOfflineAgain)
{
    const _tagReplanCase grown = {"grown",
                                  [](CFaultServer& server, const std::string& path) {
                                      server.AddFault(path, _tagFault::Stall(1000).OnlyFor("GET"));
                                  },
                                  [](CFaultServer& server, const std::string& path, const std::string&) {
                                      server.AddPatternFile(path, kReplanSize + 5000, 33);
                                      return PatternBytes(kReplanSize + 5000, 33);
                                  },
                                  CURLE_WRITE_ERROR};
    const std::string served = RunUntilOffline(grown);
    ASSERT_FALSE(HasFatalFailure());
    const auto planned = m_pFlow->GetSegments();
    const uint32_t totalBefore = GetTotalBytes();
    m_server.SetStandingFault(kBadPath, _tagFault::Stall(10000).OnlyFor("HEAD"));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_pFlow->RetryDownload());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    ASSERT_TRUE(m_sink.WaitForCount(Sink::POSTED_STEP_ERROR, MSG_STEP_DOWNLOAD, 2, kWaitMs));
    m_pHub->WaitStartAll();
    EXPECT_EQ((std::vector<int>{CURLE_WRITE_ERROR, CURLE_FAILED_INIT}), Codes());
    EXPECT_EQ(planned, m_pFlow->GetSegments());
    EXPECT_EQ(planned, m_pHub->GetSegments());
    EXPECT_EQ(totalBefore, GetTotalBytes());
    EXPECT_EQ(0u, m_sink.CountPosted(Sink::POSTED_STEP_RESULT, MSG_STEP_MERGE));

    m_pFlow->StopSegments();
    m_server.ClearFaults(kBadPath);
    m_server.ClearFaults(kSteadyPath);
    ASSERT_TRUE(m_pFlow->RetryDownload());
    ASSERT_TRUE(m_sink.WaitFor(Sink::POSTED_STEP_RESULT, MSG_STEP_DOWNLOAD, kWaitMs));
    EXPECT_EQ(served, ReadFileBytes(m_strDownloads + "bad.bin"));
    EXPECT_EQ(PatternBytes(kSteadySize, 32), ReadFileBytes(m_strDownloads + "steady.bin"));
}

}  // namespace
