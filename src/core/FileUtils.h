// General file helpers on the platform layer's file-system operations:
// removal, kind, size, modification times, rename, folder chains and the
// check of a name that is to become one path component.
#pragma once

#include <cstdint>
#include <string>

// Paths are wide strings, converted to UTF-8 for the OS; times are seconds
// since 1970. Every function is thread-safe and never throws.

// Deletes a file; true when something was deleted. A missing file is no error.
bool RemoveFile(const std::wstring& path);
// The path exists and is not a directory (errors count as false).
bool IsRegularFile(const std::wstring& path);
// Last modification time of a regular file, else 0.
int64_t GetFileWriteTime(const std::wstring& path);
// Sets the modification time of a regular file; false otherwise.
bool SetFileWriteTime(const std::wstring& path, int64_t time);
// Existence check for files and folders.
bool FileExists(const std::wstring& path);
// Creates every missing folder of an absolute folder path. False for an empty
// path, the root alone, a path of 260 characters or more, or a failed mkdir.
bool CreateDirectories(const std::wstring& path);
// Renames a file, replacing one at `to`; false on failure.
bool RenameFile(const std::wstring& from, const std::wstring& to);
// Size of a regular file in bytes; -1 when it is missing or not a file.
int64_t GetFileSize64(const std::wstring& path);
// A name from outside (the last component of a link) may become a path
// component: refuses an empty name, "." and "..", and names holding '/',
// '\\' or a NUL.
bool IsSafeFileName(const std::wstring& name);
