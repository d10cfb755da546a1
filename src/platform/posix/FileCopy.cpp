// POSIX backend of the file copies: copy_file_range, else pread/pwrite
// through a 1 MiB buffer, for AppendFile; O_NOFOLLOW | O_NONBLOCK opens
// checked with fstat for the small files a child process writes.
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>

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

// Errors by which copy_file_range says that it cannot copy between these two
// files (another file system, a kernel or file system without it, a special
// file), as opposed to a failure of the files themselves (EIO, ENOSPC...).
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

// The largest count asked of the kernel in one step; it copies at most about
// 2 GiB per call anyway.
constexpr int64_t kKernelChunk = int64_t(1) << 30;

std::atomic<KernelCopyStep> g_kernelCopyStep{nullptr};

// The rest of an append that the kernel would not copy: `remaining` bytes
// from inOffset to outOffset through a buffer made for this copy.
bool CopyThroughBuffer(int in, int64_t inOffset, int out, int64_t outOffset, int64_t remaining)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFallbackBufferSize]);
    if (!buffer) {
        return false;
    }
    off_t outPos = static_cast<off_t>(outOffset);
    while (remaining > 0) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(remaining, kFallbackBufferSize));
        const ssize_t n = ::pread(in, buffer.get(), chunk, static_cast<off_t>(inOffset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return false;  // src is shorter than when it was opened
        }
        if (!WriteAll(out, buffer.get(), static_cast<size_t>(n), outPos)) {
            return false;
        }
        inOffset += n;
        remaining -= n;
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

void SetKernelCopyStep(KernelCopyStep step) { g_kernelCopyStep.store(step, std::memory_order_release); }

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
    int64_t inOffset = 0;
    int64_t outOffset = end;
    int64_t remaining = st.st_size;
    KernelCopyStep step = g_kernelCopyStep.load(std::memory_order_acquire);
    if (step == nullptr) {
        step = &SystemKernelCopyStep;
    }
    while (remaining > 0) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(remaining, kKernelChunk));
        int error = 0;
        const int64_t n = step(in.Get(), inOffset, out.Get(), outOffset, chunk, error);
        if (n > 0) {
            remaining -= n;
        } else if (n == 0) {
            return false;  // src is shorter than when it was opened
        } else if (error == EINTR) {
            continue;
        } else if (KernelCannotCopy(error)) {
            return CopyThroughBuffer(in.Get(), inOffset, out.Get(), outOffset, remaining);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace platform
