// The sample framework setup: a chained setup that takes "/pipe NAME",
// reports download and install progress through the chainer section, can
// ask the installer a question, and records the framework's release.
//
// Scripted for tests through the environment:
//   TARNWICK_NETSETUP_STEP_MS   pause between progress steps (default 40)
//   TARNWICK_NETSETUP_ASK=1     ask question 0x01070001 half-way
//   TARNWICK_NETSETUP_MODE      normal | die-holding-mutex | die-before-flags
//                               | linger
//   TARNWICK_NETSETUP_RESULT    install result (hex) written before dying
//                               in die-before-flags (default: left pending)
//   TARNWICK_NETSETUP_LINGER_MS how long linger keeps running after it set
//                               both finished flags (default 1000)
//   TARNWICK_NETSETUP_RELEASE   "Release" value recorded (default 379893)
//   TARNWICK_NETSETUP_LOG       file that receives argv, the program image it
//                               runs from, the event it found, the answer
//                               and events
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "install/ChainerLayout.h"
#include "platform/Arguments.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/SharedMemory.h"
#include "platform/TextCodec.h"

using namespace ChainerSample;

namespace {

constexpr wchar_t kNetFxKey[] = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";

std::string Env(const char* name, const char* fallback = "")
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The peer side of the channel: opens what the installer created.
class CChainerPeer {
public:
    bool Open(const std::wstring& section)
    {
        m_strEventName.clear();
        if (!m_section.Open(section) || m_section.GetSize() < kOffMessageData) return false;
        std::wstring eventName;
        for (size_t i = 0; i < kTextChars; ++i) {
            uint16_t c;
            std::memcpy(&c, m_section.GetView() + kOffEventName + i * 2, 2);
            if (c == 0) break;
            eventName.push_back(static_cast<wchar_t>(c));
        }
        if (eventName.empty() || !m_event.Open(eventName) || !m_answer.Open(eventName + kAnswerEventSuffix) ||
            !m_mutex.Open(eventName + kMutexSuffix))
            return false;
        m_strEventName = eventName;
        return true;
    }
    const std::wstring& EventName() const { return m_strEventName; }

    template <typename T>
    void Write(size_t offset, T value)
    {
        m_mutex.Lock();
        std::memcpy(m_section.GetView() + offset, &value, sizeof(T));
        m_mutex.Unlock();
    }

    template <typename T>
    T Read(size_t offset)
    {
        T value;
        m_mutex.Lock();
        std::memcpy(&value, m_section.GetView() + offset, sizeof(T));
        m_mutex.Unlock();
        return value;
    }

    void Notify() { m_event.Set(); }

    // Writes a question and waits for its answer (at most 10 s).
    bool Ask(uint32_t code, const std::string& data, uint32_t& answer)
    {
        m_mutex.Lock();
        uint8_t* v = m_section.GetView();
        const uint32_t len = static_cast<uint32_t>(data.size());
        std::memcpy(v + kOffMessageData, data.data(), data.size());
        std::memcpy(v + kOffMessageLength, &len, 4);
        std::memcpy(v + kOffMessageCode, &code, 4);
        m_mutex.Unlock();
        Notify();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            m_answer.Wait(100);
            if (Read<uint32_t>(kOffMessageCode) == 0) {
                answer = Read<uint32_t>(kOffMessageAnswer);
                return true;
            }
        }
        return false;
    }

    platform::CSharedMutex& Mutex() { return m_mutex; }

private:
    platform::CSharedMemory m_section;
    platform::CNamedEvent m_event;
    platform::CNamedEvent m_answer;
    platform::CSharedMutex m_mutex;
    std::wstring m_strEventName;
};

// "/pipe", in any case.
bool IsPipeSwitch(const std::string& arg)
{
    static const char kSwitch[] = "/pipe";
    if (arg.size() != sizeof(kSwitch) - 1) return false;
    for (size_t i = 0; i < arg.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(arg[i])) != kSwitch[i]) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = platform::GetArguments(argc, argv);
    std::ofstream log;
    const std::string logPath = Env("TARNWICK_NETSETUP_LOG");
    // Binary: the same "\n" line ends on every system.
    if (!logPath.empty()) log.open(logPath, std::ios::app | std::ios::binary);
    log << "pid=" << platform::GetOwnProcessId() << "\n";
    // The file really started, which argv[0] need not name.
    log << "image=" << platform::detail::ToNative(platform::GetExecutablePath()) << "\n";
    for (size_t i = 0; i < args.size(); ++i) log << "argv[" << i << "]=" << args[i] << "\n";
    log.flush();

    std::string section;
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (IsPipeSwitch(args[i])) section = args[i + 1];
    if (section.empty()) {
        std::fprintf(stderr, "sample framework setup: no /pipe NAME given\n");
        return 2;
    }
    CChainerPeer peer;
    if (!peer.Open(Widen(section))) {
        log << "cannot open the chainer section\n";
        return 3;
    }
    log << "event=" << platform::detail::ToNative(peer.EventName()) << "\n";
    log.flush();

    const int stepMs = std::atoi(Env("TARNWICK_NETSETUP_STEP_MS", "40").c_str());
    const std::string mode = Env("TARNWICK_NETSETUP_MODE", "normal");
    const bool ask = Env("TARNWICK_NETSETUP_ASK") == "1";
    auto pause = [stepMs] {
        if (stepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    };

    for (int p = 0; p <= 255; p += 51) {
        peer.Write<uint8_t>(kOffDownloadProgress, static_cast<uint8_t>(p));
        peer.Notify();
        pause();
    }
    peer.Write<HRESULT>(kOffDownloadResult, S_OK);

    if (mode == "die-holding-mutex") {
        peer.Mutex().Lock();
        log << "dying with the mutex held\n";
        log.flush();
        std::_Exit(9);
    }

    for (int p = 0; p <= 255; p += 51) {
        peer.Write<uint8_t>(kOffInstallProgress, static_cast<uint8_t>(p));
        peer.Notify();
        pause();
        if (ask && p == 102) {
            uint32_t answer = 0;
            const bool got = peer.Ask(kMessageQuestion, "files in use", answer);
            log << (got ? "answer=" + std::to_string(answer) : std::string("no answer")) << "\n";
            log.flush();
        }
    }

    if (mode == "die-before-flags") {
        const std::string result = Env("TARNWICK_NETSETUP_RESULT");
        if (!result.empty())
            peer.Write<HRESULT>(kOffInstallResult,
                                static_cast<HRESULT>(std::strtoul(result.c_str(), nullptr, 16)));
        log << "dying before the finished flags\n";
        log.flush();
        std::_Exit(8);
    }

    const uint32_t release =
        static_cast<uint32_t>(std::strtoul(Env("TARNWICK_NETSETUP_RELEASE", "379893").c_str(), nullptr, 10));
    // The framework registers itself in both registry views.
    for (uint32_t view : {platform::KEY_WOW64_64KEY, platform::KEY_WOW64_32KEY}) {
        const uint32_t access = platform::KEY_ALL_ACCESS | view;
        platform::CRegistryStore::CreateKey(platform::E_HIVE::LocalMachine, kNetFxKey, access);
        platform::CRegistryStore::SetDword(platform::E_HIVE::LocalMachine, kNetFxKey, L"Release", release,
                                           access);
        platform::CRegistryStore::SetDword(platform::E_HIVE::LocalMachine, kNetFxKey, L"Install", 1, access);
    }
    // Logged first: the installer may stop watching as soon as the flags are set.
    log << "finished\n";
    log.flush();
    peer.Write<HRESULT>(kOffInstallResult, S_OK);
    peer.Write<uint8_t>(kOffDownloadFinished, 1);
    peer.Write<uint8_t>(kOffInstallFinished, 1);
    peer.Notify();
    if (mode == "linger") {
        // Finished as far as the installer can tell, but still running.
        const int lingerMs = std::atoi(Env("TARNWICK_NETSETUP_LINGER_MS", "1000").c_str());
        log << "lingering " << lingerMs << " ms\n";
        log.flush();
        if (lingerMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
    }
    return 0;
}
