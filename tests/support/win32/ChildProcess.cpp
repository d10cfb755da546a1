// Starting, waiting for and ending child processes of the test fixtures with
// CreateProcessW: arguments quoted by the platform layer's rule, standard
// handles on NUL and an output file, and nothing else inherited.
#include "support/ChildProcess.h"

#include <vector>

#include "platform/Process.h"
#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"

using platform::detail::FromNative;
using platform::detail::ToNative;

namespace {

HANDLE OpenInheritable(const wchar_t* path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool HasSeparator(const std::string& path) { return path.find_first_of("/\\:") != std::string::npos; }

}  // namespace

CChildProcess::~CChildProcess()
{
    if (IsRunning()) {
        Kill();
        Wait(-1);
    }
    if (m_pHandle) CloseHandle(m_pHandle);
}

bool CChildProcess::Start(const std::vector<std::string>& argv, const std::string& outputPath)
{
    if (argv.empty() || IsRunning()) return false;
    const std::string strProgram = HasSeparator(argv[0]) ? argv[0] : FindProgram(argv[0]);
    const std::wstring strApplication = FromNative(strProgram);
    if (strApplication.empty()) return false;
    // Each argument quoted as the C runtime splits a command line back.
    std::wstring strCommandLine;
    for (const std::string& argument : argv) {
        if (!strCommandLine.empty()) strCommandLine += L' ';
        strCommandLine += platform::EscapeArgument(FromNative(argument));
    }

    const HANDLE hInput = OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const std::wstring strOutput = outputPath.empty() ? L"NUL" : FromNative(outputPath);
    const HANDLE hOutput = OpenInheritable(strOutput.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS);
    bool bStarted = false;
    if (hInput != INVALID_HANDLE_VALUE && hOutput != INVALID_HANDLE_VALUE) {
        // Only the three standard handles go to the child, whatever else the
        // test process has open and inheritable at the moment.
        HANDLE inherited[2] = {hInput, hOutput};
        SIZE_T nSize = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &nSize);
        std::vector<char> vecAttributes(nSize);
        auto pAttributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(vecAttributes.data());
        if (InitializeProcThreadAttributeList(pAttributes, 1, 0, &nSize)) {
            if (UpdateProcThreadAttribute(pAttributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                          sizeof inherited, nullptr, nullptr)) {
                STARTUPINFOEXW startup{};
                startup.StartupInfo.cb = sizeof startup;
                startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
                startup.StartupInfo.hStdInput = hInput;
                startup.StartupInfo.hStdOutput = hOutput;
                startup.StartupInfo.hStdError = hOutput;
                startup.lpAttributeList = pAttributes;
                PROCESS_INFORMATION info{};
                // No console at all: the child writes to the handles above.
                // A console of its own (CREATE_NO_WINDOW) would be a conhost
                // under wine that outlives a killed child and keeps the test
                // runner's output pipe open.
                bStarted = CreateProcessW(strApplication.c_str(), strCommandLine.data(), nullptr, nullptr, TRUE,
                                          DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                          &startup.StartupInfo, &info) != FALSE;
                if (bStarted) {
                    CloseHandle(info.hThread);
                    if (m_pHandle) CloseHandle(m_pHandle);
                    m_pHandle = info.hProcess;
                    m_nPid = info.dwProcessId;
                    m_bReaped = false;
                    m_nStatus = -1;
                }
            }
            DeleteProcThreadAttributeList(pAttributes);
        }
    }
    if (hInput != INVALID_HANDLE_VALUE) CloseHandle(hInput);
    if (hOutput != INVALID_HANDLE_VALUE) CloseHandle(hOutput);
    return bStarted;
}

bool CChildProcess::IsRunning()
{
    if (m_bReaped || !m_pHandle) return false;
    if (WaitForSingleObject(m_pHandle, 0) == WAIT_TIMEOUT) return true;
    DWORD nCode = 0;
    m_nStatus = GetExitCodeProcess(m_pHandle, &nCode) ? static_cast<int>(nCode) : -1;
    m_bReaped = true;
    return false;
}

int CChildProcess::Wait(int timeoutMs)
{
    if (!m_pHandle) return -1;
    if (!m_bReaped &&
        WaitForSingleObject(m_pHandle, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) == WAIT_TIMEOUT) {
        return -1;
    }
    IsRunning();
    return m_nStatus;
}

bool CChildProcess::Signal(int signalNumber)
{
    if (!IsRunning()) return false;
    return TerminateProcess(m_pHandle, static_cast<UINT>(128 + signalNumber)) != FALSE;
}

// The status of a SIGKILL, so that callers read the same number on every system.
bool CChildProcess::Kill() { return Signal(9); }

std::string FindProgram(const std::string& name)
{
    const std::wstring strName = FromNative(name);
    if (strName.empty()) return std::string();
    std::vector<wchar_t> vecPath(MAX_PATH);
    for (;;) {
        const DWORD nLength = SearchPathW(nullptr, strName.c_str(), L".exe", static_cast<DWORD>(vecPath.size()),
                                          vecPath.data(), nullptr);
        if (nLength == 0) return std::string();
        if (nLength < vecPath.size()) return ToNative(std::wstring(vecPath.data(), nLength));
        vecPath.resize(nLength);
    }
}
