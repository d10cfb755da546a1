// The folder warning and the still-finishing notice, both one-answer dialogs.
#include "ui/FolderWarning.h"

#include "ui/NoticeDialog.h"

const wchar_t* FolderProblemText(E_FOLDER_PROBLEM problem)
{
    // Each refused reason maps to its own sentence, which the dialog shows under its heading.
    switch (problem) {
        case E_FOLDER_PROBLEM::NotAllowed:
            return L"You are not allowed to create or change this folder. Choose another folder.";
        case E_FOLDER_PROBLEM::ReadOnly:
            return L"The folder is on a read-only drive. Choose another folder.";
        case E_FOLDER_PROBLEM::TooLong:
            return L"The path is too long. Choose a shorter path.";
        case E_FOLDER_PROBLEM::NotAFolder:
            return L"The path leads to a file, not a folder. Choose another folder.";
        case E_FOLDER_PROBLEM::None:
            break;
    }
    // None, and any value outside the listed cases, gives the empty string.
    return L"";
}

void ShowFolderWarning(HWND hWndParent, E_FOLDER_PROBLEM problem)
{
    // The title, the fixed heading and the reason's sentence, run modally over hWndParent.
    CNoticeDialog dialog(L"Warning", L"This folder cannot be used.", FolderProblemText(problem));
    dialog.Run(hWndParent);
}

void ShowSetupFinishing()
{
    CNoticeDialog dialog(
        L"Installing...", L"Setup is still finishing",
        L"Vantrel Reclaimix setup is still finishing in the background. Please wait a moment, "
        L"then start the installer again.");
    // With a null parent the notice has no owner window.
    dialog.Run(nullptr);
}
