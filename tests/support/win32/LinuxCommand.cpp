// Linux commands and background programs run through /bin/sh under wine,
// with status and process id handed back through files on the Linux side.
#include "support/win32/LinuxCommand.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/win32/LinuxPath.h"

namespace {

// Status, output and process-id files of this process's commands: one folder
// under the Linux /tmp, removed when the process ends normally.
struct _tagExchange {
    std::unique_ptr<CTempDir> pDir;
    std::string strLinuxDir;
    std::atomic<unsigned> nNext{0};
};

_tagExchange& Exchange()
{
    static _tagExchange s_exchange;
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        s_exchange.pDir = std::make_unique<CTempDir>("tarnwick-linux", FromLinuxPath("/tmp"));
        if (!s_exchange.pDir->Path().empty()) s_exchange.strLinuxDir = ToLinuxPath(s_exchange.pDir->Path());
    });
    return s_exchange;
}

// The Linux process id of this very process: wine opens files in-process,
// so /proc/self is this process on the Linux side.
int64_t OwnLinuxPid()
{
    static const int64_t s_nPid = std::atoll(ReadFileBytes(FromLinuxPath("/proc/self/stat")).c_str());
    return s_nPid;
}

// Shell text: true while the process $p exists and is not a zombie (a
// reparented child may stay one when nothing reaps it).
const char kAlive[] = "alive() { s=$(cut -d' ' -f3 /proc/$p/stat 2>/dev/null); [ -n \"$s\" ] && [ \"$s\" != Z ]; }; ";

}  // namespace

std::string LinuxShellQuote(const std::string& text)
{
    std::string strQuoted = "'";
    for (char c : text) {
        if (c == '\'') {
            strQuoted += "'\\''";
        } else {
            strQuoted += c;
        }
    }
    return strQuoted + "'";
}

std::string LinuxShellWords(const std::vector<std::string>& words)
{
    std::string strCommand;
    for (const std::string& word : words) {
        if (!strCommand.empty()) strCommand += ' ';
        strCommand += LinuxShellQuote(word);
    }
    return strCommand;
}

int RunLinuxCommand(const std::string& shellCommand, int timeoutMs, std::string* output)
{
    _tagExchange& exchange = Exchange();
    if (exchange.strLinuxDir.empty()) return -1;
    const std::string strBase = exchange.strLinuxDir + "/cmd-" + std::to_string(++exchange.nNext);
    const std::string strStatus = strBase + ".status";
    const std::string strOutput = strBase + ".out";
    // The command runs in a subshell so that its own exit or redirections
    // cannot skip the status line.
    const std::string strScript = "(" + shellCommand + "\n) </dev/null >" +
                                  (output ? LinuxShellQuote(strOutput) : std::string("/dev/null")) +
                                  " 2>&1; echo $? >" + LinuxShellQuote(strStatus + ".tmp") + " && mv " +
                                  LinuxShellQuote(strStatus + ".tmp") + " " + LinuxShellQuote(strStatus);
    CChildProcess shell;
    if (!shell.Start({"/bin/sh", "-c", strScript})) return -1;

    const std::string strStatusFile = FromLinuxPath(strStatus);
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int nWaitMs = 1;
    while (!PathExists(strStatusFile)) {
        if (std::chrono::steady_clock::now() >= tEnd) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(nWaitMs));
        nWaitMs = nWaitMs < 20 ? nWaitMs * 2 : 20;
    }
    std::error_code ec;
    const std::string strCode = ReadFileBytes(strStatusFile);
    std::filesystem::remove(std::filesystem::u8path(strStatusFile), ec);
    if (output) {
        *output = ReadFileBytes(FromLinuxPath(strOutput));
        std::filesystem::remove(std::filesystem::u8path(FromLinuxPath(strOutput)), ec);
    }
    return strCode.empty() ? -1 : std::atoi(strCode.c_str());
}

CLinuxDaemon::~CLinuxDaemon() { Stop(); }

bool CLinuxDaemon::Start(const std::vector<std::string>& words, const std::string& outputPath)
{
    Stop();
    const int64_t nOwnPid = OwnLinuxPid();
    if (words.empty() || nOwnPid <= 0) return false;
    // A watchdog ends the program once this process is gone, so that a test
    // killed by a time limit leaves nothing running on the Linux side.
    const std::string strCommand =
        LinuxShellWords(words) + " </dev/null >>" + LinuxShellQuote(outputPath) + " 2>&1 & p=$!; w=" +
        std::to_string(nOwnPid) + "; " + kAlive +
        "(while alive && kill -0 $w 2>/dev/null; do sleep 1; done; alive && kill -KILL $p) "
        "</dev/null >/dev/null 2>&1 & echo $p";
    std::string strPid;
    if (RunLinuxCommand(strCommand, 60000, &strPid) != 0) return false;
    m_nPid = std::atoll(strPid.c_str());
    return m_nPid > 0;
}

bool CLinuxDaemon::IsRunning()
{
    if (m_nPid <= 0) return false;
    return RunLinuxCommand("p=" + std::to_string(m_nPid) + "; " + kAlive + "alive", 30000) == 0;
}

void CLinuxDaemon::Stop(int graceMs)
{
    if (m_nPid <= 0) return;
    const std::string strSteps = std::to_string(graceMs / 100);
    RunLinuxCommand("p=" + std::to_string(m_nPid) + "; " + kAlive +
                        "kill -TERM $p 2>/dev/null; i=0; while alive && [ $i -lt " + strSteps +
                        " ]; do sleep 0.1; i=$((i+1)); done; "
                        "alive && kill -KILL $p; i=0; while alive && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done",
                    graceMs + 20000);
    m_nPid = -1;
}
