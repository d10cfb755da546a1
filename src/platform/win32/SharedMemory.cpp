// Windows backend of the named inter-process objects: page-file sections,
// auto-reset events and a mutex, all in this session's namespace. Create
// never opens an object that exists already, whoever made it.
#include "platform/SharedMemory.h"

#include <vector>

#include "platform/ObjectNameParts.h"
#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"

// The system's WAIT_TIMEOUT (the header gives that name to CNamedEvent's).
constexpr DWORD kSystemWaitTimeout = 0x102;

namespace platform {

namespace detail {

std::string ObjectNamePrefix() { return "Local\\"; }

unsigned long CurrentUserNumber()
{
    // The user's relative id, the last part of the SID: the number that
    // tells this machine's users apart, as the uid does elsewhere.
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return 0;
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    unsigned long number = 0;
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        const UCHAR count = *::GetSidSubAuthorityCount(sid);
        if (count > 0) {
            number = *::GetSidSubAuthority(sid, count - 1u);
        }
    }
    ::CloseHandle(token);
    return number;
}

unsigned long CurrentProcessNumber() { return ::GetCurrentProcessId(); }

}  // namespace detail

namespace {

// The wide system name; empty for an empty name.
std::wstring SystemName(const std::wstring& name)
{
    return name.empty() ? std::wstring() : detail::FromNative(SystemObjectName(name));
}

// The handle of a new object, or null when creation failed or the name was
// taken already (that object is left as it is).
HANDLE NewOnly(HANDLE handle)
{
    if (handle != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(handle);
        return nullptr;
    }
    return handle;
}

// The size of a section as the system keeps it (SectionBasicInformation of
// NtQuerySection): the size it was made with on Windows, whole pages under
// some emulations; 0 when it cannot be had (the view's size then).
size_t SectionSize(HANDLE section)
{
    struct _tagSectionBasicInformation {
        PVOID pBase;
        ULONG nAttributes;
        LARGE_INTEGER nMaximumSize;
    };
    using QuerySectionFn = LONG(NTAPI*)(HANDLE, int, PVOID, SIZE_T, PSIZE_T);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll != nullptr ? reinterpret_cast<QuerySectionFn>(
                                        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQuerySection")))
                                  : nullptr;
    _tagSectionBasicInformation info = {};
    if (query == nullptr || query(section, 0, &info, sizeof(info), nullptr) < 0 ||
        info.nMaximumSize.QuadPart <= 0) {
        return 0;
    }
    return static_cast<size_t>(info.nMaximumSize.QuadPart);
}

}  // namespace

// ---- CSharedMemory ----

CSharedMemory::~CSharedMemory() { Close(); }

bool CSharedMemory::Create(const std::wstring& name, size_t size)
{
    Close();
    const std::wstring sys = SystemName(name);
    if (sys.empty() || size == 0) return false;
    const ULONGLONG wide = size;
    HANDLE section = NewOnly(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                                  static_cast<DWORD>(wide >> 32),
                                                  static_cast<DWORD>(wide & 0xFFFFFFFFu), sys.c_str()));
    if (section == nullptr) return false;
    void* view = ::MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (view == nullptr) {
        ::CloseHandle(section);
        return false;
    }
    m_pView = static_cast<uint8_t*>(view);
    m_nSize = size;
    m_strName = detail::ToNative(sys);
    m_bOwner = true;
    m_hSection = section;
    return true;
}

bool CSharedMemory::Open(const std::wstring& name)
{
    Close();
    const std::wstring sys = SystemName(name);
    if (sys.empty()) return false;
    // SECTION_QUERY: for the section's exact size.
    HANDLE section = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE | SECTION_QUERY, FALSE, sys.c_str());
    if (section == nullptr) return false;
    void* view = ::MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    size_t size = SectionSize(section);
    if (view != nullptr && size == 0) {
        MEMORY_BASIC_INFORMATION info;
        if (::VirtualQuery(view, &info, sizeof(info)) == sizeof(info)) size = info.RegionSize;
    }
    if (view == nullptr || size == 0) {
        if (view != nullptr) ::UnmapViewOfFile(view);
        ::CloseHandle(section);
        return false;
    }
    m_pView = static_cast<uint8_t*>(view);
    m_nSize = size;
    m_strName = detail::ToNative(sys);
    m_bOwner = false;
    m_hSection = section;
    return true;
}

void CSharedMemory::Close()
{
    // The name goes with the last handle to the section, the peer's included.
    if (m_pView != nullptr) ::UnmapViewOfFile(m_pView);
    if (m_hSection != nullptr) ::CloseHandle(static_cast<HANDLE>(m_hSection));
    m_pView = nullptr;
    m_nSize = 0;
    m_strName.clear();
    m_bOwner = false;
    m_hSection = nullptr;
}

// ---- CNamedEvent ----

CNamedEvent::~CNamedEvent() { Close(); }

bool CNamedEvent::Create(const std::wstring& name)
{
    Close();
    const std::wstring sys = SystemName(name);
    if (sys.empty()) return false;
    // Auto-reset, not set: one Set releases one wait.
    HANDLE event = NewOnly(::CreateEventW(nullptr, FALSE, FALSE, sys.c_str()));
    if (event == nullptr) return false;
    m_pSem = event;
    m_strName = detail::ToNative(sys);
    m_bOwner = true;
    return true;
}

bool CNamedEvent::Open(const std::wstring& name)
{
    Close();
    const std::wstring sys = SystemName(name);
    if (sys.empty()) return false;
    HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, sys.c_str());
    if (event == nullptr) return false;
    m_pSem = event;
    m_strName = detail::ToNative(sys);
    m_bOwner = false;
    return true;
}

void CNamedEvent::Close()
{
    if (m_pSem != nullptr) ::CloseHandle(static_cast<HANDLE>(m_pSem));
    m_pSem = nullptr;
    m_strName.clear();
    m_bOwner = false;
}

bool CNamedEvent::Set() { return m_pSem != nullptr && ::SetEvent(static_cast<HANDLE>(m_pSem)) != FALSE; }

CNamedEvent::E_WAIT CNamedEvent::Wait(int timeoutMs)
{
    if (m_pSem == nullptr) return WAIT_FAILED;
    const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    switch (::WaitForSingleObject(static_cast<HANDLE>(m_pSem), limit)) {
        case WAIT_OBJECT_0:
            return WAIT_SIGNALED;
        case kSystemWaitTimeout:
            return WAIT_TIMEOUT;
        default:
            return WAIT_FAILED;
    }
}

// ---- CSharedMutex ----

CSharedMutex::~CSharedMutex() { Close(); }

bool CSharedMutex::Create(const std::wstring& name)
{
    Close();
    const std::wstring sys = SystemName(name);
    if (sys.empty()) return false;
    m_hMutex = NewOnly(::CreateMutexW(nullptr, FALSE, sys.c_str()));
    return m_hMutex != nullptr;
}

bool CSharedMutex::Open(const std::wstring& name)
{
    Close();
    const std::wstring sys = SystemName(name);
    if (sys.empty()) return false;
    m_hMutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, sys.c_str());
    return m_hMutex != nullptr;
}

void CSharedMutex::Close()
{
    if (m_hMutex != nullptr) ::CloseHandle(static_cast<HANDLE>(m_hMutex));
    m_hMutex = nullptr;
}

bool CSharedMutex::Lock()
{
    if (m_hMutex == nullptr) return false;
    // WAIT_ABANDONED: the holder died inside its critical section; the record
    // may be half-written, which every reader tolerates. It is ours now.
    const DWORD result = ::WaitForSingleObject(static_cast<HANDLE>(m_hMutex), INFINITE);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void CSharedMutex::Unlock()
{
    if (m_hMutex != nullptr) ::ReleaseMutex(static_cast<HANDLE>(m_hMutex));
}

}  // namespace platform
