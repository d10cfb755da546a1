// Appending one file to another, copied by the kernel where the file system
// offers that and through a small buffer where it does not; reading and
// copying small files that another process writes, without following links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Appends every byte of src to the end of dst (UTF-8 paths; dst must exist).
// The kernel copies the bytes where the file system offers that (no round
// trip through user space); where it refuses, the rest goes through a buffer
// of kFallbackBufferSize bytes allocated for that call only. False on any
// failure to open, read or write, and when src ends before the size it had
// when opened; dst may then hold part of src.
bool AppendFile(const std::string& dst, const std::string& src);

// Buffer of the copy through user space when the kernel cannot copy.
constexpr size_t kFallbackBufferSize = size_t(1) << 20;

// One step of the in-kernel copy: at most `length` bytes from the open file
// `in` at inOffset to the open file `out` at outOffset (native descriptors),
// both offsets advanced by the count returned. Returns that count, 0 when
// `in` has no byte at inOffset, or -1 with the system's error number in
// `error`. A count below `length` is no error: the caller goes on.
using KernelCopyStep = int64_t (*)(intptr_t in, int64_t& inOffset, intptr_t out, int64_t& outOffset,
                                   size_t length, int& error);
// The system's step (copy_file_range on Linux; Windows has none and reports
// ENOSYS, so the buffer copies everything there).
int64_t SystemKernelCopyStep(intptr_t in, int64_t& inOffset, intptr_t out, int64_t& outOffset, size_t length,
                             int& error);
// Replaces the step AppendFile uses, so that tests can make the kernel
// refuse, copy short, be interrupted or fail part-way; null restores the
// system's. Any thread; a copy already running may still use the old one.
void SetKernelCopyStep(KernelCopyStep step);

// Reads at most maxBytes from the start of a regular file (UTF-8 path). The
// file is opened without following a link and without blocking, and only a
// regular file counts: a link, FIFO, device or socket is refused at once.
// False when it cannot be opened, is no regular file or a read fails; data
// then is empty.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& data);

// Copies at most maxBytes of the regular file src (read as ReadRegularFile
// does) into a new file dst. dst is removed first in every case (a link
// there is removed, not followed); the new one is created exclusively, never
// through a link, with mode 0600 (Windows: an access list for this user
// alone). False on any failure; dst is then absent or holds only a part of
// the bytes.
bool CopyRegularFile(const std::string& src, const std::string& dst, size_t maxBytes);

}  // namespace platform
