// The installation folder rules of the main window: the product folder
// appended to a chosen parent, and the check of a typed folder.
#pragma once

#include <string>

// Strips trailing separators and appends defaultDirName ("/Product") unless
// the path's last component is already the product folder's name.
std::wstring ApplyDefaultFolderRule(std::wstring path, const std::wstring& defaultDirName);

// A folder picked in the folder picker: the product folder is appended
// (after stripping trailing separators) unless the path already ends in it.
std::wstring FolderFromPicker(std::wstring path, const std::wstring& defaultDirName);

// The folder "Install Now" installs into, from the edit box's text. White
// space is trimmed from both ends; a text that is too short or too long, not
// an absolute path, or a folder that neither exists nor can be created is
// replaced by contextFolder; then the default-folder rule applies. Empty
// when the resulting folder neither exists nor can be created. May create
// the typed folder and the result (with their parents).
//
// The length limits are those of a drive path ("C:\" up to 260 characters);
// an absolute path stands in for the drive letter and colon, so a native
// path may be 1 to 258 characters long ("/" is the shortest, a root).
std::wstring ValidateInstallFolder(const std::wstring& typed, const std::wstring& contextFolder,
                                   const std::wstring& defaultDirName);
