// CRestartDialog: asks before the computer restarts, so that nobody loses
// unsaved work in other programs to a single click.
#pragma once

#include "ui/MessageDialog.h"

// Window thread only; see CMessageDialog for ownership and answers.
// "Restartbtn" answers 1 (restart now); "Cancelbtn", the default button,
// answers 2; the close button 0. Only 1 may restart the computer.
class CRestartDialog : public CMessageDialog {
public:
    CRestartDialog();

    static constexpr int kWidth = 454;
    static constexpr int kHeight = 262;

protected:
    const wchar_t* GetWindowClassName() const override { return L"CRestartDialog"; }
    std::wstring GetSkinFile() override { return L"RestartUI.xml"; }
};
