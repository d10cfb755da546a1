// Owners and access lists on Windows: the current user from the process
// token, well-known SIDs, the walk over a DACL's allowing entries, and the
// private access list given to the folders of a run.
#include "platform/win32/FileSecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/TextCodec.h"
#include "platform/win32/SystemPath.h"

namespace platform {
namespace win32 {

namespace {

// The token's user, read once: a process never changes user.
std::vector<BYTE> ReadUserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    // The token is closed by this handle on every return below, including the failing ones.
    CHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The first call only reports the needed size into `size`. A zero size means even that failed,
    // so the second call is skipped.
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // The SID points into the token buffer, so it is copied to a vector of its exact length before
    // that buffer goes out of scope. An empty vector tells CurrentUserSid that the user could not
    // be had.
    std::vector<BYTE> copy(::GetLengthSid(sid));
    if (!::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) {
        return {};
    }
    return copy;
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    // The vector is sized for the largest SID. CreateWellKnownSid writes the real length into
    // `size`, and the vector is cut to it; for example, a SID with one subauthority takes 12
    // bytes.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
        return {};
    }
    sid.resize(size);
    return sid;
}

std::vector<BYTE> SidFromText(const wchar_t* text)
{
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(text, &sid)) {
        return {};
    }
    // The SID is copied so the block the system allocated can be freed at once. On failure the
    // vector is empty, and SameSid treats that as matching nothing.
    std::vector<BYTE> copy(static_cast<const BYTE*>(sid), static_cast<const BYTE*>(sid) + ::GetLengthSid(sid));
    ::LocalFree(sid);
    return copy;
}

bool SameSid(const std::vector<BYTE>& known, PSID sid)
{
    // An empty vector, meaning a SID that could not be built, never matches, so a failed lookup
    // never makes a SID trusted.
    return !known.empty() && ::EqualSid(const_cast<BYTE*>(known.data()), sid);
}

// The allowing entries of a DACL that apply to the object itself.
template <typename Visit>
void ForEachAllowingEntry(PACL dacl, Visit visit)
{
    // An entry that cannot be read is skipped and the walk goes on. Denying entries and every
    // other type are ignored, so the visitor sees only grants.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) {
            continue;
        }
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;  // only for what is made inside later
        }
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
            // Both begin with the same mask and SID.
            ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            visit(allowed->Mask, reinterpret_cast<PSID>(&allowed->SidStart));
        }
    }
}

}  // namespace

PSID CurrentUserSid()
{
    // The SID is built on the first call only. A failure is kept as well, so every later call
    // returns null without trying again.
    static std::vector<BYTE> sid = ReadUserSid();
    return sid.empty() ? nullptr : reinterpret_cast<PSID>(sid.data());
}

std::string SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (sid == nullptr || !::ConvertSidToStringSidW(sid, &text)) {
        return "an unknown SID";
    }
    const std::string result = detail::ToNative(text);
    ::LocalFree(text);
    return result;
}

bool IsTrustedSid(PSID sid)
{
    static const std::vector<BYTE> system = WellKnownSid(WinLocalSystemSid);
    static const std::vector<BYTE> administrators = WellKnownSid(WinBuiltinAdministratorsSid);
    // NT SERVICE\TrustedInstaller: a service SID, so not among the well-known types.
    static const std::vector<BYTE> installer =
        SidFromText(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
    const PSID user = CurrentUserSid();
    // A null or malformed SID is never trusted, whatever the comparisons below would say.
    if (sid == nullptr || !::IsValidSid(sid)) {
        return false;
    }
    return (user != nullptr && ::EqualSid(user, sid)) || SameSid(system, sid) || SameSid(administrators, sid) ||
           SameSid(installer, sid);
}

std::string SecurityProblem(HANDLE object, ACCESS_MASK rights)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Only the owner and the DACL are read. Both pointers point into `descriptor`, the single
    // block freed before returning.
    const DWORD error = ::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        return "its security cannot be read: " + ErrorText(error);
    }
    std::string problem;
    // The owner is checked first because an owner can rewrite the access list, whatever the list
    // grants.
    if (!IsTrustedSid(owner)) {
        problem = "owned by " + SidText(owner) + ", neither this user, the system nor the administrators";
    } else if (dacl == nullptr && rights != 0) {
        problem = "open to everyone (no access list)";
    } else if (dacl != nullptr) {
        // The owner's own rights are the owner's: an "owner rights" entry
        // follows the owner checked above.
        static const std::vector<BYTE> ownerRights = WellKnownSid(WinCreatorOwnerRightsSid);
        ForEachAllowingEntry(dacl, [&](ACCESS_MASK mask, PSID sid) {
            // Only the first offending entry is reported. For example, with kChangeRights, an
            // entry granting another user's SID FILE_WRITE_DATA yields "writable by others
            // (S-...)"; with any other `rights` the text says "open to others".
            if (problem.empty() && (mask & rights) != 0 && !IsTrustedSid(sid) && !SameSid(ownerRights, sid)) {
                problem = (rights == kChangeRights ? "writable by others (" : "open to others (") + SidText(sid) + ")";
            }
        });
    }
    ::LocalFree(descriptor);
    return problem;
}

CPrivateSecurity::CPrivateSecurity()
{
    const PSID user = CurrentUserSid();
    if (user == nullptr) {
        return;
    }
    // Protected (P), full access (FA) for the user, inherited by files (OI)
    // and folders (CI) made inside.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + detail::FromNative(SidText(user)) + L")";
    // If the conversion fails, m_pDescriptor stays null, so Get() returns null and ApplyTo
    // refuses.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &m_pDescriptor,
                                                                nullptr)) {
        m_pDescriptor = nullptr;
        return;
    }
    // The attributes are filled only once the descriptor exists and point into it. bInheritHandle
    // FALSE keeps handles made with them from passing to child processes.
    m_attributes.nLength = sizeof(m_attributes);
    m_attributes.lpSecurityDescriptor = m_pDescriptor;
    m_attributes.bInheritHandle = FALSE;
}

CPrivateSecurity::~CPrivateSecurity()
{
    if (m_pDescriptor != nullptr) {
        ::LocalFree(m_pDescriptor);
    }
}

bool CPrivateSecurity::ApplyTo(HANDLE object) const
{
    if (m_pDescriptor == nullptr) {
        return false;
    }
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    // A descriptor without a DACL is refused rather than applied, since applying one would leave
    // the object open to everyone.
    if (!::GetSecurityDescriptorDacl(m_pDescriptor, &present, &dacl, &defaulted) || !present) {
        return false;
    }
    // The protected flag cuts inheritance from the parent, so the object keeps only this user's
    // entry.
    return ::SetSecurityInfo(object, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

HANDLE OpenRealFolder(const std::wstring& systemPath, ACCESS_MASK access)
{
    // Backup semantics let CreateFileW open a folder, and the reparse-point flag opens a link as
    // itself. READ_CONTROL lets SecurityProblem read the owner and DACL through this handle.
    HANDLE folder = ::CreateFileW(systemPath.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL | access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The checks run on the open handle, so a swap after them cannot matter. On failure the handle
    // is closed and null is returned, not INVALID_HANDLE_VALUE.
    if (!::GetFileInformationByHandle(folder, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(folder);
        return nullptr;
    }
    return folder;
}

}  // namespace win32
}  // namespace platform
