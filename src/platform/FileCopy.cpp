// The part of the file copies that every system shares: the in-kernel step in
// use, and AppendFile's loop of steps, which hands the rest to a 1 MiB buffer
// once the kernel says it cannot copy between the two files, and the read of
// a small file into memory.
#include "platform/FileCopy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>

#include "platform/FileCopyDetail.h"

namespace platform {

namespace {

// Errors by which a step says that the kernel cannot copy between these two
// files (another file system, a kernel or file system without it, a special
// file, a system without such a call), as opposed to a failure of the files
// themselves (EIO, ENOSPC...).
bool KernelCannotCopy(int error)
{
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == EPERM ||
           error == EBADF;
}

// The largest count asked of the kernel in one step; Linux copies at most
// about 2 GiB per call anyway.
constexpr int64_t kKernelChunk = int64_t(1) << 30;

std::atomic<KernelCopyStep> g_kernelCopyStep{nullptr};

// The rest of an append that the kernel would not copy: `remaining` bytes
// from inOffset to outOffset through a buffer made for this copy.
bool CopyThroughBuffer(intptr_t in, int64_t inOffset, intptr_t out, int64_t outOffset, int64_t remaining)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFallbackBufferSize]);
    if (!buffer) {
        return false;
    }
    while (remaining > 0) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(remaining, kFallbackBufferSize));
        const int64_t n = detail::ReadAt(in, buffer.get(), chunk, inOffset);
        if (n <= 0) {
            return false;  // an error, or src is shorter than when it was opened
        }
        if (!detail::WriteAllAt(out, buffer.get(), static_cast<size_t>(n), outOffset)) {
            return false;
        }
        inOffset += n;
        outOffset += n;
        remaining -= n;
    }
    return true;
}

}  // namespace

void SetKernelCopyStep(KernelCopyStep step) { g_kernelCopyStep.store(step, std::memory_order_release); }

namespace detail {

bool AppendOpenFile(intptr_t in, int64_t size, intptr_t out, int64_t outEnd)
{
    int64_t inOffset = 0;
    int64_t outOffset = outEnd;
    int64_t remaining = size;
    KernelCopyStep step = g_kernelCopyStep.load(std::memory_order_acquire);
    if (step == nullptr) {
        step = &SystemKernelCopyStep;
    }
    while (remaining > 0) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(remaining, kKernelChunk));
        int error = 0;
        const int64_t n = step(in, inOffset, out, outOffset, chunk, error);
        if (n > 0) {
            remaining -= n;
        } else if (n == 0) {
            return false;  // src is shorter than when it was opened
        } else if (error == EINTR) {
            continue;
        } else if (KernelCannotCopy(error)) {
            return CopyThroughBuffer(in, inOffset, out, outOffset, remaining);
        } else {
            return false;
        }
    }
    return true;
}


bool ReadUpTo(intptr_t file, size_t maxBytes, std::string& data)
{
    data.assign(maxBytes, '\0');
    size_t got = 0;
    while (got < maxBytes) {
        const int64_t n = ReadAt(file, &data[got], maxBytes - got, static_cast<int64_t>(got));
        if (n < 0) {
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

}  // namespace detail

}  // namespace platform
