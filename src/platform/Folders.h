// Well-known folders: profile, Downloads, temp, and the executable's own.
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

}  // namespace platform
