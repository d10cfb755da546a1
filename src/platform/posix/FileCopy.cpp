// POSIX backend of the file copies: copy_file_range, else pread/pwrite, for
// AppendFile; O_NOFOLLOW | O_NONBLOCK opens checked with fstat for the small
// files a child process writes.
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

class CFd {
public:
    explicit CFd(int fd) : m_nFd(fd) {}
    ~CFd()
    {
        if (m_nFd >= 0) {
            ::close(m_nFd);
        }
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_nFd; }

private:
    int m_nFd;
};

bool KernelCannotCopy(int error)
{
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == EPERM ||
           error == EBADF;
}

bool WriteAll(int fd, const char* data, size_t size, off_t& offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Opens a regular file for reading: no link followed, no wait for a FIFO
// writer or a device, and the type checked on the descriptor itself (so a
// swap between a check and the open cannot matter). -1 otherwise.
int OpenRegularForRead(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ReadUpTo(int fd, size_t maxBytes, std::string& data)
{
    data.clear();
    data.resize(maxBytes);
    size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(fd, &data[got], maxBytes - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            data.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return true;
}

}  // namespace

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& data)
{
    data.clear();
    CFd in(OpenRegularForRead(path));
    return in.Get() >= 0 && ReadUpTo(in.Get(), maxBytes, data);
}

bool CopyRegularFile(const std::string& src, const std::string& dst, size_t maxBytes)
{
    if (::unlink(dst.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    std::string data;
    if (!ReadRegularFile(src, maxBytes, data)) {
        return false;
    }
    CFd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) {
        return false;
    }
    off_t offset = 0;
    return WriteAll(out.Get(), data.data(), data.size(), offset);
}

bool AppendFile(const std::string& dst, const std::string& src, char* buffer, size_t bufferSize)
{
    CFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        return false;
    }
    CFd out(::open(dst.c_str(), O_WRONLY | O_CLOEXEC));
    if (out.Get() < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(in.Get(), &st) != 0) {
        return false;
    }
    off_t outOffset = ::lseek(out.Get(), 0, SEEK_END);
    if (outOffset < 0) {
        return false;
    }
    off_t inOffset = 0;
    off_t remaining = st.st_size;
    bool kernel = true;
    while (remaining > 0) {
        if (kernel) {
            const size_t chunk = static_cast<size_t>(std::min<off_t>(remaining, off_t(1) << 30));
            const ssize_t n = ::copy_file_range(in.Get(), &inOffset, out.Get(), &outOffset, chunk, 0);
            if (n > 0) {
                remaining -= n;
                continue;
            }
            if (n == 0) {
                break;  // the source ended early
            }
            if (errno == EINTR) {
                continue;
            }
            if (!KernelCannotCopy(errno) || buffer == nullptr || bufferSize == 0) {
                return false;
            }
            kernel = false;
            continue;
        }
        const size_t chunk = static_cast<size_t>(std::min<off_t>(remaining, static_cast<off_t>(bufferSize)));
        const ssize_t n = ::pread(in.Get(), buffer, chunk, inOffset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        if (!WriteAll(out.Get(), buffer, static_cast<size_t>(n), outOffset)) {
            return false;
        }
        inOffset += n;
        remaining -= n;
    }
    return true;
}

}  // namespace platform
