// Well-known folders: profile, Downloads, temp, the executable's own, the
// private folder of this run for files that child processes write for us,
// and this user's own folder for the lock and the crash dump. Paths use the
// system's separator ('/' on POSIX, '\' on Windows).
#pragma once

#include <string>

namespace platform {

// $HOME (Windows: the profile folder, FOLDERID_Profile), without a trailing
// separator; empty when it cannot be had.
std::wstring GetProfileFolder();
// $TMPDIR or /tmp/ (Windows: GetTempPathW, which reads %TMP% and %TEMP%),
// always ending in the separator; empty when neither is usable.
std::wstring GetSystemTempFolder();
// This user's Downloads folder ("<profile>/Downloads"; Windows: the
// FOLDERID_Downloads known folder, wherever the user moved it), made when
// missing, ending in the separator; empty when it cannot be had.
std::wstring GetDownloadsFolder();
// Full path of the running executable; empty on failure.
std::wstring GetExecutablePath();
// Folder of the running executable, ending in the separator.
std::wstring GetExecutableFolder();
// True when the folder exists or was created with its missing parents.
bool CreateFolderChain(const std::wstring& folder);

// The folder under which this user's programs go, without a trailing
// separator. POSIX: "/opt" when the installer runs as root (effective uid 0),
// else the user's data home: $XDG_DATA_HOME when it is an absolute path, else
// "<profile>/.local/share". Windows: for an elevated administrator the
// folder of 32-bit programs (FOLDERID_ProgramFilesX86, "C:\Program Files
// (x86)", as the installer is a 32-bit program there even in an x64 build),
// else this user's own programs folder (FOLDERID_UserProgramFiles,
// "<local application data>\Programs"). Empty when there is none.
std::wstring GetProgramsFolder();
#ifdef _WIN32
// The rule of GetProgramsFolder with its inputs given: whether the process
// runs elevated, the 32-bit programs folder and this user's programs folder.
std::wstring ProgramsFolderFor(bool elevated, const std::wstring& programFilesX86,
                               const std::wstring& userProgramFiles);
#else
// The rule of GetProgramsFolder with its inputs given: the effective uid,
// $XDG_DATA_HOME (null when unset) and the profile folder as
// GetProfileFolder returns it.
std::wstring ProgramsFolderFor(unsigned long effectiveUid, const char* xdgDataHome,
                               const std::wstring& profile);
#endif

// The private folder of this run, for files a child process writes for the
// installer (progress files and their copies) and for the checked copies of
// packages, ending in the separator. Made on the first call under
// $XDG_RUNTIME_DIR when that is an absolute folder of this user closed to
// others, else under the temp folder: mkdtemp with mode 0700 on POSIX; on
// Windows a new folder whose access list grants this user alone (SYSTEM and
// the administrators are let pass when the folder is checked again). Later
// calls return the same folder while it still exists as this user's private
// folder, else make a new one. Empty when none can be made. Any thread.
std::wstring GetRunFolder();
// Removes the run folder with everything in it (links in it are removed,
// never followed). Any thread; called at shut-down, when no child writes
// there any more. A later GetRunFolder makes a new folder.
void RemoveRunFolder();

// This user's own folder for files that outlive a run and that every copy
// of the installer must find at the same place whatever its environment:
// the single-instance lock and the crash dump. Ends in the separator. It is
// "<temp>/tarnwick-<euid>/" (Windows: "<temp>\tarnwick-<user SID>\"; the
// temp folder of GetSystemTempFolder, never $XDG_RUNTIME_DIR, which one copy
// may have and another not), made private (mode 0700; Windows: an access
// list for this user alone) when missing. It is used only as a real folder
// (not a link) owned by the effective user (Windows: by this user, SYSTEM or
// the administrators); a wider mode or access list on it is narrowed. When
// another user took that name first, "<profile>/.cache/tarnwick-<euid>/"
// (Windows: "<profile>\AppData\Local\tarnwick-<user SID>\") under the same
// rules. Empty when neither can be had. Any thread.
std::wstring GetUserFolder();
// The rule of GetUserFolder with its inputs given: the temp folder and the
// profile folder (either may be empty), each as their getters return them.
std::wstring UserFolderFor(const std::wstring& temp, const std::wstring& profile);

}  // namespace platform
