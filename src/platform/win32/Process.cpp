// Windows backend of the process layer: CreateProcessW with a quoted command
// line, waiting on the process handle, and ending this user's processes of
// an executable name found in a Toolhelp snapshot.
#include "platform/Process.h"

#include <io.h>

#include <algorithm>
#include <chrono>
#include <vector>

// The system headers need windows.h (SystemHeaders.h) before them.
// clang-format off
#include "platform/SystemHeaders.h"
#include <tlhelp32.h>
// clang-format on

namespace platform {

namespace {

// How long a program asked to close may take before it is ended.
constexpr DWORD kEndGraceMs = 2000;
// The exit code of a process ended by KillProcessByName.
constexpr UINT kEndedExitCode = 1;

class CHandle {
public:
    explicit CHandle(HANDLE handle = nullptr) : m_h(handle) {}
    ~CHandle() { Reset(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle(CHandle&& other) noexcept : m_h(other.m_h) { other.m_h = nullptr; }

    void Reset(HANDLE handle = nullptr)
    {
        if (m_h != nullptr && m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
        m_h = handle;
    }
    HANDLE Get() const { return m_h; }
    bool IsValid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

// The path of an open file, without the "\\?\" the system puts in front
// when the path is an ordinary drive or share path.
bool PathOfOpenFile(HANDLE file, std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return false;
        if (n < buffer.size()) {
            path.assign(buffer.data(), n);
            break;
        }
        buffer.resize(n + 1);
    }
    static const std::wstring kLong = L"\\\\?\\";
    static const std::wstring kLongUnc = L"\\\\?\\UNC\\";
    if (path.compare(0, kLongUnc.size(), kLongUnc) == 0 && path.size() < MAX_PATH) {
        path = L"\\\\" + path.substr(kLongUnc.size());
    } else if (path.compare(0, kLong.size(), kLong) == 0 && path.size() - kLong.size() < MAX_PATH) {
        path = path.substr(kLong.size());
    }
    return true;
}

// The child's command line: the program name in plain quotes (a Windows file
// name holds no quote), each argument quoted so that it splits back
// unchanged. False when an argument holds a NUL or the name a quote.
bool BuildCommandLine(const std::vector<std::wstring>& argv, std::wstring& line)
{
    if (argv[0].find(L'"') != std::wstring::npos) return false;
    line = L"\"" + argv[0] + L"\"";
    for (size_t i = 1; i < argv.size(); ++i) {
        line += L" " + EscapeArgument(argv[i]);
    }
    return line.find(L'\0') == std::wstring::npos;
}

// An inheritable copy of one of this process's standard handles; invalid
// when there is none.
HANDLE InheritableCopy(DWORD which)
{
    HANDLE own = ::GetStdHandle(which);
    HANDLE copy = nullptr;
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

std::vector<BYTE> UserSidOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    CHandle closer(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
}

struct _tagAsked {
    DWORD nPid;
    CHandle hProcess;
    bool bHasWindow;
};

BOOL CALLBACK AskToClose(HWND window, LPARAM param)
{
    auto& asked = *reinterpret_cast<std::vector<_tagAsked>*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    for (_tagAsked& entry : asked) {
        if (entry.nPid == pid) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            entry.bHasWindow = true;
        }
    }
    return TRUE;
}

bool SameName(const wchar_t* exeFile, const std::wstring& name)
{
    const wchar_t* slash = std::wcsrchr(exeFile, L'\\');
    const wchar_t* file = slash != nullptr ? slash + 1 : exeFile;
    return ::CompareStringOrdinal(file, -1, name.c_str(), static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool KillProcessByName(const std::wstring& name)
{
    if (name.empty() || name.find(L'\0') != std::wstring::npos) return false;
    const std::vector<BYTE> self = UserSidOf(::GetCurrentProcess());
    CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (self.empty() || !snapshot.IsValid()) return false;
    std::vector<_tagAsked> asked;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == ::GetCurrentProcessId() || !SameName(entry.szExeFile, name)) continue;
        CHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                      FALSE, entry.th32ProcessID));
        // Only this user's own programs: another user's copy of the product
        // is none of this installation's business.
        const std::vector<BYTE> owner = process.IsValid() ? UserSidOf(process.Get()) : std::vector<BYTE>();
        if (owner.empty() || !::EqualSid(const_cast<BYTE*>(owner.data()), const_cast<BYTE*>(self.data())))
            continue;
        asked.push_back(_tagAsked{entry.th32ProcessID, std::move(process), false});
    }
    if (asked.empty()) return false;
    // Asked first, so that a program with a window can save and close on its
    // own; one without a window cannot be asked and is ended now.
    ::EnumWindows(AskToClose, reinterpret_cast<LPARAM>(&asked));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndGraceMs);
    for (_tagAsked& process : asked) {
        DWORD wait = 0;
        if (process.bHasWindow) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            wait = static_cast<DWORD>(std::max<long long>(0, left.count()));
        }
        if (::WaitForSingleObject(process.hProcess.Get(), wait) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.hProcess.Get(), kEndedExitCode);
        }
    }
    return true;
}

bool MakeExecutable(int fd)
{
    // Windows has no execute bit: any open file can be started.
    return fd >= 0 && ::_get_osfhandle(fd) != -1;
}

CProcess::~CProcess()
{
    // A child that still runs is not ended; closing the handle lets it go.
    if (m_hProcess != nullptr) ::CloseHandle(static_cast<HANDLE>(m_hProcess));
}

bool CProcess::Start(const std::vector<std::wstring>& argv, const std::wstring& workFolder, int execFd)
{
    m_nStartError = 0;
    std::wstring commandLine;
    if (m_nPid > 0 || argv.empty() || argv[0].empty() || !BuildCommandLine(argv, commandLine) ||
        workFolder.find(L'\0') != std::wstring::npos) {
        m_nStartError = ERROR_INVALID_PARAMETER;
        return false;
    }
    std::wstring program = argv[0];
    if (execFd != -1) {
        // The checked file, reached through the handle the verifier holds
        // open (denying writes), so the bytes started are the bytes checked.
        const intptr_t osHandle = ::_get_osfhandle(execFd);
        if (osHandle == -1 || !PathOfOpenFile(reinterpret_cast<HANDLE>(osHandle), program)) {
            m_nStartError = ERROR_INVALID_HANDLE;
            return false;
        }
    }

    // Standard input from NUL; output and errors go where this process's go.
    // Only these handles are inherited, none of the others this process holds.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    CHandle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
    CHandle output(InheritableCopy(STD_OUTPUT_HANDLE));
    CHandle errors(InheritableCopy(STD_ERROR_HANDLE));
    std::vector<HANDLE> inherited;
    for (const CHandle* handle : {&input, &output, &errors}) {
        if (handle->IsValid()) inherited.push_back(handle->Get());
    }

    SIZE_T attributeSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<BYTE> attributeBuffer(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize)) {
        m_nStartError = static_cast<int>(::GetLastError());
        return false;
    }
    bool ok = inherited.empty() ||
              ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                          inherited.size() * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.IsValid() ? input.Get() : nullptr;
    startup.StartupInfo.hStdOutput = output.Get();
    startup.StartupInfo.hStdError = errors.Get();
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION info = {};
    if (ok) {
        ok = ::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, !inherited.empty(),
                              CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                              nullptr, workFolder.empty() ? nullptr : workFolder.c_str(),
                              &startup.StartupInfo, &info) != FALSE;
    }
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    if (!ok) {
        m_nStartError = error != 0 ? static_cast<int>(error) : ERROR_INVALID_FUNCTION;
        return false;
    }
    ::CloseHandle(info.hThread);
    m_hProcess = info.hProcess;
    m_nPid = static_cast<pid_t>(info.dwProcessId);
    m_bEnded = false;
    m_nExitCode = -1;
    return true;
}

bool CProcess::TryWait() { return Wait(0); }

bool CProcess::Wait(int timeoutMs)
{
    if (m_nPid <= 0 || m_bEnded) return true;
    HANDLE process = static_cast<HANDLE>(m_hProcess);
    const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    const DWORD result = ::WaitForSingleObject(process, limit);
    if (result == WAIT_TIMEOUT) return false;
    DWORD code = 0;
    if (result == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code)) {
        m_nExitCode = static_cast<int>(code);
    }
    // Ended (or no longer waitable): the handle has served its purpose.
    m_bEnded = true;
    ::CloseHandle(process);
    m_hProcess = nullptr;
    return true;
}

}  // namespace platform
