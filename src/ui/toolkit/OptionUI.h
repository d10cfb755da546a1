// COptionUI: a button with a selected state; options of one group select one at a time.
#pragma once

#include "ui/toolkit/ButtonUI.h"

// A click reports "click" first and then changes the selection ("selectchanged").
// Window thread only; owned by its parent.
class COptionUI : public CButtonUI {
public:
    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;

    bool IsSelected() const { return m_bSelected; }
    // bTriggerEvent: send "selectchanged" when the state changes.
    virtual void Selected(bool bSelected, bool bTriggerEvent = true);
    const std::wstring& GetGroup() const { return m_sGroupName; }
    void SetGroup(const std::wstring& sGroup) { m_sGroupName = sGroup; }

    // Space toggles (or selects) a focused option; Enter is left to the default button.
    bool WantsKey(UINT vk) const override { return vk == VK_SPACE; }
    bool Activate() override;
    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;
    // Checkable, checked when selected. An option of a group is a radio
    // button pressed to select it; one without a group toggles.
    void GetAccessible(_tagAccessible& acc) const override;
    bool DoAccessibleAction(E_ACCACTION eAction) override;

protected:
    E_ACCROLE GetClassAccessibleRole() const override
    {
        return m_sGroupName.empty() ? ACCROLE_TOGGLEBUTTON : ACCROLE_RADIOBUTTON;
    }
    void PaintStatusImage(IUIRender& render) override;
    void PaintText(IUIRender& render) override;

    bool m_bSelected = false;
    std::wstring m_sGroupName;
    std::wstring m_sSelectedImage;
    std::wstring m_sSelectedHotImage;
    DWORDCOLOR m_dwSelectedTextColor = 0;
    DWORDCOLOR m_dwSelectedBkColor = 0;
};
