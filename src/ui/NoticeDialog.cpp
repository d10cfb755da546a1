// CNoticeDialog: the caller's texts and the single answer.
#include "ui/NoticeDialog.h"

#include <utility>

CNoticeDialog::CNoticeDialog(std::wstring sTitleId, std::wstring sHeadingId, std::wstring sTextId)
    : CMessageDialog(L"OKbtn", std::wstring()),
      m_strTitleId(std::move(sTitleId)),
      m_strHeadingId(std::move(sHeadingId)),
      m_strTextId(std::move(sTextId))
{
    m_vecTextControls = {L"TipTitle", L"TipstextTitle", L"Tipstext", L"OKbtn"};
}

void CNoticeDialog::ShowContent()
{
    const std::pair<const wchar_t*, const std::wstring*> texts[] = {
        {L"TipTitle", &m_strTitleId}, {L"TipstextTitle", &m_strHeadingId}, {L"Tipstext", &m_strTextId}};
    for (const auto& text : texts) {
        if (CControlUI* control = m_PaintManager.FindControl(text.first)) control->SetUserData(*text.second);
    }
    // A notice tells rather than asks: the exclamation picture.
    SetMessageImage(kSighImage);
    RefreshTexts();
}
