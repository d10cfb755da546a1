// CCloseDialog: the download window's close question: quit now, or start the installed product (second
// answer).
#pragma once

#include "ui/MessageDialog.h"

// Window thread only; see CMessageDialog for ownership and answers.
class CCloseDialog : public CMessageDialog {
public:
    CCloseDialog();

protected:
    const wchar_t* GetWindowClassName() const override { return L"CloseDialog"; }
    std::wstring GetSkinFile() override { return L"CloseUI.xml"; }
};
