// Appending one file to another, with an in-kernel copy where the file system
// offers one (no round trip of the bytes through user space).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Appends every byte of src to the end of dst (UTF-8 paths; dst must exist).
// Falls back to reading and writing through the caller's buffer when the
// kernel cannot copy between the two files. False on any failure to open,
// read or write; dst may then hold part of src.
bool AppendFile(const std::string& dst, const std::string& src, char* buffer, size_t bufferSize);

}  // namespace platform
