// What the file copies of each system give the shared part (FileCopy.cpp):
// positioned reads and writes on native file handles, and the append loop
// that the shared part runs on two files each system has opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace detail {

// Reads at most `size` bytes at `offset`: the count, 0 at the end of the
// file, -1 on an error (an interrupted read is tried again).
int64_t ReadAt(intptr_t file, char* buffer, size_t size, int64_t offset);
// Reads the file from its start into `data`, at most maxBytes; false (and
// `data` empty) on a read error.
bool ReadUpTo(intptr_t file, size_t maxBytes, std::string& data);
// Writes all `size` bytes at `offset`; false on an error.
bool WriteAllAt(intptr_t file, const char* data, size_t size, int64_t offset);

// Appends the first `size` bytes of the open file `in` to `out` at
// `outEnd`: the kernel's steps (SetKernelCopyStep), the rest through a
// buffer once the kernel refuses. False on a failure and when `in` ends
// before `size` bytes.
bool AppendOpenFile(intptr_t in, int64_t size, intptr_t out, int64_t outEnd);

}  // namespace detail
}  // namespace platform
