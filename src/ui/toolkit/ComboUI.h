// CComboUI: a box that shows the selected item of its list and drops the list
// down over the window when clicked.
#pragma once

#include "ui/toolkit/ContainerUI.h"
#include "ui/toolkit/TextMarkup.h"

// Its items (usually CListLabelElementUI) are owned like container items but
// are not laid out inside the box; the open list is the control's pop-up,
// which the paint manager draws on top of the window. Any change of the selection, by program or by the user,
// sends "itemselect" (wParam new index, lParam old index), whether or not the
// list was ever opened. Window thread only; owned by its parent.
class CComboUI : public CContainerUI {
public:
    CComboUI();
    ~CComboUI() override;

    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
    bool IsInteractive() const override { return true; }
    bool IsFocusable() const override { return true; }
    bool IsTabStop() const override { return true; }
    // Closed: Up, Down, Home and End change the selection; F4 or Alt+Down /
    // Alt+Up open the list. Open (the keys come as pop-up events): the same
    // keys move the highlight, Enter, F4 or Alt+arrow choose the highlighted
    // item and close, Escape closes without a change.
    bool WantsKey(UINT vk) const override;
    // Its items are no tab stops of their own.
    void GetTabStops(std::vector<CControlUI*>& vecStops) override;

    int GetCurSel() const { return m_iCurSel; }
    // False for an index outside the list; selecting the current item again changes nothing.
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true);
    // The text of the selected item (empty without a selection).
    std::wstring GetText() const override;

    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;

    // The drop-down list.
    bool IsDropDownOpen() const { return m_bDropOpen; }
    void OpenDropDown();
    void CloseDropDown();
    RECT GetDropDownRect() const;
    int GetItemHeight() const { return m_iItemHeight; }
    // Index of the item under pt in the open list, -1 elsewhere.
    int DropDownItemAt(POINT pt) const;
    // The highlighted item of the open list (the pointer's or the keys'), -1 for none.
    int GetDropDownHot() const { return m_iDropHot; }
    void SetDropDownHot(int iIndex);
    void ScrollDropDown(int iLines);

    // The open list as the control's pop-up.
    RECT GetPopupRect() const override;
    void PaintPopup(IUIRender& render) override;
    void DoPopupEvent(TEventUI& event) override;
    void ClosePopup() override { CloseDropDown(); }

    void SetPos(RECT rc) override;
    CControlUI* FindControlAt(POINT pt) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(IUIRender& render, const RECT& rcPaint) override;
    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;
    // The rectangle of item iIndex in the open list; false when the list is
    // closed or the item is scrolled out of it.
    bool GetDropDownItemRect(int iIndex, RECT& rc) const;

    // Named only by the layout (accname, acclabel); its text is the selected
    // item's. Open drops the list down (taking the focus, as a click does),
    // close closes it. Its one child is the list (no control of its own:
    // visible while open), whose children are the items.
    void GetAccessible(_tagAccessible& acc) const override;
    void AppendAccessibleChildren(std::vector<_tagAccessibleNode>& vecOut) const override;
    bool DoAccessibleAction(E_ACCACTION eAction) override;

protected:
    E_ACCROLE GetClassAccessibleRole() const override { return ACCROLE_COMBOBOX; }
    std::wstring GetAccessibleText() const override { return CollapseSpaces(GetText()); }
    int VisibleItemCount() const;
    // Moves the open list's highlight to iIndex (clamped to the list),
    // scrolling it into view.
    void MoveDropDownHot(int iIndex);
    // Closes the list and selects its highlighted item (if any).
    void ChooseDropDownHot();

    int m_iCurSel = -1;
    bool m_bDropOpen = false;
    int m_iDropHot = -1;
    int m_iDropScroll = 0;
    int m_iItemHeight = 24;
    int m_iDropMaxHeight = 200;
    UINT m_uButtonState = 0;
    int m_iFont = -1;
    int m_iItemFont = -1;
    RECT m_rcTextPadding;
    DWORDCOLOR m_dwTextColor = 0xFF000000;
    DWORDCOLOR m_dwItemTextColor = 0xFF000000;
    DWORDCOLOR m_dwItemBkColor = 0xFFFFFFFF;
    DWORDCOLOR m_dwItemHotBkColor = 0xFFE5F1FB;
    DWORDCOLOR m_dwItemSelectedBkColor = 0xFFCCE4F7;
    std::wstring m_sNormalImage;
    std::wstring m_sHotImage;
    std::wstring m_sPushedImage;
    std::wstring m_sDisabledImage;
};
