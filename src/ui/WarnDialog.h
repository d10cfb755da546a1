// CWarnDialog: the caution shown before installing (not installed yet).
#pragma once

#include "ui/MessageDialog.h"

// Window thread only; see CMessageDialog for ownership and answers.
class CWarnDialog : public CMessageDialog {
public:
    CWarnDialog();

protected:
    const wchar_t* GetWindowClassName() const override { return L"CWarnDialog"; }
    std::wstring GetSkinFile() override { return L"WarnUI.xml"; }
};
