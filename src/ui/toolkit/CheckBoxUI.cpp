// CCheckBoxUI: class name, interface and the "checked" attribute.
#include "ui/toolkit/CheckBoxUI.h"

std::wstring CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

CControlUI* CCheckBoxUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"CheckBox") return this;
    return COptionUI::GetInterface(sName);
}

// "checked" is passed on as "selected", so both names set the same state that GetCheck reads.
bool CCheckBoxUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    if (sName == L"checked") return COptionUI::SetAttribute(L"selected", sValue);
    return COptionUI::SetAttribute(sName, sValue);
}
