// CContainerUI: a control that holds and owns other controls; its items all
// fill its inner rectangle unless they float at their own position.
#pragma once

#include <vector>

#include "ui/toolkit/ControlUI.h"

// Owns its items (deleted with the container or by Remove). Window thread only.
class CContainerUI : public CControlUI {
public:
    CContainerUI() = default;
    ~CContainerUI() override;

    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;

    CControlUI* GetItemAt(int iIndex) const;
    int GetItemIndex(CControlUI* pControl) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Takes ownership; false (and nothing owned) for null.
    virtual bool Add(CControlUI* pControl);
    virtual bool AddAt(CControlUI* pControl, int iIndex);
    // Deletes the item; false when it is not an item of this container.
    virtual bool Remove(CControlUI* pControl);
    virtual bool RemoveAt(int iIndex);
    virtual void RemoveAll();

    const RECT& GetInset() const { return m_rcInset; }
    void SetInset(const RECT& rc);
    int GetChildPadding() const { return m_iChildPadding; }
    void SetChildPadding(int iPadding);

    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent) override;
    void SetPos(RECT rc) override;
    void SetVisible(bool bVisible = true) override;
    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;
    CControlUI* FindControl(const std::wstring& sName) override;
    CControlUI* FindControlAt(POINT pt) override;
    CControlUI* FindControlIf(const std::function<bool(CControlUI*)>& fnPred) override;
    void GetTabStops(std::vector<CControlUI*>& vecStops) override;
    void DoPaint(IUIRender& render, const RECT& rcPaint) override;
    // Its visible items, each as AppendAccessibleNodes gives it.
    void AppendAccessibleChildren(std::vector<_tagAccessibleNode>& vecOut) const override;

protected:
    // Pure layout (no role) unless the layout names it: then a panel.
    E_ACCROLE GetClassAccessibleRole() const override
    {
        return HasGivenAccessibleName() ? ACCROLE_PANEL : ACCROLE_NONE;
    }
    // Inner rectangle: the item rectangle less the inset.
    RECT InnerRect() const;
    // Places a floating item at its position relative to this container.
    void SetFloatPos(CControlUI* pControl);
    // Lines the items up in the inner rectangle along one axis (left to right
    // or top to bottom): items with a size on that axis keep it, the others
    // share what is left; across the axis an item keeps its size or fills.
    void FlowItems(bool bHorizontal);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
};
