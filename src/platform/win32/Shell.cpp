// Links, programs and restart on Windows: ShellExecuteExW without waiting,
// and a restart through InitiateShutdownW with the shutdown privilege.
#include "platform/Shell.h"

#include <atomic>
#include <vector>

#include "platform/TextCodec.h"

// The system headers need windows.h (SystemHeaders.h) before them.
// clang-format off
#include "platform/SystemHeaders.h"
#include <shellapi.h>
// clang-format on

namespace platform {

namespace {

// True for text that starts with "http://" or "https://" (any case).
bool IsWebLink(const std::wstring& link)
{
    for (const wchar_t* scheme : {L"http://", L"https://"}) {
        const int length = static_cast<int>(std::wcslen(scheme));
        if (link.size() > static_cast<size_t>(length) &&
            ::CompareStringOrdinal(link.c_str(), length, scheme, length, TRUE) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

bool ShellOpen(const std::wstring& file, const wchar_t* folder)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // No error boxes: a failure is reported to the caller instead.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpDirectory = folder;
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != FALSE;
}

class CShutdownRestarter : public IRestarter {
public:
    bool Restart() override
    {
        // The privilege is held by every interactive user but disabled until
        // asked for.
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            return false;
        }
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        bool ok = ::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
                  ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                  ::GetLastError() == ERROR_SUCCESS;
        ::CloseHandle(token);
        // Returns once the system has taken the request; applications are
        // asked to close as with any restart.
        ok = ok && ::InitiateShutdownW(nullptr, nullptr, 0, SHUTDOWN_RESTART | SHUTDOWN_FORCE_OTHERS,
                                       SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION |
                                           SHTDN_REASON_FLAG_PLANNED) == ERROR_SUCCESS;
        return ok;
    }
};

CShutdownRestarter g_defaultRestarter;
std::atomic<IRestarter*> g_pRestarter{nullptr};

}  // namespace

// Only web links: ShellExecute would as readily run a program or open a
// local or shared file, which a link must never do.
bool OpenLink(const std::string& url)
{
    std::wstring link;
    if (url.empty() || url[0] == '-' || url.find('\0') != std::string::npos ||
        !detail::NativeToWide(url, link) || !IsWebLink(link)) {
        return false;
    }
    return ShellOpen(link, nullptr);
}

bool StartProgram(const std::wstring& path, const std::wstring& workDir)
{
    if (path.empty() || path.find(L'\0') != std::wstring::npos || workDir.find(L'\0') != std::wstring::npos) {
        return false;
    }
    // A relative path is a file of the current folder: made absolute here so
    // that the shell neither searches PATH nor reads it against workDir.
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::vector<wchar_t> full(size + 1);
    const DWORD length = size == 0 ? 0 : ::GetFullPathNameW(path.c_str(), size + 1, full.data(), nullptr);
    if (length == 0 || length > size) {
        return false;
    }
    const std::wstring program(full.data(), length);
    const DWORD attributes = ::GetFileAttributesW(program.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    if (!workDir.empty()) {
        const DWORD folder = ::GetFileAttributesW(workDir.c_str());
        if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY)) {
            return false;
        }
    }
    return ShellOpen(program, workDir.empty() ? nullptr : workDir.c_str());
}

void SetRestarter(IRestarter* restarter) { g_pRestarter.store(restarter, std::memory_order_release); }

bool RestartComputer()
{
    IRestarter* restarter = g_pRestarter.load(std::memory_order_acquire);
    return restarter != nullptr ? restarter->Restart() : g_defaultRestarter.Restart();
}

}  // namespace platform
