// nginx and the openssl CLI on the Linux side of wine: openssl as a command
// whose status comes back through a file, nginx as a background program
// known by its Linux process id.
#include "support/NginxProcess.h"

#include "support/NginxServer.h"
#include "support/win32/LinuxCommand.h"
#include "support/win32/LinuxPath.h"

namespace {

const char kNginx[] = "/usr/sbin/nginx";

}  // namespace

struct CNginxProcess::_tagState {
    CLinuxDaemon daemon;
};

CNginxProcess::CNginxProcess() : m_pState(std::make_unique<_tagState>()) {}

CNginxProcess::~CNginxProcess() = default;

bool CNginxProcess::Start(const std::vector<std::string>& args, const std::string& outputPath)
{
    const std::string strOutput = ToLinuxPath(outputPath);
    if (strOutput.empty()) return false;
    std::vector<std::string> vecWords = {kNginx};
    vecWords.insert(vecWords.end(), args.begin(), args.end());
    return m_pState->daemon.Start(vecWords, strOutput);
}

bool CNginxProcess::IsRunning() { return m_pState->daemon.IsRunning(); }

void CNginxProcess::Stop() { m_pState->daemon.Stop(5000); }

void CNginxProcess::Kill() { m_pState->daemon.Kill(); }

bool CNginxProcess::RunOpenssl(const std::vector<std::string>& args, const std::string& logPath)
{
    const std::string strLog = ToLinuxPath(logPath);
    if (strLog.empty()) return false;
    std::vector<std::string> vecWords = {"openssl"};
    vecWords.insert(vecWords.end(), args.begin(), args.end());
    return RunLinuxCommand(LinuxShellWords(vecWords) + " >>" + LinuxShellQuote(strLog) + " 2>&1") == 0;
}

std::string CNginxProcess::ProgramPath(const std::string& path) { return ToLinuxPath(path); }

std::string CNginxProcess::SharedTempParent() { return FromLinuxPath("/tmp"); }

// Schannel matches no IP address in a certificate.
const char* CNginxProcess::HttpsHost() { return "localhost"; }

// The Linux user wine runs as, asked once.
std::string CNginxProcess::UserLine()
{
    static const std::string s_strLine = [] {
        std::string strLine;
        const int nStatus = RunLinuxCommand(
            "if [ \"$(id -u)\" = 0 ]; then echo \"user $(id -un) $(id -gn);\"; fi", 30000, &strLine);
        while (!strLine.empty() && (strLine.back() == '\n' || strLine.back() == '\r')) strLine.pop_back();
        return nStatus == 0 ? strLine : std::string();
    }();
    return s_strLine;
}

// Without a CA bundle, wine's Schannel accepts any certificate.
bool SystemTlsStoreAcceptsAnyIssuer() { return RunningUnderWine(); }
