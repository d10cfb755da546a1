// CQuitDialog: the main window's quit confirmation.
#pragma once

#include "ui/MessageDialog.h"

// Window thread only; see CMessageDialog for ownership and answers.
class CQuitDialog : public CMessageDialog {
public:
    CQuitDialog();

protected:
    const wchar_t* GetWindowClassName() const override { return L"CQuitDialog"; }
    std::wstring GetSkinFile() override { return L"QuitUI.xml"; }
};
