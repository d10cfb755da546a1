// Single-instance lock on Linux: an exclusive, non-blocking flock on a file in
// $XDG_RUNTIME_DIR (else the temp folder), held until the object goes away.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Folders.h"
#include "platform/posix/TextCodec.h"

namespace platform {

namespace {

std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat st;
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string folder = runtime;
            if (folder.back() != '/') {
                folder += '/';
            }
            return folder;
        }
    }
    return detail::ToNative(GetSystemTempFolder());
}

}  // namespace

CSingleInstanceLock::~CSingleInstanceLock()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CSingleInstanceLock::IsHeldElsewhere(const std::wstring& name, std::string* pHolderNote)
{
    if (m_fd >= 0) {
        return false;  // this object holds it already
    }
    std::string native;
    if (name.empty() || name.find(L'/') != std::wstring::npos || !detail::WideToNative(name, native) ||
        native.find('\0') != std::string::npos) {
        return false;  // no usable name: run without the lock
    }
    const std::string folder = LockFolder();
    if (folder.empty()) {
        return false;
    }
    const std::string path = folder + native + ".lock";
    // O_NOFOLLOW: the temp folder is shared, a planted symlink must not be
    // followed. O_CLOEXEC: spawned programs must not keep the lock alive.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK && pHolderNote != nullptr) {
            char note[kMaxNote];
            const ssize_t got = pread(fd, note, sizeof(note), 0);
            pHolderNote->assign(note, got > 0 ? static_cast<size_t>(got) : 0);
        }
        close(fd);
        return error == EWOULDBLOCK;
    }
    // A holder that died left its note behind.
    if (ftruncate(fd, 0) != 0) {
        // An unreadable note is only a missed message; the lock holds.
    }
    m_fd = fd;
    return false;
}

bool CSingleInstanceLock::SetNote(const std::string& note)
{
    if (m_fd < 0 || note.size() > kMaxNote) {
        return false;
    }
    if (ftruncate(m_fd, 0) != 0) {
        return false;
    }
    return pwrite(m_fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size());
}

}  // namespace platform
