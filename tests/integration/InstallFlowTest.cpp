// The whole road of one installation through the download flow core, the test
// playing the window: remote settings, probes, segmented download, merge,
// stamping, the install queue and the runners, against the demo CDN on
// loopback with the signed sample packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BuildSettings.h"
#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadPlan.h"
#include "download/FStream.h"
#include "download/HttpTransfer.h"
#include "install/MmioChainer.h"
#include "integration/DemoCdn.h"
#include "integration/FlowHarness.h"
#include "integration/PackageSigner.h"
#include "integration/TestRegistry.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/SharedMemory.h"
#include "support/FaultServer.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/UserFolders.h"

namespace {

using Harness = CFlowHarness;
using Posted = CFlowHarness::Posted;
using Sink = CRecordingFlowSink;

const std::string kBin = TARNWICK_BINARY_DIR;
const std::string kSetupName = "qorvex_setup_free.exe";
const std::string kNetName = "ndp452-setup.exe";
const std::string kSignedSetup = kBin + "/tools/sample-setup/" + kSetupName;
const std::string kSignedNet = kBin + "/tools/sample-netsetup/" + kNetName;
const std::wstring kNetKey = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";
constexpr uint32_t kMinRelease = 379893;
constexpr int kRunMs = 120000;

bool IsEnd(const Posted& p)
{
    return (p.nMessage == Sink::POSTED_STEP_RESULT &&
            (p.nParam == MSG_STEP_INSTALL_OK || p.nParam == MSG_STEP_INSTALL_FAIL)) ||
           p.nMessage == Sink::POSTED_STEP_ERROR;
}

// Index of the first posted message matching (message, param), or -1.
int IndexOf(const std::vector<Posted>& posted, int message, int param)
{
    for (size_t i = 0; i < posted.size(); ++i) {
        if (posted[i].nMessage == message && posted[i].nParam == param) return static_cast<int>(i);
    }
    return -1;
}

// Installation records (kind 2) whose text is the given installer file.
std::vector<Posted> InstallRecords(const std::vector<Posted>& posted, const std::string& file)
{
    std::vector<Posted> out;
    for (const auto& p : posted) {
        if (p.nMessage == Sink::POSTED_DOWNLOAD_INFO && p.info.kind == 2 && WideToUtf8(p.info.text) == file)
            out.push_back(p);
    }
    return out;
}

class InstallFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strSavedCa = GetCaBundle();
        ASSERT_FALSE(m_tmp.Path().empty());
        ASSERT_TRUE(PathExists(kSignedSetup)) << kSignedSetup;
        ASSERT_TRUE(PathExists(kSignedNet)) << kSignedNet;
        m_strRegistry = m_tmp.File("registry");
        ASSERT_TRUE(CreateDirectories(Utf8ToWide(m_strRegistry)));
        m_pRegistry = std::make_unique<CScopedTestRegistry>(m_strRegistry, kNetKey);
        if (!m_pRegistry->Unavailable().empty()) GTEST_SKIP() << m_pRegistry->Unavailable();
        m_pFolders = std::make_unique<CScopedUserFolders>(m_tmp.Path());
        if (!m_pFolders->Unavailable().empty()) GTEST_SKIP() << m_pFolders->Unavailable();
        m_strTemp = m_pFolders->Temp();
        // The sample packages run quickly, with a few progress steps to see.
        m_env.Set("TARNWICK_SAMPLE_SETUP_STEP_MS", "40");
        m_env.Set("TARNWICK_NETSETUP_STEP_MS", "20");

        Singleton<CFStream>::Release();
        Singleton<CInstallPublic>::Release();
        ResetDownloadTotals();
        CInstallPublic& context = Singleton<CInstallPublic>::Instance();
        context.LoadConfig(Utf8ToWide(kBin + "/src/"));
        ASSERT_EQ(L"/Reclaimix.exe", context.GetDefaultExeName()) << "skin Config.ini not found";
        m_strInstallDir = (std::filesystem::u8path(m_tmp.File("programs")) / "Vantrel Reclaimix").u8string();
        context.SetInstallDir(Utf8ToWide(m_strInstallDir));
        // The installer's own folder under the user's Downloads.
        m_strUserDownloads = m_pFolders->Downloads();
        m_strDownloads = m_strUserDownloads + "Vantrel Reclaimix Setup" + m_strUserDownloads.back();
        ASSERT_EQ(Utf8ToWide(m_strDownloads), context.GetSetupFilesFolder());

        ASSERT_TRUE(m_cdn.Start(m_tmp.File("cdn"), CdnFiles(), CdnRate()));
        SetCaBundle(m_cdn.CaFile());
    }

    void TearDown() override
    {
        m_cdn.Stop();
        SetCaBundle(m_strSavedCa);
        Singleton<CFStream>::Release();
        Singleton<CInstallPublic>::Release();
        platform::RemoveRunFolder();
        m_env.Restore();
        m_pFolders.reset();
        m_pRegistry.reset();
    }

    virtual std::vector<std::string> CdnFiles() { return {kSignedSetup, kSignedNet}; }
    virtual std::string CdnRate() { return "0"; }

    void SetFrameworkRelease(uint32_t release)
    {
        using namespace platform;
        ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, kNetKey, KEY_ALL_ACCESS));
        ASSERT_TRUE(
            CRegistryStore::SetDword(E_HIVE::LocalMachine, kNetKey, L"Release", release, KEY_ALL_ACCESS));
    }

    uint32_t FrameworkRelease()
    {
        uint32_t release = 0;
        platform::CRegistryStore::QueryDword(platform::E_HIVE::LocalMachine, kNetKey, L"Release", release,
                                             platform::KEY_READ);
        return release;
    }

    // A copy of a served file in the Downloads folder, as an earlier run left it.
    void PlaceInDownloads(const std::string& name)
    {
        ASSERT_TRUE(CreateDirectories(Utf8ToWide(m_strDownloads)));
        const std::string target = m_strDownloads + name;
        ASSERT_TRUE(WriteFileBytes(target, ReadFileBytes(m_cdn.DocFile(name))));
        ASSERT_TRUE(SetFileWriteTime(Utf8ToWide(target), FileMtime(m_cdn.DocFile(name))));
    }

    // The product's executable as an earlier installation left it.
    void PlaceEarlierProduct()
    {
        ASSERT_TRUE(CreateDirectories(Utf8ToWide(m_strInstallDir)));
        ASSERT_TRUE(WriteFileBytes(m_strInstallDir + "/Reclaimix.exe", "earlier"));
    }

    // Runs the flow from the settings fetch to its last message, the test
    // thread playing the window.
    Posted RunToEnd(Harness& h)
    {
        h.Fetch();
        return h.RunWindowUntil(IsEnd, kRunMs);
    }

    // The checks every successful run shares.
    void ExpectInstalled(Harness& h)
    {
        CInstallPublic& context = Singleton<CInstallPublic>::Instance();
        EXPECT_EQ(CMsgManager::STATE_DONE, h.Hub().GetState());
        EXPECT_TRUE(PathExists(m_strInstallDir + "/Reclaimix.exe"));
        // The progress files live in the run's private folder and are gone after the run.
        const std::string run = WideToUtf8(platform::GetRunFolder());
        EXPECT_FALSE(run.empty());
        EXPECT_FALSE(PathExists(run + "progress.txt"));
        EXPECT_FALSE(PathExists(run + "progress.txt1"));
        EXPECT_FALSE(PathExists(m_strTemp + "/progress.txt"));
        EXPECT_EQ(Utf8ToWide(m_cdn.BaseUrl() + "/offline.html"), context.GetOfflineUrl());
        for (const auto& name : {kSetupName, kNetName}) {
            SCOPED_TRACE(name);
            const std::string served = m_cdn.DocFile(name);
            const std::string local = m_strDownloads + name;
            EXPECT_EQ(FileMtime(served), context.GetFileTime(Utf8ToWide(name)));
            EXPECT_EQ(FileMtime(served), FileMtime(local));
            EXPECT_EQ(Sha256OfFile(served), Sha256OfFile(local));
            EXPECT_FALSE(PathExists(local + "_0"));
        }
        EXPECT_TRUE(h.Flow().SettingsAccepted());
        const auto actions = h.Actions();
        ASSERT_FALSE(actions.empty());
        EXPECT_EQ(E_STEP_ACTION::ShowFinishedPage, actions.back());
    }

    // The settings result the last recorded fetch handed to the flow: both
    // links, each with its served size.
    void ExpectProbedSettings(Harness& h)
    {
        const auto settings = h.LastSettings();
        ASSERT_EQ(2u, settings.size());
        EXPECT_EQ(FileSize(m_cdn.DocFile(kNetName)), settings.at(m_cdn.BaseUrl() + "/download/" + kNetName));
        EXPECT_EQ(FileSize(m_cdn.DocFile(kSetupName)),
                  settings.at(m_cdn.BaseUrl() + "/download/" + kSetupName));
    }

    CTempDir m_tmp{"tarnwick-flow"};
    std::unique_ptr<CScopedTestRegistry> m_pRegistry;
    std::unique_ptr<CScopedUserFolders> m_pFolders;
    CScopedEnvList m_env;
    CDemoCdn m_cdn;
    std::string m_strTemp, m_strRegistry, m_strInstallDir, m_strDownloads, m_strUserDownloads,
        m_strSavedCa;
};

struct _tagFlowCase {
    const char* szName;
    bool bFrameworkInstalled;  // "Release" present: the framework runner skips
    bool bFrameworkPresent;    // ndp452-setup.exe already complete in Downloads
};

// Readable parameter texts keep the registered test names stable.
void PrintTo(const _tagFlowCase& c, std::ostream* os) { *os << c.szName; }

class FullFlowTest : public InstallFlowTest, public ::testing::WithParamInterface<_tagFlowCase> {};

// Settings to MSG_STEP_INSTALL_OK, then the same run again downloads nothing.
TEST_P(FullFlowTest, InstallsThenSecondRunReusesBothFiles)
{
    const _tagFlowCase& c = GetParam();
    if (c.bFrameworkInstalled) SetFrameworkRelease(461808);
    if (c.bFrameworkPresent) PlaceInDownloads(kNetName);
    const std::string setupTarget = m_strDownloads + kSetupName;
    const std::string netTarget = m_strDownloads + kNetName;

    {
        Harness h(m_cdn.SettingsUrl());
        const Posted end = RunToEnd(h);
        ASSERT_EQ(Sink::POSTED_STEP_RESULT, end.nMessage);
        ASSERT_EQ(MSG_STEP_INSTALL_OK, end.nParam);
        ExpectInstalled(h);
        ExpectProbedSettings(h);
        EXPECT_EQ(1, h.SettingsCalls());

        const auto posted = h.Sink().Posted();
        const int begun = IndexOf(posted, Sink::POSTED_TRANSFER_BEGUN, 0);
        const int merge = IndexOf(posted, Sink::POSTED_STEP_RESULT, MSG_STEP_MERGE);
        const int ready = IndexOf(posted, Sink::POSTED_STEP_RESULT, MSG_STEP_DOWNLOAD);
        const int done = IndexOf(posted, Sink::POSTED_STEP_RESULT, MSG_STEP_INSTALL_OK);
        EXPECT_GE(begun, 0);
        ASSERT_GE(merge, 0);
        EXPECT_LT(merge, ready);
        EXPECT_LT(ready, done);
        EXPECT_EQ(1u, h.Sink().CountPosted(Sink::POSTED_TRANSFER_BEGUN));
        EXPECT_EQ(1u, h.Sink().CountPosted(Sink::POSTED_STEP_RESULT, MSG_STEP_MERGE));
        EXPECT_EQ(0u, h.Sink().CountPosted(Sink::POSTED_STEP_ERROR));
        // The window waited during the merge, stopped the segments and reset
        // its row once the files were ready, then showed the finished page.
        EXPECT_EQ(
            (std::vector<E_STEP_ACTION>{E_STEP_ACTION::ShowPleaseWait, E_STEP_ACTION::StopSegmentsAndResetRow,
                                        E_STEP_ACTION::ShowFinishedPage}),
            h.Actions());
        for (const auto& segment : h.Flow().GetSegments())
            EXPECT_EQ(CDownloadFile::STATE_FINISHED, segment->GetState());
        // The final download record, then the installer's own progress.
        EXPECT_TRUE(std::any_of(posted.begin(), posted.end(), [](const Posted& p) {
            return p.nMessage == Sink::POSTED_DOWNLOAD_INFO && p.info.kind == 1 && p.info.percent == 100.0 &&
                   p.info.speed == "0.00B/s" && p.info.remaining == "00:00:00";
        }));
        const auto setupRecords = InstallRecords(posted, setupTarget);
        ASSERT_FALSE(setupRecords.empty());
        EXPECT_GT(setupRecords.back().info.percent, 0.0);
        const auto netRecords = InstallRecords(posted, netTarget);
        if (c.bFrameworkInstalled) {
            EXPECT_TRUE(netRecords.empty());
            EXPECT_EQ(461808u, FrameworkRelease());
        } else {
            ASSERT_FALSE(netRecords.empty());
            EXPECT_EQ(100.0, netRecords.back().info.percent);
            EXPECT_GE(FrameworkRelease(), kMinRelease);
            // The file found complete runs before the merged one.
            const auto first =
                std::find_if(posted.begin(), posted.end(), [](const Posted& p) { return p.info.kind == 2; });
            ASSERT_NE(posted.end(), first);
            EXPECT_EQ(netTarget, WideToUtf8(first->info.text));
        }
        const size_t netGets = m_cdn.CountRequests("GET /download/" + kNetName);
        EXPECT_EQ(c.bFrameworkPresent ? 0u : 1u, netGets);
        EXPECT_EQ(1u, m_cdn.CountRequests("GET /download/" + kSetupName));
    }

    // Second run, same process, fresh hub and flow: both files are complete.
    Singleton<CFStream>::Release();
    ResetDownloadTotals();
    const size_t settingsBefore = m_cdn.CountRequests("GET /app_config/");
    const size_t getsBefore = m_cdn.CountRequests("GET /download/");
    const size_t headsBefore = m_cdn.CountRequests("HEAD /download/");
    Harness again(m_cdn.SettingsUrl());
    const Posted end = RunToEnd(again);
    ASSERT_EQ(Sink::POSTED_STEP_RESULT, end.nMessage);
    EXPECT_EQ(MSG_STEP_INSTALL_OK, end.nParam);
    ExpectInstalled(again);
    ExpectProbedSettings(again);
    EXPECT_EQ(settingsBefore + 1, m_cdn.CountRequests("GET /app_config/"));
    EXPECT_EQ(1u, again.Sink().CountPosted(Sink::POSTED_TRANSFER_BEGUN, 1));
    EXPECT_TRUE(again.Flow().GetSegments().empty());
    EXPECT_TRUE(again.Hub().GetSegments().empty());
    EXPECT_EQ(0u, again.Sink().CountPosted(Sink::POSTED_STEP_RESULT, MSG_STEP_MERGE));
    EXPECT_EQ(0u, again.Sink().CountPosted(Sink::POSTED_STEP_RESULT, MSG_STEP_DOWNLOAD));
    EXPECT_EQ(std::vector<E_STEP_ACTION>{E_STEP_ACTION::ShowFinishedPage}, again.Actions());
    EXPECT_EQ(getsBefore, m_cdn.CountRequests("GET /download/"));
    EXPECT_EQ(headsBefore + 2, m_cdn.CountRequests("HEAD /download/"));
    // No download records: the ticker reports only while downloading.
    for (const auto& p : again.Sink().Posted()) EXPECT_NE(1, p.info.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullFlowTest,
    ::testing::Values(_tagFlowCase{"FrameworkInstalled_BothDownloaded", true, false},
                      _tagFlowCase{"FrameworkMissing_FrameworkFileInDownloads", false, true}),
    [](const ::testing::TestParamInfo<_tagFlowCase>& info) { return info.param.szName; });

// A package changed on the CDN fails its signature: never started, deleted
// from Downloads, and the installation ends as failed even though an
// earlier installation left the product's executable in place.
TEST_F(InstallFlowTest, TamperedPackageFailsWithoutRunning)
{
    SetFrameworkRelease(kMinRelease);
    PlaceEarlierProduct();
    std::string bytes = ReadFileBytes(m_cdn.DocFile(kSetupName));
    ASSERT_GT(bytes.size(), 1000u);
    bytes[bytes.size() / 2] ^= 0x20;
    ASSERT_TRUE(WriteFileBytes(m_cdn.DocFile(kSetupName), bytes));

    // The user keeps a file of the package's name in Downloads.
    const std::string own = m_strUserDownloads + kSetupName;
    ASSERT_TRUE(WriteFileBytes(own, "the user's own file"));

    Harness h(m_cdn.SettingsUrl());
    const Posted end = RunToEnd(h);
    ASSERT_EQ(Sink::POSTED_STEP_RESULT, end.nMessage);
    EXPECT_EQ(MSG_STEP_INSTALL_FAIL, end.nParam);
    EXPECT_EQ(CMsgManager::STATE_DONE, h.Hub().GetState());
    ASSERT_FALSE(h.Actions().empty());
    EXPECT_EQ(E_STEP_ACTION::ShowErrorPage, h.Actions().back());
    EXPECT_EQ(ReadFileBytes(own), "the user's own file");

    // Refused and deleted: the next attempt must download it afresh instead
    // of taking this copy (it has the server's size and time) again.
    const std::string local = m_strDownloads + kSetupName;
    EXPECT_FALSE(PathExists(local));
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Innosetuplog.txt"));
    EXPECT_TRUE(InstallRecords(h.Sink().Posted(), local).empty());
}

// The framework setup cannot be started (every name its channel may take is
// held by someone else): the product may install, but the installation is
// not complete and the window shows the failure.
TEST_F(InstallFlowTest, FrameworkSetupThatCannotStartFailsTheInstallation)
{
    const uint32_t last = platform::NextObjectSerial();
    std::vector<std::unique_ptr<platform::CSharedMemory>> taken;
    for (int i = 1; i <= ChainerSample::MmioChainer::kMaxNameAttempts; ++i) {
        taken.push_back(std::make_unique<platform::CSharedMemory>());
        ASSERT_TRUE(taken.back()->Create(platform::UniqueObjectName(L"TheSectionName", last + i), 64));
    }
    Harness h(m_cdn.SettingsUrl());
    const Posted end = RunToEnd(h);
    ASSERT_EQ(Sink::POSTED_STEP_RESULT, end.nMessage);
    EXPECT_EQ(MSG_STEP_INSTALL_FAIL, end.nParam);
    ASSERT_FALSE(h.Actions().empty());
    EXPECT_EQ(E_STEP_ACTION::ShowErrorPage, h.Actions().back());
}

// A download whose merge fails (here the target name is taken by a folder) is
// neither stamped nor installed, no runner runs at all, and the window gets
// the step result for the merged files and then the failure.
TEST_F(InstallFlowTest, FailedMergeInstallsNothing)
{
    PlaceEarlierProduct();
    const std::string blocker = m_strDownloads + kSetupName;
    ASSERT_TRUE(CreateDirectories(Utf8ToWide(blocker)));
    ASSERT_TRUE(WriteFileBytes(blocker + "/keep", "x"));

    Harness h(m_cdn.SettingsUrl());
    const Posted end = RunToEnd(h);
    ASSERT_EQ(Sink::POSTED_STEP_RESULT, end.nMessage);
    EXPECT_EQ(MSG_STEP_INSTALL_FAIL, end.nParam);
    const auto posted = h.Sink().Posted();
    EXPECT_LT(IndexOf(posted, Sink::POSTED_STEP_RESULT, MSG_STEP_MERGE),
              IndexOf(posted, Sink::POSTED_STEP_RESULT, MSG_STEP_DOWNLOAD));
    EXPECT_EQ(
        (std::vector<E_STEP_ACTION>{E_STEP_ACTION::ShowPleaseWait, E_STEP_ACTION::StopSegmentsAndResetRow,
                                    E_STEP_ACTION::ShowErrorPage}),
        h.Actions());
    // The framework file merged well and is stamped for a later run, but its
    // runner (which would record "Release") did not run either.
    const std::string net = m_strDownloads + kNetName;
    EXPECT_EQ(FileMtime(m_cdn.DocFile(kNetName)), FileMtime(net));
    EXPECT_EQ(0u, FrameworkRelease());
    for (const auto& p : posted) EXPECT_NE(2, p.info.kind);
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Innosetuplog.txt"));
}

struct _tagBadSettings {
    const char* szName;
    // Settings text; "@" stands for the CDN's base URL.
    const char* szText;
    size_t nLinks;  // links the callback receives
};

void PrintTo(const _tagBadSettings& c, std::ostream* os) { *os << c.szName; }

class BadSettingsTest : public InstallFlowTest, public ::testing::WithParamInterface<_tagBadSettings> {};

// A settings text that lists nothing usable plans nothing; a second fetch
// after the CDN is mended succeeds in the same process.
TEST_P(BadSettingsTest, NothingPlannedThenRetrySucceeds)
{
    const _tagBadSettings& c = GetParam();
    SetFrameworkRelease(kMinRelease);
    const std::string good = ReadFileBytes(m_cdn.SettingsFile());
    std::string text = c.szText;
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, m_cdn.BaseUrl());
    ASSERT_TRUE(WriteFileBytes(m_cdn.SettingsFile(), text));

    Harness h(m_cdn.SettingsUrl());
    h.Fetch();
    const Posted failure = h.RunWindowUntil(IsEnd, kRunMs);
    ASSERT_EQ(Sink::POSTED_STEP_ERROR, failure.nMessage);
    EXPECT_EQ(0, failure.nParam);
    EXPECT_EQ(1, h.OfflinePages());
    EXPECT_EQ(3, Singleton<CInstallPublic>::Instance().GetDownloadPage());
    EXPECT_EQ(1, h.SettingsCalls());
    const auto links = h.LastSettings();
    EXPECT_EQ(c.nLinks, links.size());
    if (!links.empty()) {
        EXPECT_TRUE(std::any_of(links.begin(), links.end(), [](const auto& l) { return l.second == 0; }));
    }
    EXPECT_FALSE(h.Flow().SettingsAccepted());
    EXPECT_TRUE(Singleton<CInstallPublic>::Instance().GetOfflineUrl().empty());
    EXPECT_TRUE(h.Flow().GetSegments().empty());
    EXPECT_TRUE(h.Hub().GetSegments().empty());
    EXPECT_TRUE(h.Hub().GetQueuedFiles().empty());
    EXPECT_EQ(CMsgManager::STATE_IDLE, h.Hub().GetState());
    EXPECT_EQ(0, GetFileCount());
    EXPECT_EQ(0u, h.Sink().CountPosted(Sink::POSTED_TRANSFER_BEGUN));
    EXPECT_EQ(0u, m_cdn.CountRequests("GET /download/"));

    ASSERT_TRUE(WriteFileBytes(m_cdn.SettingsFile(), good));
    h.Retry();  // no settings accepted: fetched again
    const Posted end = h.RunWindowUntil(
        [](const Posted& p) {
            return p.nMessage == Sink::POSTED_STEP_RESULT && p.nParam >= MSG_STEP_INSTALL_OK &&
                   p.nParam <= MSG_STEP_INSTALL_FAIL;
        },
        kRunMs);
    EXPECT_EQ(MSG_STEP_INSTALL_OK, end.nParam);
    EXPECT_EQ(2, h.SettingsCalls());
    ExpectInstalled(h);
    ExpectProbedSettings(h);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettingsTest,
    ::testing::Values(
        _tagBadSettings{"NoEqualsSign", "@/download/qorvex_setup_free.exe,@/download/ndp452-setup.exe", 0},
        _tagBadSettings{"EmptyList", "qorvex_setup_free=", 0},
        _tagBadSettings{"ProbeFailsAfterPlannedFiles",
                        "qorvex_setup_free=@/download/ndp452-setup.exe,@/download/qorvex_setup_free.exe,"
                        "@/download/zz_missing.exe",
                        3}),
    [](const ::testing::TestParamInfo<_tagBadSettings>& info) { return info.param.szName; });

// A segment that gives up reports code and step 1; the offline page stops
// everything and "Restartdownload" resumes to a byte-exact installation.
TEST_F(InstallFlowTest, SegmentGivesUpThenStartAllCompletes)
{
    SetFrameworkRelease(kMinRelease);
    const std::string served = m_cdn.DocFile(kSetupName);
    const std::string away = served + ".away";
    Harness h(m_cdn.SettingsUrl());
    // After the probes: the package disappears, so its segment gets 404s.
    h.SetBeforePlan([&] { ASSERT_EQ(0, std::rename(served.c_str(), away.c_str())); });
    h.Fetch();
    const Posted failure = h.RunWindowUntil(IsEnd, kRunMs);
    ASSERT_EQ(Sink::POSTED_STEP_ERROR, failure.nMessage);
    EXPECT_EQ(MSG_STEP_DOWNLOAD, failure.nParam);
    const auto codes = h.Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_NE(0, codes.front());
    EXPECT_TRUE(h.Flow().SettingsAccepted());
    EXPECT_EQ(CMsgManager::STATE_DOWNLOADING, h.Hub().GetState());
    EXPECT_FALSE(PathExists(m_strDownloads + kSetupName));
    // The offline page stopped every segment (a segment that gave up keeps
    // trying until then, and may report again before it stops).
    h.SettleWindow();
    EXPECT_GE(h.OfflinePages(), 1);
    EXPECT_FALSE(h.Flow().CanClose(1));
    EXPECT_TRUE(h.Flow().CanClose(Singleton<CInstallPublic>::Instance().GetDownloadPage()));
    for (const auto& segment : h.Flow().GetSegments())
        EXPECT_NE(CDownloadFile::STATE_RUNNING, segment->GetState());

    ASSERT_EQ(0, std::rename(away.c_str(), served.c_str()));
    const size_t settingsGets = m_cdn.CountRequests("GET /app_config/");
    h.Retry();
    const Posted end = h.RunWindowUntil(
        [](const Posted& p) {
            return p.nMessage == Sink::POSTED_STEP_RESULT && p.nParam == MSG_STEP_INSTALL_OK;
        },
        kRunMs);
    EXPECT_EQ(MSG_STEP_INSTALL_OK, end.nParam);
    EXPECT_EQ(settingsGets, m_cdn.CountRequests("GET /app_config/"));  // resumed without a new fetch
    EXPECT_EQ(1, h.SettingsCalls());
    ExpectInstalled(h);
    ExpectProbedSettings(h);
}

// A product package above the segment threshold is cut into one segment per
// processor, downloaded in parallel and merged byte-exact before it installs.
class BigPackageTest : public InstallFlowTest {
protected:
    std::vector<std::string> CdnFiles() override
    {
        // The unsigned sample setup with 101 MiB appended, signed again.
        const std::string big = m_tmp.File(kSetupName);
        std::string bytes = ReadFileBytes(SAMPLE_SETUP_UNSIGNED);
        bytes += PatternBytes(101u << 20, 7);
        if (!WriteFileBytes(big, bytes) || !SignWithDemoKey(big)) return {};
        return {big, kSignedNet};
    }
};

TEST_F(BigPackageTest, SegmentsMergeByteExactAndInstall)
{
    SetFrameworkRelease(kMinRelease);
    const uint32_t processors =
        static_cast<uint32_t>(Singleton<CInstallPublic>::Instance().GetProcessorCount());
    Harness h(m_cdn.SettingsUrl());
    const Posted end = RunToEnd(h);
    ASSERT_EQ(Sink::POSTED_STEP_RESULT, end.nMessage);
    EXPECT_EQ(MSG_STEP_INSTALL_OK, end.nParam);
    ExpectInstalled(h);
    ExpectProbedSettings(h);
    size_t setupSegments = 0;
    for (const auto& segment : h.Flow().GetSegments())
        setupSegments += WideToUtf8(segment->GetTargetPath()).find(kSetupName) != std::string::npos;
    EXPECT_EQ(processors > 1 ? processors + (FileSize(m_cdn.DocFile(kSetupName)) % processors != 0) : 1u,
              setupSegments);
    EXPECT_EQ(setupSegments, m_cdn.CountRequests("GET /download/" + kSetupName));
}

// Destroying the hub while the settings thread waits for a silent server
// ends within the request's time limit and calls back nobody.
TEST(InstallFlowShutdown, WhileSettingsThreadFetches)
{
    CFaultServer server;
    ASSERT_TRUE(server.Start());
    server.AddFile("/app_config/qorvex/qorvex_setup_free_x64.ini", "a=" + server.Url("/download/x.exe"));
    server.SetStandingFault("/app_config/qorvex/qorvex_setup_free_x64.ini", _tagFault::Stall(20000));
    Harness h(server.Url("/app_config/qorvex/qorvex_setup_free_x64.ini"));
    h.Fetch();
    for (int i = 0; i < 100 && server.CountRequests("/app_config/qorvex/qorvex_setup_free_x64.ini") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(1u, server.CountRequests("/app_config/qorvex/qorvex_setup_free_x64.ini"));
    const auto t0 = std::chrono::steady_clock::now();
    h.ShutDownHub();
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(0, h.SettingsCalls());
    EXPECT_TRUE(h.Sink().Posted().empty());
    EXPECT_FALSE(h.Flow().SettingsAccepted());
    EXPECT_TRUE(h.Flow().GetSegments().empty());
    server.Stop();
}

// Shutting down while segments download (closed by the window's close
// button, by a close the user confirmed, or the hub destroyed directly)
// stops every worker promptly, keeps the part files and installs nothing.
enum class E_SHUTDOWN { CloseButton, ConfirmedClose, HubDestroyed };

class SlowCdnTest : public InstallFlowTest, public ::testing::WithParamInterface<E_SHUTDOWN> {
protected:
    std::vector<std::string> CdnFiles() override
    {
        const std::string big = m_tmp.File("zz_big.bin");
        WritePatternFile(big, 8u << 20, 3);
        return {kSignedSetup, kSignedNet, big};
    }
    std::string CdnRate() override { return "256k"; }
};

TEST_P(SlowCdnTest, ShutdownWhileSegmentsDownload)
{
    Harness h(m_cdn.SettingsUrl());
    h.Fetch();
    std::shared_ptr<CDownloadFile> big;
    for (int i = 0; i < 500 && !big; ++i) {
        for (const auto& segment : h.Flow().GetSegments()) {
            if (WideToUtf8(segment->GetTargetPath()).find("zz_big.bin") != std::string::npos &&
                segment->GetReceived() > 0)
                big = segment;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(big);
    const auto t0 = std::chrono::steady_clock::now();
    switch (GetParam()) {
        case E_SHUTDOWN::CloseButton:
            h.Close();
            break;
        case E_SHUTDOWN::ConfirmedClose:
            h.Flow().AbandonTransfers();
            break;
        case E_SHUTDOWN::HubDestroyed:
            break;
    }
    h.ShutDownHub();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(0u, h.Sink().CountPosted(Sink::POSTED_STEP_RESULT, MSG_STEP_MERGE));
    EXPECT_EQ(0u, h.Sink().CountPosted(Sink::POSTED_STEP_RESULT, MSG_STEP_INSTALL_OK));
    EXPECT_FALSE(PathExists(m_strDownloads + "zz_big.bin"));
    EXPECT_FALSE(PathExists(m_strInstallDir + "/Reclaimix.exe"));
    EXPECT_GT(big->GetReceived(), 0u);
    if (GetParam() == E_SHUTDOWN::ConfirmedClose) {
        // The user abandoned the download: its parts go with it.
        for (const auto& segment : h.Flow().GetSegments())
            EXPECT_FALSE(PathExists(WideToUtf8(segment->GetPartPath())));
    } else {
        // What arrived stays for a later run to resume.
        EXPECT_EQ(static_cast<int64_t>(big->GetReceived()), FileSize(WideToUtf8(big->GetPartPath())));
    }
    for (const auto& segment : h.Flow().GetSegments())
        EXPECT_NE(CDownloadFile::STATE_RUNNING, segment->GetState());
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowCdnTest,
                         ::testing::Values(E_SHUTDOWN::CloseButton, E_SHUTDOWN::ConfirmedClose,
                                           E_SHUTDOWN::HubDestroyed),
                         [](const ::testing::TestParamInfo<E_SHUTDOWN>& info) {
                             switch (info.param) {
                                 case E_SHUTDOWN::CloseButton:
                                     return "ClosedByWindow";
                                 case E_SHUTDOWN::ConfirmedClose:
                                     return "ConfirmedCloseAbandons";
                                 case E_SHUTDOWN::HubDestroyed:
                                     break;
                             }
                             return "HubDestroyedDirectly";
                         });

}  // namespace
