// CListLabelElementUI: one text item of a combo box's list.
#pragma once

#include "ui/toolkit/LabelUI.h"

// Owned by its combo box. Window thread only.
class CListLabelElementUI : public CLabelUI {
public:
    CListLabelElementUI();
    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;

    // Selectable, selected when it is its combo box's choice, visible and
    // showing only while it is in the open list. Select does what a click
    // on it in the open list does: the list closes, the item is chosen and
    // the combo box takes the focus.
    void GetAccessible(_tagAccessible& acc) const override;
    bool DoAccessibleAction(E_ACCACTION eAction) override;

protected:
    E_ACCROLE GetClassAccessibleRole() const override { return ACCROLE_LISTITEM; }
};
