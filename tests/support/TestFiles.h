// Deterministic test content of any size and SHA-256 digests of files and
// strings, so that a served file and a downloaded copy can be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The pattern is a pure function of (seed, offset): each 8-byte word at
// offset 8*i is splitmix64(seed, i), little-endian. Any slice can be produced
// without the bytes before it, which lets a server generate large bodies and
// ranges on the fly that match a file written by WritePatternFile.
void FillPattern(uint64_t seed, uint64_t offset, char* buffer, size_t length);

// The first `size` bytes of the pattern as a string (for small files).
std::string PatternBytes(uint64_t size, uint64_t seed = 1);

// Writes `size` bytes of the pattern to path (replacing it). False on any
// I/O error.
bool WritePatternFile(const std::string& path, uint64_t size, uint64_t seed = 1);

// Lower-case hex SHA-256; empty when the file cannot be read.
std::string Sha256OfFile(const std::string& path);
std::string Sha256OfString(const std::string& data);

// Whole file as a string; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes data to path (replacing it). False on error.
bool WriteFileBytes(const std::string& path, const std::string& data);

// Makes one folder (its parent must exist); false when it exists already or
// cannot be made.
bool MakeDirectory(const std::string& path);
// A symbolic link at `link` to `target` (which need not exist). False where
// the system makes none for this process (Windows without the privilege or
// developer mode, wine).
bool MakeSymbolicLink(const std::string& target, const std::string& link);

// The path with every '/' replaced by the system's separator ('\' on
// Windows), so that one table of paths serves every system.
std::wstring WithSystemSeparators(std::wstring path);
std::string WithSystemSeparators(std::string path);

// A file:// URL of a local path: "file:///tmp/x", "file:///C:/dir/x".
std::string FileUrl(const std::string& path);

// What stat() (_wstat64 on Windows) says of path (links followed): whether
// something is there, its size in bytes and its modification time in seconds
// since 1970; -1 when it cannot be read.
bool PathExists(const std::string& path);
int64_t FileSize(const std::string& path);
int64_t FileMtime(const std::string& path);
