// CTextUI: a wrapping label.
#include "ui/toolkit/TextUI.h"

// Labels of this class wrap their words by default.
CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

std::wstring CTextUI::GetClass() const { return L"TextUI"; }

// "Text" is answered with this control; any other name goes to CLabelUI.
CControlUI* CTextUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Text") return this;
    return CLabelUI::GetInterface(sName);
}
