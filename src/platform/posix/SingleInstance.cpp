// Single-instance lock on Linux: an exclusive, non-blocking flock on a file of
// this user in this user's own folder, held until the object goes away.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace platform {

namespace {

// Opens (creating it 0600) the lock file at a path in this user's own
// folder, refusing anything there that is not a regular file of this user:
// only root could have put it there, and its lock is not ours to honour.
// Such an entry is removed (the folder is ours) and a fresh file is made in
// its place. O_NOFOLLOW: a link is never followed; O_NONBLOCK: a FIFO
// cannot stall the open; O_CLOEXEC: spawned programs must not keep the lock
// alive. -1 when no file of ours can be had.
int OpenOwnLockFile(const std::string& path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (attempt > 0 ? O_EXCL : 0);
        const int fd = open(path.c_str(), flags, 0600);
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
                return fd;
            }
            close(fd);
        } else if (errno != ELOOP && errno != ENXIO && errno != EACCES && errno != EPERM && errno != EEXIST) {
            return -1;
        }
        if (attempt == 0 && unlink(path.c_str()) != 0 && errno != ENOENT) {
            // A folder under the name: not something this user made; no lock.
            return -1;
        }
    }
    return -1;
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
    // One place for every copy of this user, whether or not it was started
    // with $XDG_RUNTIME_DIR; the name carries the user id as well.
    const std::string folder = detail::ToNative(GetUserFolder());
    if (folder.empty()) {
        return false;
    }
    const std::string path =
        folder + native + "-" + std::to_string(static_cast<unsigned long>(geteuid())) + ".lock";
    const int fd = OpenOwnLockFile(path);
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
