// Chainer channel: the record layout as a peer sees it, names that are never
// taken over, the readers and their fallbacks, answers, and the wait loop
// against real peer processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/TextHelpers.h"
#include "install/InstallTestSupport.h"
#include "install/MmioChainer.h"
#include "platform/SharedMemory.h"
#include "support/ScopedEnv.h"

namespace {

using namespace ChainerSample;

// Fixed names shared by every test here; each chainer is destroyed at the end of its test, which
// frees the names for the next test, since Create refuses names that already exist.
const wchar_t kSection[] = L"TestChainerSection";
const wchar_t kEvent[] = L"TestChainerEvent";

// The setup's view of the section, for writing what a setup would write.
class CPeerView {
public:
    // Opens the existing section by name, so a CPeerView must be made after the chainer that
    // created it; when the section is missing, IsOpen is false.
    CPeerView() { m_bOpen = m_memory.Open(kSection); }
    bool IsOpen() const { return m_bOpen; }
    // memcpy reads and writes at any offset without alignment or aliasing concerns; offsets are
    // not bounds-checked, so only the layout constants should be passed.
    template <typename T>
    void Put(size_t offset, T value)
    {
        std::memcpy(m_memory.GetView() + offset, &value, sizeof(T));
    }
    template <typename T>
    T Get(size_t offset) const
    {
        T value;
        std::memcpy(&value, m_memory.GetView() + offset, sizeof(T));
        return value;
    }

private:
    platform::CSharedMemory m_memory;
    bool m_bOpen = false;
};

// Records every callback; 12345 is a sentinel that no tested result equals, so an
// OnChainerFinished that never ran is noticed, and m_nAnswer is what each message gets back.
class CRecordingObserver : public IProgressObserver {
public:
    void OnChainerProgress(unsigned char progress) override { m_vecProgress.push_back(progress); }
    void OnChainerFinished(HRESULT result) override
    {
        ++m_nFinishedCalls;
        m_hrFinished = result;
    }
    uint32_t OnChainerMessage(uint32_t code, const uint8_t* data, uint32_t length) override
    {
        m_vecCodes.push_back(code);
        // A null payload is stored as an empty string, so m_vecData stays index-aligned with
        // m_vecCodes.
        m_vecData.emplace_back(data != nullptr ? std::string(reinterpret_cast<const char*>(data), length)
                                               : "");
        return m_nAnswer;
    }

    std::vector<unsigned char> m_vecProgress;
    std::vector<uint32_t> m_vecCodes;
    std::vector<std::string> m_vecData;
    HRESULT m_hrFinished = 12345;
    int m_nFinishedCalls = 0;
    uint32_t m_nAnswer = kAnswerNo;
};

TEST(MmioChainer, CreatesRecordAndObjectsForThePeer)
{
    MmioChainer chainer(kSection, kEvent);
    CPeerView peer;
    ASSERT_TRUE(peer.IsOpen());
    std::wstring name;
    // The name is read one UTF-16 unit at a time until a zero or kTextChars units, and each unit
    // is widened into the wstring.
    for (size_t i = 0; i < kTextChars; ++i) {
        const uint16_t c = peer.Get<uint16_t>(kOffEventName + 2 * i);
        if (c == 0) break;
        name.push_back(c);
    }
    EXPECT_EQ(name, kEvent);
    EXPECT_EQ(peer.Get<uint8_t>(kOffVersion), 1);
    EXPECT_EQ(peer.Get<HRESULT>(kOffDownloadResult), E_PENDING);
    EXPECT_EQ(peer.Get<HRESULT>(kOffInstallResult), E_PENDING);
    EXPECT_EQ(peer.Get<uint32_t>(0), 0u);  // flags and abort requests
    EXPECT_EQ(peer.Get<uint32_t>(kOffMessageCode), 0u);
    EXPECT_FALSE(chainer.IsSetupDone());

    // Besides the section, the chainer must create three objects named from the event name: the
    // event itself, the answer event with "_send" and the mutex with "_mutex".
    platform::CNamedEvent setupEvent, answerEvent;
    platform::CSharedMutex mutex;
    EXPECT_TRUE(setupEvent.Open(kEvent));
    EXPECT_TRUE(answerEvent.Open(std::wstring(kEvent) + L"_send"));
    EXPECT_TRUE(mutex.Open(std::wstring(kEvent) + L"_mutex"));
}

TEST(MmioChainer, ReadersCombineTheRecord)
{
    MmioChainer chainer(kSection, kEvent);
    CPeerView peer;
    ASSERT_TRUE(peer.IsOpen());
    struct {
        uint8_t download, install, expected;
    } const progress[] = {{0, 0, 0}, {255, 0, 127}, {255, 255, 255}, {100, 51, 75}};
    for (const auto& c : progress) {
        peer.Put<uint8_t>(kOffDownloadProgress, c.download);
        peer.Put<uint8_t>(kOffInstallProgress, c.install);
        EXPECT_EQ(chainer.ReadProgress(), c.expected);
    }
    struct {
        HRESULT install, download, expected;
    } const results[] = {
        {0, E_PENDING, E_PENDING}, {E_PENDING, 0, E_PENDING}, {0, 0, 0}, {E_FAIL, 0, E_FAIL}};
    for (const auto& c : results) {
        peer.Put<HRESULT>(kOffInstallResult, c.install);
        peer.Put<HRESULT>(kOffDownloadResult, c.download);
        EXPECT_EQ(chainer.ReadResult(), c.expected);
    }
    struct {
        uint8_t download, install;
        bool done;
    } const flags[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 2, true}};
    for (const auto& c : flags) {
        peer.Put<uint8_t>(kOffDownloadFinished, c.download);
        peer.Put<uint8_t>(kOffInstallFinished, c.install);
        EXPECT_EQ(chainer.IsSetupDone(), c.done);
    }
    peer.Put<HRESULT>(kOffInternalError, 0x1234);
    EXPECT_EQ(chainer.ReadInternalError(), 0x1234);
}

TEST(MmioChainer, MessagesAndAnswers)
{
    MmioChainer chainer(kSection, kEvent);
    CPeerView peer;
    ASSERT_TRUE(peer.IsOpen());
    uint32_t code = 99, length = 99;
    std::unique_ptr<uint8_t[]> data;
    // Before the peer writes a message, code and length are zeroed and no buffer is handed out.
    chainer.ReadMessage(code, data, length);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    peer.Put<uint32_t>(kOffMessageCode, kMessageQuestion);
    peer.Put<uint32_t>(kOffMessageLength, 5);
    for (int i = 0; i < 5; ++i) peer.Put<uint8_t>(kOffMessageData + i, static_cast<uint8_t>('a' + i));
    chainer.ReadMessage(code, data, length);
    EXPECT_EQ(code, kMessageQuestion);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), length), "abcde");

    // Data announced past the end of the region is not copied.
    peer.Put<uint32_t>(kOffMessageLength, 0x10000);
    chainer.ReadMessage(code, data, length);
    EXPECT_EQ(code, kMessageQuestion);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    platform::CNamedEvent answerEvent;
    ASSERT_TRUE(answerEvent.Open(std::wstring(kEvent) + L"_send"));
    // The answer event must be unset before SendResponse, so the later signaled wait can only come
    // from SendResponse.
    EXPECT_EQ(answerEvent.Wait(0), platform::CNamedEvent::WAIT_TIMEOUT);
    chainer.SendResponse(kAnswerNo);
    // SendResponse clears the message code, so the same message is not seen again, and stores the
    // answer where the peer reads it.
    EXPECT_EQ(peer.Get<uint32_t>(kOffMessageCode), 0u);
    EXPECT_EQ(peer.Get<uint32_t>(kOffMessageAnswer), kAnswerNo);
    EXPECT_EQ(answerEvent.Wait(1000), platform::CNamedEvent::WAIT_SIGNALED);
    // Auto-reset: consumed by the one wait.
    EXPECT_EQ(answerEvent.Wait(0), platform::CNamedEvent::WAIT_TIMEOUT);
}

TEST(MmioChainer, WithoutSectionEveryReaderFallsBackAndTheWaitEndsAtOnce)
{
    // An empty section name leaves the chainer without a view: every reader returns its fallback,
    // ReadMessage leaves its outputs untouched, and WaitForSetup on a never-started process
    // returns 1 at once after one OnChainerFinished.
    MmioChainer chainer(L"", kEvent);
    EXPECT_TRUE(chainer.IsSetupDone());
    EXPECT_EQ(chainer.ReadProgress(), 255);
    EXPECT_EQ(chainer.ReadResult(), 1);
    EXPECT_EQ(chainer.ReadInternalError(), 1);
    uint32_t code = 7, length = 7;
    std::unique_ptr<uint8_t[]> data;
    chainer.ReadMessage(code, data, length);
    EXPECT_EQ(code, 7u);  // untouched
    chainer.SendResponse(6);
    platform::CProcess none;
    CRecordingObserver observer;
    EXPECT_EQ(chainer.WaitForSetup(none, observer), 1);
    EXPECT_EQ(observer.m_nFinishedCalls, 1);
    EXPECT_EQ(observer.m_hrFinished, 1);
}

// A name that exists already, whichever of the four objects it names, is
// neither used nor removed; nothing of the failed creation is left behind.
TEST(MmioChainer, CreateNeverTakesOverAnExistingName)
{
    // The mutex name is taken here by a shared-memory object, which shows that a foreign object of
    // another type under that name also blocks creation.
    struct {
        const char* name;
        std::wstring taken;
        bool isEvent;  // a semaphore; else a shared-memory object
    } const cases[] = {
        {"section", kSection, false},
        {"event", kEvent, true},
        {"answer event", std::wstring(kEvent) + kAnswerEventSuffix, true},
        {"mutex", std::wstring(kEvent) + kMutexSuffix, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CSharedMemory foreignMemory;
        platform::CNamedEvent foreignEvent;
        if (c.isEvent) {
            ASSERT_TRUE(foreignEvent.Create(c.taken));
            // Setting the event lets the later check prove that the chainer neither reset nor
            // replaced it.
            ASSERT_TRUE(foreignEvent.Set());
        } else {
            ASSERT_TRUE(foreignMemory.Create(c.taken, 128));
            // The 0x3C fill shows whether the failed chainer wrote into, or initialized, the
            // foreign section.
            std::memset(foreignMemory.GetView(), 0x3C, 128);
        }
        {
            // The inner scope runs the failed chainer's destructor before the checks, which proves
            // that its cleanup leaves the foreign object alone.
            MmioChainer chainer;
            EXPECT_FALSE(chainer.Create(kSection, kEvent));
            EXPECT_TRUE(chainer.GetSectionName().empty());
            EXPECT_TRUE(chainer.IsSetupDone());  // no view: the fallback
        }
        if (c.isEvent) {
            platform::CNamedEvent again;
            ASSERT_TRUE(again.Open(c.taken));
            EXPECT_EQ(again.Wait(0), platform::CNamedEvent::WAIT_SIGNALED);  // still set by its owner
        } else {
            platform::CSharedMemory again;
            ASSERT_TRUE(again.Open(c.taken));
            // Not grown to a chainer section (Windows maps whole pages).
            ASSERT_GE(again.GetSize(), 128u);
            EXPECT_LT(again.GetSize(), kSectionSize);
            EXPECT_TRUE(
                std::all_of(again.GetView(), again.GetView() + 128, [](uint8_t b) { return b == 0x3C; }));
        }
        // Nothing else of the failed attempt is left: with the foreign object
        // gone, the same names work.
        foreignMemory.Close();
        foreignEvent.Close();
        MmioChainer chainer;
        EXPECT_TRUE(chainer.Create(kSection, kEvent));
        EXPECT_EQ(chainer.GetSectionName(), kSection);
    }
}

TEST(MmioChainer, UniqueNamesDifferPerChainerAndAreRemovedByTheirOwner)
{
    auto first = std::make_unique<MmioChainer>();
    MmioChainer second;
    ASSERT_TRUE(first->CreateUnique(L"UniqueSection", L"UniqueEvent"));
    ASSERT_TRUE(second.CreateUnique(L"UniqueSection", L"UniqueEvent"));
    const std::wstring firstName = first->GetSectionName();
    EXPECT_NE(firstName, second.GetSectionName());
    // rfind with position 0 matches only at the start, so this checks that the name begins with
    // section, user number and process number.
    EXPECT_EQ(
        firstName.rfind(L"UniqueSection_" + std::to_wstring(installtest::OwnUserNumber()) + L"_" +
                            std::to_wstring(installtest::OwnProcessNumber()) + L"_",
                        0),
        0u);
    // Destroying the first chainer must remove its section, while the second chainer's section
    // stays and still reads as not done.
    first.reset();
    platform::CSharedMemory probe;
    EXPECT_FALSE(probe.Open(firstName));
    EXPECT_TRUE(probe.Open(second.GetSectionName()));
    EXPECT_FALSE(second.IsSetupDone());
}

struct _tagPeerCase {
    const char* mode;
    const char* result;  // TARNWICK_NETSETUP_RESULT, or empty
    bool ask;
    HRESULT expected;
};

class MmioChainerPeer : public testing::TestWithParam<_tagPeerCase> {};

// Starts the unsigned netsetup sample with "/pipe" and the section name; the TARNWICK_NETSETUP_*
// variables choose its behaviour, and a 20 ms step keeps the run short.
TEST_P(MmioChainerPeer, WaitEndsWithTheSetupsResultAndNeverHangs)
{
    const _tagPeerCase c = GetParam();
    const std::string unavailable = installtest::RegistrySharedWithSetups();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    const std::string log = installtest::NewFolder("peer") + "/peer.log";
    CScopedEnvList env;
    env.Set("TARNWICK_NETSETUP_MODE", c.mode);
    env.Set("TARNWICK_NETSETUP_RESULT", c.result);
    env.Set("TARNWICK_NETSETUP_ASK", c.ask ? "1" : "0");
    env.Set("TARNWICK_NETSETUP_STEP_MS", "20");
    env.Set("TARNWICK_NETSETUP_LOG", log);

    MmioChainer chainer(kSection, kEvent);
    platform::CProcess process;
    ASSERT_TRUE(process.Start(
        {Utf8ToWide(installtest::UnsignedNetSetup()), L"/q", L"/norestart", L"/pipe", kSection}));
    CRecordingObserver observer;
    HRESULT result = 0;
    // RunWithin ends the whole process after 30 s, so a WaitForSetup that never returns shows up
    // as a HANG message rather than a stuck suite.
    installtest::RunWithin(
        std::chrono::seconds(30), [&] { result = chainer.WaitForSetup(process, observer); }, "WaitForSetup");
    // The child inherited the variables when it started, so restoring them here does not change
    // its behaviour.
    env.Restore();

    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(observer.m_nFinishedCalls, 1);
    EXPECT_EQ(observer.m_hrFinished, c.expected);
    EXPECT_FALSE(observer.m_vecProgress.empty());
    if (c.ask) {
        ASSERT_EQ(observer.m_vecCodes, std::vector<uint32_t>{kMessageQuestion});
        EXPECT_EQ(observer.m_vecData[0], "files in use");
        // Waits for the process so the sample has written its log line for the answer it received
        // from the observer's default answer.
        process.Wait(10000);
        EXPECT_NE(ReadFileBytes(log).find("answer=7\n"), std::string::npos) << ReadFileBytes(log);
    } else {
        EXPECT_TRUE(observer.m_vecCodes.empty());
    }
    process.Wait(10000);
}

// The dying modes must end the wait with E_FAIL, unless TARNWICK_NETSETUP_RESULT gives a hex
// result, which then becomes the result.
INSTANTIATE_TEST_SUITE_P(
    Modes, MmioChainerPeer,
    testing::Values(_tagPeerCase{"normal", "", false, S_OK}, _tagPeerCase{"normal", "", true, S_OK},
                    _tagPeerCase{"die-holding-mutex", "", false, E_FAIL},
                    _tagPeerCase{"die-before-flags", "", false, E_FAIL},
                    _tagPeerCase{"die-before-flags", "80070652", false, static_cast<HRESULT>(0x80070652)}),
    [](const testing::TestParamInfo<_tagPeerCase>& info) {
        // For example, "die-before-flags" with a result becomes "die_before_flags_result"; hyphens
        // are replaced because gtest parameter names may hold only letters, digits and
        // underscores.
        std::string name = std::string(info.param.mode) + (info.param.ask ? "_ask" : "") +
                           (*info.param.result ? "_result" : "");
        for (auto& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

}  // namespace
