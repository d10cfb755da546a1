// The files of one download on disk: the part file of each segment beside the
// target, and whether a target already there is the remote file.
#pragma once

#include <cstdint>
#include <string>

// Paths are wide strings; both functions are thread-safe and never throw.

// The part file of segment `index` of a target: "<target>_<index>". Empty when
// that path does not fit whole: more than 1023 characters, a last component of
// more than 255 UTF-8 bytes (the longest name a file system takes), or no UTF-8
// form. A cut path would name some other file, so it is never made.
std::wstring MakePartPath(const std::wstring& targetPath, uint32_t index);
// A regular file with exactly this size and modification time (seconds since
// 1970): the remote file's, so an earlier download of it can be kept.
bool IsSameFile(const std::wstring& path, uint32_t size, int64_t time);
