// File-system operations on paths (wide strings, UTF-8 at the OS): existence,
// kind, size, modification time, removal, rename, folders and whether this
// user may write in them. The rest of the installer touches the file system
// through these (or core/FileUtils on top).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace platform {

// Every function is thread-safe, never throws, and treats a path that has no
// UTF-8 form or holds a NUL as missing (false, -1 or 0).

// Something exists at the path (a dangling link counts as missing).
bool PathExists(const std::wstring& path);
// A folder (following links).
bool IsFolder(const std::wstring& path);
// Size of a regular file (following links); -1 for anything else or missing.
int64_t GetRegularFileSize(const std::wstring& path);
// Modification time in seconds since 1970 (following links); false when
// there is nothing at the path.
bool GetModificationTime(const std::wstring& path, int64_t& time);
// Sets the modification time to whole seconds since 1970 (following links);
// the access time stays.
bool SetModificationTime(const std::wstring& path, int64_t time);
// Removes a file or link (never a folder); false when nothing was removed.
bool RemoveNonFolder(const std::wstring& path);
// Renames, replacing a file at `to` (atomic within one file system).
bool RenamePath(const std::wstring& from, const std::wstring& to);
// The open file is still the file at the path: false when it was deleted
// (no name links to it any more), when the path now leads to another file,
// or when either cannot be asked.
bool IsOpenFileAtPath(std::FILE* file, const std::wstring& path);
// std::fopen of a wide path (UTF-16 on Windows, so that names beyond the ANSI
// code page open too); null with errno set on failure.
std::FILE* OpenFile(const std::wstring& path, const char* mode);
// Creates one folder (mode 0755 before the umask); false when it exists or
// cannot be made.
bool MakeFolder(const std::wstring& path);

// Why this user cannot have a folder to write in at an absolute path,
// without changing anything on disk; empty when the folder exists and this
// user may create entries in it, or when it is missing and its nearest
// existing parent is such a folder. The rights are those of the effective
// user, asked of the system (so a read-only mount and access lists count).
// Errors are in the generic category: permission_denied or
// operation_not_permitted, read_only_file_system, filename_too_long,
// not_a_directory (a file stands on the path), or whatever else the system
// reports; invalid_argument for a relative path or one without a native form.
std::error_code CheckFolderWritable(const std::wstring& folder);
// Creates the folder with its missing parents (mode 0755 before the umask),
// then checks it as CheckFolderWritable does. Empty on success, else the
// error of the step that failed (file_exists never: a file in the way is
// not_a_directory). Folders made before a failing step stay.
std::error_code CreateWritableFolder(const std::wstring& folder);

// Whether a file that the installer reads or loads from beside its
// executable (the effect library, Config.ini, layouts, language files) may
// be used: it must be a regular file, not a link, owned by the effective
// user or root and not writable by group or others, and the folder it lies
// in (links followed) must be owned and closed in the same way, so that no
// one else can have planted or swapped it. True when it may be used; else
// false with the reason in `why`, which stays empty when there is nothing at
// the path (a missing file is no one's plant: the caller's usual fallback).
// Windows: a regular file that is no link or reparse point, owned by this
// user, SYSTEM, the administrators or TrustedInstaller, and whose access list
// (and that of its folder, owned alike) lets no one else write, delete or
// change it, nor add, remove or rename entries in the folder.
bool IsTrustedFile(const std::wstring& path, std::string& why);
// True when a file is at the path but IsTrustedFile refuses it; that is
// then said in one line on standard error ("tarnwick: not using <path>:
// <why>"). False for a file that may be used and for a missing one.
bool IsRefusedFile(const std::wstring& path);
// The same line for a refusal found elsewhere (a library the loader refused).
void ReportRefusedFile(const std::wstring& path, const std::string& why);

}  // namespace platform
