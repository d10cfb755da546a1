// CInstallCheckDialog: the choice when the product is installed already: reinstall, or open the installed
// program (second answer).
#pragma once

#include "ui/MessageDialog.h"

// Window thread only; see CMessageDialog for ownership and answers.
class CInstallCheckDialog : public CMessageDialog {
public:
    CInstallCheckDialog();

protected:
    const wchar_t* GetWindowClassName() const override { return L"CInstallCheckDialog"; }
    std::wstring GetSkinFile() override { return L"InstallCheckUI.xml"; }
    // The sigh picture first, then the texts.
    void ShowContent() override;
};
