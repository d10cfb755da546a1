// Who owns a file or folder and who else may change it, on Windows: the
// current user's SID, the owners that count as this user or the system, the
// access list checks that stand for the owner and mode checks of the POSIX
// layer, and the security of folders private to this user.
#pragma once

#include <string>

#include "platform/SystemHeaders.h"

namespace platform {
namespace win32 {

// The SID of the user this process runs as (null when it cannot be had).
PSID CurrentUserSid();
// "S-1-5-..." for a SID.
std::string SidText(PSID sid);

// Whether a SID is this user or one that stands above every user: SYSTEM,
// the Administrators group (the owner of what an elevated administrator
// makes) and TrustedInstaller (the owner of the system's own files).
bool IsTrustedSid(PSID sid);

// Why the owner or the access list of the open object would let someone
// other than a trusted SID change it (for a folder: put, remove or rename
// entries); empty when nothing would. `rights` are the rights that count as
// changing it (kChangeRights for files and folders alike, any right at all
// for a folder that must be private, none to ask about the owner alone).
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
std::string SecurityProblem(HANDLE object, ACCESS_MASK rights);

// Security attributes whose access list grants this user alone full control,
// inherited by everything made inside (the list is protected: nothing of the
// parent's is inherited). Get() is null when it could not be built.
class CPrivateSecurity {
public:
    CPrivateSecurity();
    ~CPrivateSecurity();
    CPrivateSecurity(const CPrivateSecurity&) = delete;
    CPrivateSecurity& operator=(const CPrivateSecurity&) = delete;
    SECURITY_ATTRIBUTES* Get() { return m_pDescriptor != nullptr ? &m_attributes : nullptr; }
    // Gives an open object (opened with WRITE_DAC) this access list.
    bool ApplyTo(HANDLE object) const;

private:
    PSECURITY_DESCRIPTOR m_pDescriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

// Opens a folder without following a link; null when it is missing, is a
// link or reparse point, or is no folder. `access` is added to what
// OpenForQuery asks.
HANDLE OpenRealFolder(const std::wstring& systemPath, ACCESS_MASK access = 0);

}  // namespace win32
}  // namespace platform
