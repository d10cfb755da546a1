// CCheckBoxUI: an option that toggles on each click.
#pragma once

#include "ui/toolkit/OptionUI.h"

// A click reports "click" before the check changes. Window thread only; owned by its parent.
class CCheckBoxUI : public COptionUI {
public:
    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;

    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool bCheck, bool bTriggerEvent = false) { Selected(bCheck, bTriggerEvent); }
    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;

protected:
    E_ACCROLE GetClassAccessibleRole() const override { return ACCROLE_CHECKBOX; }
};
