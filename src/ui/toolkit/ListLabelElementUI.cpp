// CListLabelElementUI: class name and interfaces of a list item.
#include "ui/toolkit/ListLabelElementUI.h"

#include "ui/toolkit/ComboUI.h"

// Unlike a plain label, an item is explicitly left-aligned, single-line and vertically centred.
CListLabelElementUI::CListLabelElementUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT; }

std::wstring CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

CControlUI* CListLabelElementUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"ListLabelElement" || sName == L"ListItem") return this;
    return CLabelUI::GetInterface(sName);
}

void CListLabelElementUI::GetAccessible(_tagAccessible& acc) const
{
    CLabelUI::GetAccessible(acc);
    // Visible, showing and focusable are cleared here and given back below only while the item
    // sits in an open list of its combo box.
    acc.uStates &= ~(ACCSTATE_VISIBLE | ACCSTATE_SHOWING | ACCSTATE_FOCUSABLE);
    acc.uStates |= ACCSTATE_SELECTABLE;
    acc.vecActions = {ACCACTION_SELECT};
    // Outside a combo box the item stays selectable but is never selected, visible or focused.
    const auto* combo = dynamic_cast<const CComboUI*>(GetParent());
    if (combo == nullptr) return;
    // const_cast is needed only because GetItemIndex takes a non-const pointer.
    const int index = combo->GetItemIndex(const_cast<CListLabelElementUI*>(this));
    if (index == combo->GetCurSel()) acc.uStates |= ACCSTATE_SELECTED;
    RECT rc;
    // Bounds are reported only when the combo box gives a rectangle for this row.
    if (IsVisible() && combo->IsVisibleInTree() && combo->GetDropDownItemRect(index, rc)) {
        acc.uStates |= ACCSTATE_VISIBLE | ACCSTATE_SHOWING;
        acc.rcBounds = rc;
    }
    // In the open list of a focused combo box, the highlighted row (else the
    // current choice) is where the keyboard is.
    const int active = combo->GetDropDownHot() >= 0 ? combo->GetDropDownHot() : combo->GetCurSel();
    if (combo->IsDropDownOpen() && combo->IsFocused() && index == active) acc.uStates |= ACCSTATE_FOCUSED;
}

bool CListLabelElementUI::DoAccessibleAction(E_ACCACTION eAction)
{
    auto* combo = dynamic_cast<CComboUI*>(GetParent());
    if (eAction != ACCACTION_SELECT || combo == nullptr) return false;
    if (!IsVisible() || !combo->IsVisibleInTree() || !combo->IsEnabled()) return false;
    const int index = combo->GetItemIndex(this);
    // The list is closed before the choice is made, in the same order as a click in the open list.
    combo->CloseDropDown();
    return combo->SelectItem(index, true);
}
