// The installation folder rules of the main window: the product folder
// appended to a chosen parent, and the check of a typed folder.
#pragma once

#include <string>

#include "ui/FolderWarning.h"

// Strips trailing separators and appends defaultDirName ("/Product", as
// Config.ini writes it; the system's separator in the result) unless the
// path's last component is already the product folder's name.
std::wstring ApplyDefaultFolderRule(std::wstring path, const std::wstring& defaultDirName);

// A folder picked in the folder picker: the product folder is appended
// (after stripping trailing separators) unless the path already ends in it.
std::wstring FolderFromPicker(std::wstring path, const std::wstring& defaultDirName);

// The folder "Install Now" installs into, or why it cannot be used.
struct TInstallFolder {
    std::wstring folder;  // with the product folder; set whatever the problem
    E_FOLDER_PROBLEM problem = E_FOLDER_PROBLEM::None;
};

// The folder "Install Now" installs into, from the edit box's text, checked
// without creating anything. White space is trimmed from both ends; a text
// that is too short or not an absolute path is replaced by contextFolder;
// then the default-folder rule applies. A text or a resulting folder that
// is too long, or a folder this user can neither create nor write in, gives
// the problem (TooLong, NotAllowed, ReadOnly, NotAFolder).
//
// The length limits are those of a drive path ("C:\" up to 260 characters);
// where full paths have no drive, one stands in for the drive letter and
// colon, so such a path may be 1 to 258 characters long ("/" is the
// shortest, a root).
TInstallFolder ValidateInstallFolder(const std::wstring& typed, const std::wstring& contextFolder,
                                     const std::wstring& defaultDirName);

// Creates a folder that ValidateInstallFolder accepted (with its parents)
// and checks that this user may write in it; None on success.
E_FOLDER_PROBLEM CreateInstallFolder(const std::wstring& folder);
