// Single-instance lock: an exclusive flock on "<name>-<euid>.lock" in this
// user's own folder (GetUserFolder), released by the kernel when the holder
// dies.
#pragma once

#include <string>

namespace platform {

// Owned by the install context; movable, not copyable.
class CSingleInstanceLock {
public:
    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // True when another process holds the name; pHolderNote (when given)
    // then receives what the holder noted with SetNote (empty when nothing).
    // When the lock cannot be created at all, false (the installer runs
    // without it). Taking the lock clears an earlier holder's note. Only a
    // file of this user counts: a lock file or folder of another user is
    // never honoured, so it can neither stop this copy nor let two run.
    bool IsHeldElsewhere(const std::wstring& name, std::string* pHolderNote = nullptr);
    // The holder's note for later copies to read (a short word, at most
    // kMaxNote bytes). False when this object holds no lock or the note
    // cannot be written.
    bool SetNote(const std::string& note);

    static constexpr size_t kMaxNote = 64;
    bool Holds() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace platform
