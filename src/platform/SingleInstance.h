// Single-instance lock: an exclusive flock on "<name>.lock" in the runtime
// folder, released by the kernel when the holder dies.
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

    // True when another process holds the name. When the lock cannot be
    // created at all, false (the installer runs without it).
    bool IsHeldElsewhere(const std::wstring& name);
    bool Holds() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace platform
