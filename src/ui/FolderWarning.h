// Why an installation folder cannot be used, and the warning that tells the
// user so.
#pragma once

#include "ui/toolkit/UIlib.h"

// The reasons a folder is refused, each with its own message.
enum class E_FOLDER_PROBLEM {
    None,        // usable
    NotAllowed,  // no right to create or write it
    ReadOnly,    // on a read-only file system
    TooLong,     // the path or one of its names is too long
    NotAFolder,  // the path, or a folder on it, is a file
};

// The message id that explains the problem (empty for None).
const wchar_t* FolderProblemText(E_FOLDER_PROBLEM problem);

// Window thread: the modal warning "This folder cannot be used." with the
// reason, over hWndParent (centred on the screen without one).
void ShowFolderWarning(HWND hWndParent, E_FOLDER_PROBLEM problem);

// Window thread: the modal notice shown by a copy of the installer started
// while an earlier copy's setup is still finishing.
void ShowSetupFinishing();
