// Framework prerequisite runner: the registry test, the skip switch, the
// refusal of unchecked packages, the rate-limited progress, whole chained
// runs of the signed sample framework setup, the channel's own names and the
// reaping of a setup that runs on after it finished.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "install/CInnosetupOLInteract.h"
#include "install/InstallTestSupport.h"
#include "install/OLInteractFactory.h"
#include "platform/Registry.h"
#include "platform/SharedMemory.h"
#include "support/ScopedEnv.h"

namespace {

using platform::CRegistryStore;
using platform::E_HIVE;

const wchar_t kKey[] = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";
constexpr uint32_t k32 = platform::KEY_ALL_ACCESS | platform::KEY_WOW64_32KEY;
constexpr uint32_t k64 = platform::KEY_ALL_ACCESS | platform::KEY_WOW64_64KEY;

TEST(CInnosetupOLInteract, RegistryTestReadsTheReleaseOfThe32BitView)
{
    struct {
        const char* name;
        std::function<void()> fill;
        uint32_t minimum;
        bool expected;
    } const cases[] = {
        {"no key", [] {}, 379893, false},
        {"key without values", [] { CRegistryStore::CreateKey(E_HIVE::LocalMachine, kKey, k32); }, 0, false},
        {"release equal",
         [] { CRegistryStore::SetDword(E_HIVE::LocalMachine, kKey, L"Release", 379893, k32); }, 379893, true},
        {"release one less",
         [] { CRegistryStore::SetDword(E_HIVE::LocalMachine, kKey, L"Release", 379892, k32); }, 379893,
         false},
        {"release as text",
         [] { CRegistryStore::SetString(E_HIVE::LocalMachine, kKey, L"Release", L"379893", k32); }, 0, false},
        {"install 1 without release counts as 0",
         [] { CRegistryStore::SetDword(E_HIVE::LocalMachine, kKey, L"Install", 1, k32); }, 0, true},
        {"install 1 without release is below 4.5.2",
         [] { CRegistryStore::SetDword(E_HIVE::LocalMachine, kKey, L"Install", 1, k32); }, 379893, false},
        {"install 0 without release",
         [] { CRegistryStore::SetDword(E_HIVE::LocalMachine, kKey, L"Install", 0, k32); }, 0, false},
        {"release only in the 64-bit view",
         [] {
             CRegistryStore::CreateKey(E_HIVE::LocalMachine, kKey, k64);
             CRegistryStore::SetDword(E_HIVE::LocalMachine, kKey, L"Release", 528040, k64);
         },
         379893, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installtest::FreshRegistry();
        if (std::string(c.name) != "no key" && std::string(c.name) != "release only in the 64-bit view") {
            ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::LocalMachine, kKey, k32));
        }
        c.fill();
        EXPECT_EQ(CCInnosetupOLInteract::IsNetFxReleaseAtLeast(c.minimum), c.expected);
    }
}

TEST(CInnosetupOLInteract, ChainedSetupArgumentsKeepTheFileWhole)
{
    const std::wstring file = L"/d/ndp \"452\" $(x); y.exe";
    EXPECT_EQ(CCInnosetupOLInteract::BuildArgv(file, L"TheSectionName_1000_42_7"),
              (std::vector<std::wstring>{file, L"/q", L"/verysilent", L"/norestart", L"/pipe",
                                         L"TheSectionName_1000_42_7"}));
}

class CInnosetupRun : public testing::Test {
protected:
    void SetUp() override
    {
        installtest::FreshRegistry();
        m_strFolder = installtest::NewFolder("netfx");
        m_strLog = m_strFolder + "/peer.log";
        m_env.Set("TARNWICK_NETSETUP_LOG", m_strLog);
        m_env.Set("TARNWICK_NETSETUP_STEP_MS", "20");
        m_env.Set("TARNWICK_NETSETUP_MODE", "normal");
        m_env.Set("TARNWICK_NETSETUP_ASK", "0");
        SetSkipSwitch("0");
    }
    void TearDown() override
    {
        SetSkipSwitch("0");
        m_env.Restore();
    }

    // The switch comes from Config.ini only.
    void SetSkipSwitch(const char* value)
    {
        const std::string exeFolder = installtest::NewFolder("exe");
        std::filesystem::create_directories(exeFolder + "/skin_anima");
        WriteFileBytes(exeFolder + "/skin_anima/Config.ini",
                       std::string("[Config]\r\ninstall_netframe=") + value + "\r\n");
        Singleton<CInstallPublic>::Instance().LoadConfig(Utf8ToWide(exeFolder + "/"));
    }

    std::unique_ptr<IOLInteract> MakeRunner(const std::string& package)
    {
        return Singleton<COLInteractFactory>::Instance().CreateRunner(
            L"CCInnosetupOLInteract", L"", Utf8ToWide(package),
            [this](const std::wstring&, const double& percent) { m_vecValues.push_back(percent); });
    }

    std::string SignedCopy()
    {
        const std::string package = m_strFolder + "/ndp452-setup.exe";
        installtest::CopyTestFile(installtest::SignedNetSetup(), package);
        return package;
    }

    bool RunBounded(IOLInteract& runner)
    {
        bool ran = false;
        installtest::RunWithin(
            std::chrono::seconds(60),
            [&] {
                ran = runner.Run();
                runner.WaitProgress();
            },
            "Run");
        return ran;
    }

    // The value of the last "<key>" line the setup logged since the log was
    // last cleared ("argv[5]=" is the section name it was given).
    std::string LoggedLine(const std::string& key)
    {
        const std::string log = ReadFileBytes(m_strLog);
        const size_t at = log.rfind(key);
        if (at == std::string::npos) return std::string();
        const size_t end = log.find('\n', at);
        return log.substr(at + key.size(), end - at - key.size());
    }
    std::string LoggedSection() { return LoggedLine("argv[5]="); }

    static bool HasRealProgress(const std::vector<double>& values)
    {
        return std::any_of(values.begin(), values.end(), [](double v) { return v > 0 && v < 100; });
    }
    // Progress as the setup made it: never falling, several steps between
    // the ends.
    static bool RisesInSteps(const std::vector<double>& values)
    {
        std::set<double> between;
        for (double v : values)
            if (v > 0 && v < 100) between.insert(v);
        return std::is_sorted(values.begin(), values.end()) && between.size() >= 2;
    }

    std::string m_strFolder, m_strLog;
    CScopedEnvList m_env;
    std::vector<double> m_vecValues;
};

TEST_F(CInnosetupRun, ChainedRunReportsProgressAnswersAndFinishes)
{
    INSTALLTEST_USE_SETUPS_REGISTRY();
    m_env.Set("TARNWICK_NETSETUP_ASK", "1");
    const std::string package = SignedCopy();
    auto runner = MakeRunner(package);
    ASSERT_NE(runner, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RunBounded(*runner));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(runner->GetRunOutcome(), E_RUN_STARTED);
    EXPECT_NE(diagnostics.find("recieved message: 17235969\n"), std::string::npos) << diagnostics;
    EXPECT_EQ(out, "");  // nothing on standard output

    ASSERT_FALSE(m_vecValues.empty());
    EXPECT_DOUBLE_EQ(m_vecValues.back(), 100.0);
    EXPECT_TRUE(
        std::all_of(m_vecValues.begin(), m_vecValues.end(), [](double v) { return v >= 0 && v <= 100; }));
    EXPECT_DOUBLE_EQ(runner->QueryProgress(), 100.0);

    const std::string log = ReadFileBytes(m_strLog);
    EXPECT_NE(log.find("argv[0]=" + package + "\n"), std::string::npos) << log;
    // A section name of this runner alone: base name, user, process, counter.
    const std::string prefix = "argv[5]=TheSectionName_" + std::to_string(installtest::OwnUserNumber()) + "_" +
                               std::to_string(installtest::OwnProcessNumber()) + "_";
    EXPECT_NE(log.find(prefix), std::string::npos) << log;
    // What ran is the checked copy, not the file named on its command line.
    EXPECT_TRUE(installtest::IsCheckedCopyImage(LoggedLine("image="), package)) << log;
    EXPECT_NE(log.find("answer=7\n"), std::string::npos) << log;
    EXPECT_NE(log.find("finished\n"), std::string::npos) << log;
    // The framework is now present, so a second runner skips it.
    EXPECT_TRUE(CCInnosetupOLInteract::IsNetFxReleaseAtLeast(CCInnosetupOLInteract::kMinimumRelease));
    runner.reset();
    auto second = MakeRunner(package);
    EXPECT_FALSE(second->Run());
    EXPECT_EQ(second->GetRunOutcome(), E_RUN_SKIPPED);
}

TEST_F(CInnosetupRun, DeadPeerEndsTheWait)
{
    INSTALLTEST_USE_SETUPS_REGISTRY();
    for (const char* mode : {"die-holding-mutex", "die-before-flags"}) {
        SCOPED_TRACE(mode);
        m_env.Set("TARNWICK_NETSETUP_MODE", mode);
        m_vecValues.clear();
        auto runner = MakeRunner(SignedCopy());
        EXPECT_TRUE(RunBounded(*runner));
        ASSERT_FALSE(m_vecValues.empty());
        EXPECT_DOUBLE_EQ(m_vecValues.back(), 100.0);
        EXPECT_FALSE(CCInnosetupOLInteract::IsNetFxReleaseAtLeast(0));
    }
}

TEST_F(CInnosetupRun, InstalledOrSwitchedOffIsSkippedWithoutReports)
{
    const std::string package = SignedCopy();
    struct {
        const char* name;
        std::function<void()> prepare;
    } const cases[] = {
        {"release present",
         [] {
             CRegistryStore::CreateKey(E_HIVE::LocalMachine, kKey, k32);
             CRegistryStore::SetDword(E_HIVE::LocalMachine, kKey, L"Release", 379893, k32);
         }},
        {"switched off in Config.ini", [this] { SetSkipSwitch("1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installtest::FreshRegistry();
        SetSkipSwitch("0");
        c.prepare();
        m_vecValues.clear();
        auto runner = MakeRunner(package);
        EXPECT_FALSE(runner->Run());
        EXPECT_EQ(runner->GetRunOutcome(), E_RUN_SKIPPED);
        EXPECT_FALSE(runner->WasRefused());
        EXPECT_TRUE(m_vecValues.empty());
        EXPECT_FALSE(installtest::Exists(m_strLog));
    }
}

TEST_F(CInnosetupRun, UnsignedSetupIsRefused)
{
    const std::string package = m_strFolder + "/ndp452-setup.exe";
    ASSERT_TRUE(installtest::CopyTestFile(installtest::UnsignedNetSetup(), package));
    auto runner = MakeRunner(package);
    EXPECT_FALSE(runner->Run());
    EXPECT_TRUE(runner->WasRefused());
    EXPECT_FALSE(installtest::Exists(m_strLog));
    EXPECT_EQ(installtest::LeftoverOfRefusedPackage(package), "");
}

TEST_F(CInnosetupRun, ProgressReportsAtMostEvery100ms)
{
    auto runner = MakeRunner("/d/ndp452-setup.exe");
    auto* netfx = dynamic_cast<CCInnosetupOLInteract*>(runner.get());
    ASSERT_NE(netfx, nullptr);
    netfx->OnChainerProgress(1);  // sets the shared time when it is the first call
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    m_vecValues.clear();
    netfx->OnChainerProgress(128);
    netfx->OnChainerProgress(200);  // within 100 ms: dropped
    ASSERT_EQ(m_vecValues.size(), 1u);
    EXPECT_NEAR(m_vecValues[0], 50.196, 0.001);
    EXPECT_NEAR(runner->QueryProgress(), 50.196, 0.001);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    netfx->OnChainerProgress(255);
    ASSERT_EQ(m_vecValues.size(), 2u);
    EXPECT_DOUBLE_EQ(m_vecValues[1], 100.0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(netfx->OnChainerMessage(ChainerSample::kMessageQuestion, nullptr, 0), 7u);
    EXPECT_EQ(netfx->OnChainerMessage(0x01070002, nullptr, 0), 0u);
    testing::internal::GetCapturedStdout();
}

// Two framework runners of one queue, created together and run one after the
// other as the hub does: each watches its own setup through its own channel.
TEST_F(CInnosetupRun, TwoRunnersInOneQueueEachSeeTheirOwnSetup)
{
    INSTALLTEST_USE_SETUPS_REGISTRY();
    // The setup records a release below the minimum, so the second runner
    // does not skip.
    m_env.Set("TARNWICK_NETSETUP_RELEASE", "1");
    m_env.Set("TARNWICK_NETSETUP_STEP_MS", "60");
    const std::string package = SignedCopy();
    std::vector<std::unique_ptr<IOLInteract>> queue;
    queue.push_back(MakeRunner(package));
    queue.push_back(MakeRunner(package));
    std::vector<std::string> sections, events;
    for (auto& runner : queue) {
        SCOPED_TRACE(sections.size());
        installtest::Remove(m_strLog);
        m_vecValues.clear();
        EXPECT_TRUE(RunBounded(*runner));
        EXPECT_EQ(runner->GetRunOutcome(), E_RUN_STARTED);
        EXPECT_TRUE(RisesInSteps(m_vecValues)) << testing::PrintToString(m_vecValues);
        ASSERT_FALSE(m_vecValues.empty());
        EXPECT_DOUBLE_EQ(m_vecValues.back(), 100.0);
        const std::string log = ReadFileBytes(m_strLog);
        EXPECT_NE(log.find("finished\n"), std::string::npos) << log;
        sections.push_back(LoggedSection());
        // The event the setup found named in the section it was given.
        events.push_back(LoggedLine("event="));
        EXPECT_EQ(events.back().rfind("TheEventName_", 0), 0u) << log;
        // Released as soon as it has run, before the next one starts.
        runner.reset();
    }
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_NE(sections[0], sections[1]);
    EXPECT_NE(events[0], events[1]);
}

// Objects someone else made under the names the runner would take next: the
// runner leaves each of them alone, picks the next name and works.
TEST_F(CInnosetupRun, ForeignObjectsUnderTheNextNamesAreLeftAlone)
{
    INSTALLTEST_USE_SETUPS_REGISTRY();
    m_env.Set("TARNWICK_NETSETUP_STEP_MS", "40");
    const uint32_t last = platform::NextObjectSerial();
    auto section = [](uint32_t n) { return platform::UniqueObjectName(L"TheSectionName", n); };
    auto event = [](uint32_t n) { return platform::UniqueObjectName(L"TheEventName", n); };
    // One collision per kind of object: section, event, answer event, mutex.
    platform::CSharedMemory foreignSection;
    ASSERT_TRUE(foreignSection.Create(section(last + 1), 4096));
    std::memset(foreignSection.GetView(), 0x5A, foreignSection.GetSize());
    platform::CNamedEvent foreignEvent, foreignAnswer;
    ASSERT_TRUE(foreignEvent.Create(event(last + 2)));
    ASSERT_TRUE(foreignEvent.Set());
    ASSERT_TRUE(foreignAnswer.Create(event(last + 3) + L"_send"));
    platform::CSharedMutex foreignMutex;
    ASSERT_TRUE(foreignMutex.Create(event(last + 4) + L"_mutex"));

    auto runner = MakeRunner(SignedCopy());
    EXPECT_TRUE(RunBounded(*runner));
    EXPECT_EQ(runner->GetRunOutcome(), E_RUN_STARTED);
    EXPECT_TRUE(HasRealProgress(m_vecValues)) << testing::PrintToString(m_vecValues);
    EXPECT_EQ(LoggedSection(), WideToUtf8(section(last + 5)));
    runner.reset();

    // The runner's own objects are gone, the foreign ones are there as they were.
    platform::CSharedMemory probe;
    EXPECT_FALSE(probe.Open(section(last + 5)));
    platform::CNamedEvent probeEvent;
    EXPECT_FALSE(probeEvent.Open(event(last + 5)));
    platform::CSharedMemory reopened;
    ASSERT_TRUE(reopened.Open(section(last + 1)));
    ASSERT_EQ(reopened.GetSize(), 4096u);
    EXPECT_TRUE(
        std::all_of(reopened.GetView(), reopened.GetView() + 4096, [](uint8_t b) { return b == 0x5A; }));
    platform::CNamedEvent eventAgain, answerAgain;
    ASSERT_TRUE(eventAgain.Open(event(last + 2)));
    EXPECT_EQ(eventAgain.Wait(0), platform::CNamedEvent::WAIT_SIGNALED);  // still set once, by its owner
    EXPECT_TRUE(answerAgain.Open(event(last + 3) + L"_send"));
    platform::CSharedMutex mutexAgain;
    EXPECT_TRUE(mutexAgain.Open(event(last + 4) + L"_mutex"));
}

// When every name the runner may try is taken, the setup is not started at
// all rather than run unwatched.
TEST_F(CInnosetupRun, NoChannelMeansTheSetupIsNotStarted)
{
    INSTALLTEST_USE_SETUPS_REGISTRY();
    const uint32_t last = platform::NextObjectSerial();
    std::vector<std::unique_ptr<platform::CSharedMemory>> taken;
    for (int i = 1; i <= ChainerSample::MmioChainer::kMaxNameAttempts; ++i) {
        taken.push_back(std::make_unique<platform::CSharedMemory>());
        ASSERT_TRUE(taken.back()->Create(platform::UniqueObjectName(L"TheSectionName", last + i), 64));
    }
    const std::string package = SignedCopy();
    auto runner = MakeRunner(package);
    EXPECT_FALSE(RunBounded(*runner));
    EXPECT_EQ(runner->GetRunOutcome(), E_RUN_START_FAILED);
    EXPECT_FALSE(runner->WasRefused());
    EXPECT_TRUE(m_vecValues.empty());
    EXPECT_FALSE(installtest::Exists(m_strLog));
    // Once a name is free again the next runner works.
    taken.clear();
    auto next = MakeRunner(package);
    EXPECT_TRUE(RunBounded(*next));
    EXPECT_EQ(next->GetRunOutcome(), E_RUN_STARTED);
}

// A setup that reports both phases finished and goes on running: the runner
// returns at once, and the setup is reaped when it ends, while this process
// lives on.
TEST_F(CInnosetupRun, SetupThatLingersAfterFinishingIsReaped)
{
    INSTALLTEST_USE_SETUPS_REGISTRY();
    m_env.Set("TARNWICK_NETSETUP_MODE", "linger");
    m_env.Set("TARNWICK_NETSETUP_LINGER_MS", "1500");
    auto runner = MakeRunner(SignedCopy());
    EXPECT_TRUE(RunBounded(*runner));
    runner.reset();
    const std::string log = ReadFileBytes(m_strLog);
    const size_t at = log.find("pid=");
    ASSERT_NE(at, std::string::npos) << log;
    const pid_t pid = static_cast<pid_t>(std::stol(log.substr(at + 4)));
    ASSERT_GT(pid, 0);
    // Still running when the runner was done with it.
    const char state = installtest::ProcessState(pid);
    EXPECT_NE(state, 0);
    EXPECT_NE(state, 'Z');
    // Gone once it has ended: reaped, not left a zombie (Windows: no handle
    // to it left open).
    EXPECT_TRUE(installtest::WaitUntilGone(pid, std::chrono::seconds(15)))
        << "state " << installtest::ProcessState(pid);
    EXPECT_NE(ReadFileBytes(m_strLog).find("lingering 1500 ms\n"), std::string::npos)
        << ReadFileBytes(m_strLog);
}

}  // namespace
