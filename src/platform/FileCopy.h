// Appending one file to another, with an in-kernel copy where the file system
// offers one (no round trip of the bytes through user space); reading and
// copying small files that another process writes, without following links.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Appends every byte of src to the end of dst (UTF-8 paths; dst must exist).
// Falls back to reading and writing through the caller's buffer when the
// kernel cannot copy between the two files. False on any failure to open,
// read or write; dst may then hold part of src.
bool AppendFile(const std::string& dst, const std::string& src, char* buffer, size_t bufferSize);

// Reads at most maxBytes from the start of a regular file (UTF-8 path). The
// file is opened without following a link and without blocking, and only a
// regular file counts: a link, FIFO, device or socket is refused at once.
// False when it cannot be opened, is no regular file or a read fails; data
// then is empty.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& data);

// Copies at most maxBytes of the regular file src (read as ReadRegularFile
// does) into a new file dst. dst is removed first in every case (a link
// there is removed, not followed); the new one is created exclusively, never
// through a link, with mode 0600. False on any failure; dst is then absent
// or holds only a part of the bytes.
bool CopyRegularFile(const std::string& src, const std::string& dst, size_t maxBytes);

}  // namespace platform
