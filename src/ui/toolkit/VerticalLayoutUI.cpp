// CVerticalLayoutUI: top-to-bottom layout pass.
#include "ui/toolkit/VerticalLayoutUI.h"

std::wstring CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

// "VerticalLayout" is answered with this control; any other name goes to CContainerUI.
CControlUI* CVerticalLayoutUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"VerticalLayout") return this;
    return CContainerUI::GetInterface(sName);
}

// The new rectangle is stored first, so that FlowItems places the items inside it.
void CVerticalLayoutUI::SetPos(RECT rc)
{
    CControlUI::SetPos(rc);
    FlowItems(false);
}
