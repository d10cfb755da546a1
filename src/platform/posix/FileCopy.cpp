// POSIX backend of the file copies: copy_file_range steps and pread/pwrite
// for AppendFile's shared loop (../FileCopy.cpp); O_NOFOLLOW | O_NONBLOCK
// opens checked with fstat for the small files a child process writes.
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileCopyDetail.h"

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

}  // namespace

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& data)
{
    data.clear();
    CFd in(OpenRegularForRead(path));
    return in.Get() >= 0 && detail::ReadUpTo(in.Get(), maxBytes, data);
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
    return detail::WriteAllAt(out.Get(), data.data(), data.size(), 0);
}

int64_t SystemKernelCopyStep(intptr_t in, int64_t& inOffset, intptr_t out, int64_t& outOffset, size_t length,
                             int& error)
{
    loff_t inPos = inOffset;
    loff_t outPos = outOffset;
    const ssize_t n =
        ::copy_file_range(static_cast<int>(in), &inPos, static_cast<int>(out), &outPos, length, 0);
    if (n < 0) {
        error = errno;
        return -1;
    }
    inOffset = inPos;
    outOffset = outPos;
    return n;
}

bool AppendFile(const std::string& dst, const std::string& src)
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
    const off_t end = ::lseek(out.Get(), 0, SEEK_END);
    if (end < 0) {
        return false;
    }
    return detail::AppendOpenFile(in.Get(), st.st_size, out.Get(), end);
}

namespace detail {

int64_t ReadAt(intptr_t file, char* buffer, size_t size, int64_t offset)
{
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

bool WriteAllAt(intptr_t file, const char* data, size_t size, int64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(static_cast<int>(file), data, size, static_cast<off_t>(offset));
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

}  // namespace detail

}  // namespace platform
