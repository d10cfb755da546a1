// CListLabelElementUI: class name and interfaces of a list item.
#include "ui/toolkit/ListLabelElementUI.h"

CListLabelElementUI::CListLabelElementUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT; }

std::wstring CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

CControlUI* CListLabelElementUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"ListLabelElement" || sName == L"ListItem") return this;
    return CLabelUI::GetInterface(sName);
}
