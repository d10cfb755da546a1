// CNoticeDialog: a message with one answer ("OK"), in the style of the
// question dialogs: why a folder cannot be used, or that an earlier setup is
// still finishing.
#pragma once

#include <string>

#include "ui/MessageDialog.h"

// Window thread only; see CMessageDialog for ownership. "OKbtn" (the default
// button) stores 1, the close button 0. The three texts are message ids,
// translated when the dialog is shown.
class CNoticeDialog : public CMessageDialog {
public:
    CNoticeDialog(std::wstring sTitleId, std::wstring sHeadingId, std::wstring sTextId);

    static constexpr int kWidth = 454;
    static constexpr int kHeight = 262;

    // Runs the dialog (CMessageDialog::Run) at its own size: 0 or 1.
    int Run(HWND hWndParent) { return CMessageDialog::Run(hWndParent, L"CNoticeDialog", kWidth, kHeight); }

protected:
    const wchar_t* GetWindowClassName() const override { return L"CNoticeDialog"; }
    std::wstring GetSkinFile() override { return L"NoticeUI.xml"; }
    // The caller's message ids become the texts' user data, then the texts
    // are translated as in every dialog.
    void ShowContent() override;

private:
    std::wstring m_strTitleId;
    std::wstring m_strHeadingId;
    std::wstring m_strTextId;
};
