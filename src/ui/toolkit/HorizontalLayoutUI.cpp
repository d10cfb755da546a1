// CHorizontalLayoutUI: left-to-right layout pass.
#include "ui/toolkit/HorizontalLayoutUI.h"

std::wstring CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

CControlUI* CHorizontalLayoutUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"HorizontalLayout") return this;
    return CContainerUI::GetInterface(sName);
}

// The control's own rectangle is stored first; FlowItems(true) then places the items inside that
// new rectangle.
void CHorizontalLayoutUI::SetPos(RECT rc)
{
    CControlUI::SetPos(rc);
    FlowItems(true);
}
