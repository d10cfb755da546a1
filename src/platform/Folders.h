// Well-known folders: profile, Downloads, temp, the executable's own, the
// private folder of this run for files that child processes write for us,
// and this user's own folder for the lock and the crash dump.
#pragma once

#include <string>

namespace platform {

// $HOME; empty when it cannot be had.
std::wstring GetProfileFolder();
// $TMPDIR or /tmp/, always ending in '/'; empty when neither is usable.
std::wstring GetSystemTempFolder();
// Full path of the running executable; empty on failure.
std::wstring GetExecutablePath();
// Folder of the running executable, ending in '/'.
std::wstring GetExecutableFolder();
// True when the folder exists or was created with its missing parents.
bool CreateFolderChain(const std::wstring& folder);

// The folder under which this user's programs go, without a trailing '/':
// "/opt" when the installer runs as root (effective uid 0), else the user's
// data home: $XDG_DATA_HOME when it is an absolute path, else
// "<profile>/.local/share". Empty when there is no profile folder either.
std::wstring GetProgramsFolder();
// The rule of GetProgramsFolder with its inputs given: the effective uid,
// $XDG_DATA_HOME (null when unset) and the profile folder as
// GetProfileFolder returns it.
std::wstring ProgramsFolderFor(unsigned long effectiveUid, const char* xdgDataHome,
                               const std::wstring& profile);

// The private folder of this run, for files a child process writes for the
// installer (progress files and their copies), ending in '/'. Made on the
// first call (mkdtemp, mode 0700) under $XDG_RUNTIME_DIR when that is an
// absolute folder of this user closed to others, else under the temp
// folder; later calls return the same folder while it still exists as this
// user's private folder, else make a new one. Empty when none can be made.
// Any thread.
std::wstring GetRunFolder();
// Removes the run folder with everything in it (links in it are removed,
// never followed). Any thread; called at shut-down, when no child writes
// there any more. A later GetRunFolder makes a new folder.
void RemoveRunFolder();

// This user's own folder for files that outlive a run and that every copy
// of the installer must find at the same place whatever its environment:
// the single-instance lock and the crash dump. Ends in '/'. It is
// "<temp>/tarnwick-<euid>/" (the temp folder of GetSystemTempFolder, never
// $XDG_RUNTIME_DIR, which one copy may have and another not), made with mode
// 0700 when missing. It is used only as a real folder (not a link) owned by
// the effective user; a wider mode on it is narrowed to 0700. When another
// user took that name first, "<profile>/.cache/tarnwick-<euid>/" under the
// same rules. Empty when neither can be had. Any thread.
std::wstring GetUserFolder();
// The rule of GetUserFolder with its inputs given: the temp folder and the
// profile folder (either may be empty), each as their getters return them.
std::wstring UserFolderFor(const std::wstring& temp, const std::wstring& profile);

}  // namespace platform
