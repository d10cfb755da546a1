// nginx and the openssl CLI as child processes of the test.
#include "support/NginxProcess.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/NginxServer.h"

namespace {

const char kNginx[] = "/usr/sbin/nginx";

}  // namespace

struct CNginxProcess::_tagState {
    CChildProcess process;
};

CNginxProcess::CNginxProcess() : m_pState(std::make_unique<_tagState>()) {}

CNginxProcess::~CNginxProcess() = default;

bool CNginxProcess::Start(const std::vector<std::string>& args, const std::string& outputPath)
{
    std::vector<std::string> vecArgs = {kNginx};
    vecArgs.insert(vecArgs.end(), args.begin(), args.end());
    return m_pState->process.Start(vecArgs, outputPath);
}

bool CNginxProcess::IsRunning() { return m_pState->process.IsRunning(); }

void CNginxProcess::Stop()
{
    CChildProcess& process = m_pState->process;
    if (!process.IsRunning()) return;
    // The wait is bounded and followed by SIGKILL, so a stuck nginx cannot
    // hang the test.
    process.Signal(SIGTERM);
    if (process.Wait(5000) == -1 && process.IsRunning()) Kill();
}

void CNginxProcess::Kill()
{
    m_pState->process.Kill();
    m_pState->process.Wait(-1);
}

bool CNginxProcess::RunOpenssl(const std::vector<std::string>& args, const std::string& logPath)
{
    std::vector<std::string> vecArgs = {"openssl"};
    vecArgs.insert(vecArgs.end(), args.begin(), args.end());
    return CChildProcess::Run(vecArgs, logPath) == 0;
}

std::string CNginxProcess::ProgramPath(const std::string& path) { return path; }

std::string CNginxProcess::SharedTempParent() { return ""; }

const char* CNginxProcess::HttpsHost() { return "127.0.0.1"; }

// Others need no directive (nginx ignores it with a warning).
std::string CNginxProcess::UserLine()
{
    if (geteuid() != 0) return "";
    const passwd* pUser = getpwuid(geteuid());
    const group* pGroup = getgrgid(getegid());
    if (!pUser || !pGroup) return "";
    return std::string("user ") + pUser->pw_name + " " + pGroup->gr_name + ";";
}

bool SystemTlsStoreAcceptsAnyIssuer() { return false; }
