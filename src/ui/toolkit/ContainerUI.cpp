// CContainerUI: item ownership, stacked layout, finding and painting of items.
#include "ui/toolkit/ContainerUI.h"

#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/UIParse.h"

// Deleting each item runs its own destructor, so a nested container frees its whole subtree and
// every control in it reports itself to the manager.
CContainerUI::~CContainerUI()
{
    for (CControlUI* p : m_items) delete p;
}

std::wstring CContainerUI::GetClass() const { return L"ContainerUI"; }

CControlUI* CContainerUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Container" || sName == L"IContainer") return this;
    return CControlUI::GetInterface(sName);
}

// Gives null for any index outside 0..GetCount()-1 instead of failing, so callers can pass -1 or a
// stale index.
CControlUI* CContainerUI::GetItemAt(int iIndex) const
{
    if (iIndex < 0 || iIndex >= GetCount()) return nullptr;
    return m_items[static_cast<size_t>(iIndex)];
}

// Linear search by pointer; gives the first match, or -1 when pControl is not a direct item (items
// of nested containers are not found).
int CContainerUI::GetItemIndex(CControlUI* pControl) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == pControl) return static_cast<int>(i);
    return -1;
}

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex)
{
    // Index GetCount() is allowed and appends, which is how Add works.
    if (pControl == nullptr || iIndex < 0 || iIndex > GetCount()) return false;
    m_items.insert(m_items.begin() + iIndex, pControl);
    // The new item takes this container's manager and becomes its child, so it can invalidate and
    // SetPos can read its parent's rectangle.
    pControl->SetManager(m_pManager, this);
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* pControl)
{
    int i = GetItemIndex(pControl);
    return i >= 0 && RemoveAt(i);
}

bool CContainerUI::RemoveAt(int iIndex)
{
    CControlUI* p = GetItemAt(iIndex);
    if (p == nullptr) return false;
    // The pointer leaves the vector before it is deleted, so m_items never holds a deleted item.
    m_items.erase(m_items.begin() + iIndex);
    delete p;
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll()
{
    std::vector<CControlUI*> items;
    // The vector is emptied before any delete, so code reached from an item's destructor sees a
    // container with no items rather than half-deleted ones.
    items.swap(m_items);
    for (CControlUI* p : items) delete p;
    NeedUpdate();
}

void CContainerUI::SetInset(const RECT& rc)
{
    m_rcInset = rc;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int iPadding)
{
    m_iChildPadding = iPadding;
    NeedUpdate();
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent)
{
    // The base sets only this control; passing the manager on keeps the whole subtree attached to
    // the same manager.
    CControlUI::SetManager(pManager, pParent);
    for (CControlUI* p : m_items) p->SetManager(pManager, this);
}

RECT CContainerUI::InnerRect() const
{
    // No clamping: an inset wider than the item gives an inverted rectangle, and
    // CControlUI::SetPos later shrinks such child rectangles to zero size.
    return RECT{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
                m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
}

void CContainerUI::SetFloatPos(CControlUI* pControl)
{
    SIZE xy = pControl->GetFixedXY();
    int cx = pControl->GetFixedWidth();
    int cy = pControl->GetFixedHeight();
    RECT rc{m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, m_rcItem.left + xy.cx + cx,
            m_rcItem.top + xy.cy + cy};
    // Keep the relative position: SetPos recomputes it from the same numbers.
    pControl->SetPos(rc);
}

void CContainerUI::FlowItems(bool bHorizontal)
{
    RECT inner = InnerRect();
    SIZE avail{RectWidth(inner), RectHeight(inner)};
    // The same pass serves both axes: "along" is the flow axis, "across" the other.
    auto along = [bHorizontal](const SIZE& s) { return bHorizontal ? s.cx : s.cy; };
    auto across = [bHorizontal](const SIZE& s) { return bHorizontal ? s.cy : s.cx; };
    auto leadAlong = [bHorizontal](const RECT& r) { return bHorizontal ? r.left : r.top; };
    auto tailAlong = [bHorizontal](const RECT& r) { return bHorizontal ? r.right : r.bottom; };
    auto leadAcross = [bHorizontal](const RECT& r) { return bHorizontal ? r.top : r.left; };
    auto tailAcross = [bHorizontal](const RECT& r) { return bHorizontal ? r.bottom : r.right; };

    int fixedTotal = 0, autoCount = 0, flowing = 0;
    for (CControlUI* p : m_items) {
        // Hidden and floating items take no room on the axis; floats are placed separately in the
        // second pass.
        if (!p->IsVisible() || p->IsFloat()) continue;
        ++flowing;
        SIZE sz = p->EstimateSize(avail);
        const RECT& pad = p->GetPadding();
        fixedTotal += leadAlong(pad) + tailAlong(pad);
        if (along(sz) > 0)
            fixedTotal += along(sz);
        else
            ++autoCount;
    }
    // Spacing goes only between flowing items: three items with padding 10 add 20.
    if (flowing > 1) fixedTotal += (flowing - 1) * m_iChildPadding;
    int remaining = along(avail) - fixedTotal;
    // Example, vertical, 300 high, items of height 40, 0 and 0 with padding 10: fixed is 40+20=60,
    // remaining 240, each auto item gets 120, placed at 0-40, 50-170 and 180-300. Any remainder of
    // the division is left empty at the end; when fixed sizes exceed the room, auto items get 0
    // and the fixed ones run past the tail.
    int autoLength = (autoCount > 0 && remaining > 0) ? remaining / autoCount : 0;

    int pos = leadAlong(inner);
    for (CControlUI* p : m_items) {
        if (!p->IsVisible()) continue;
        if (p->IsFloat()) {
            SetFloatPos(p);
            continue;
        }
        // Asked again with the same available size, so EstimateSize must give the same answer in
        // both passes.
        SIZE sz = p->EstimateSize(avail);
        const RECT& pad = p->GetPadding();
        int length = along(sz) > 0 ? along(sz) : autoLength;
        int start = leadAcross(inner) + leadAcross(pad);
        // Across the axis a sized item keeps its size from the lead edge; an unsized one fills up
        // to the tail less its padding.
        int end = across(sz) > 0 ? start + across(sz) : tailAcross(inner) - tailAcross(pad);
        pos += leadAlong(pad);
        p->SetPos(bHorizontal ? RECT{pos, start, pos + length, end} : RECT{start, pos, end, pos + length});
        // The child padding is added after every item, including the last, but only gaps between
        // items are counted in the budget above.
        pos += length + tailAlong(pad) + m_iChildPadding;
    }
}

void CContainerUI::SetPos(RECT rc)
{
    // The base first stores this rectangle, since InnerRect and SetFloatPos read it.
    CControlUI::SetPos(rc);
    RECT inner = InnerRect();
    for (CControlUI* p : m_items) {
        if (!p->IsVisible()) continue;
        if (p->IsFloat()) {
            SetFloatPos(p);
            continue;
        }
        const RECT& pad = p->GetPadding();
        RECT r{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
               inner.bottom - pad.bottom};
        // Each flowing item gets the whole inner rectangle less its padding, then shrinks to its
        // estimated size at the top-left: inner 0,0,200,100 with size 50,0 gives 0,0,50,100.
        SIZE sz = p->EstimateSize(SIZE{RectWidth(r), RectHeight(r)});
        if (sz.cx > 0 && sz.cx < RectWidth(r)) r.right = r.left + sz.cx;
        if (sz.cy > 0 && sz.cy < RectHeight(r)) r.bottom = r.top + sz.cy;
        p->SetPos(r);
    }
}

void CContainerUI::SetVisible(bool bVisible)
{
    if (!bVisible && m_pManager != nullptr) {
        CControlUI* f = m_pManager->GetFocus();
        // Walks up from the focused control: if this container is it or any ancestor of it, focus
        // is cleared before hiding, since the base only clears focus held by the control itself.
        for (CControlUI* c = f; c != nullptr; c = c->GetParent()) {
            if (c == this) {
                m_pManager->SetFocus(nullptr);
                break;
            }
        }
    }
    CControlUI::SetVisible(bVisible);
}

bool CContainerUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    if (sName == L"inset") {
        RECT rc;
        if (!ParseRect(sValue, rc)) return false;
        SetInset(rc);
        return true;
    }
    if (sName == L"childpadding") {
        int v = 0;
        if (!ParseInt(sValue, v)) return false;
        SetChildPadding(v);
        return true;
    }
    // Accepted and ignored so that layouts using them still report success.
    if (sName == L"vscrollbar" || sName == L"hscrollbar" || sName == L"childalign" || sName == L"childvalign")
        return true;
    return CControlUI::SetAttribute(sName, sValue);
}

CControlUI* CContainerUI::FindControl(const std::wstring& sName)
{
    // Depth first with the container before its items; the first name match wins.
    if (CControlUI* p = CControlUI::FindControl(sName)) return p;
    for (CControlUI* item : m_items)
        if (CControlUI* p = item->FindControl(sName)) return p;
    return nullptr;
}

CControlUI* CContainerUI::FindControlAt(POINT pt)
{
    // A hidden container hides its items too, and points outside its rectangle are never passed on
    // to items.
    if (!m_bVisible || !PtInRect(m_rcItem, pt)) return nullptr;
    // Later items paint over earlier ones, so they are asked first.
    for (size_t i = m_items.size(); i > 0; --i)
        if (CControlUI* p = m_items[i - 1]->FindControlAt(pt)) return p;
    // A point inside the container that no item claims hits the container itself.
    return this;
}

CControlUI* CContainerUI::FindControlIf(const std::function<bool(CControlUI*)>& fnPred)
{
    if (CControlUI* p = CControlUI::FindControlIf(fnPred)) return p;
    for (CControlUI* item : m_items)
        if (CControlUI* p = item->FindControlIf(fnPred)) return p;
    return nullptr;
}

void CContainerUI::GetTabStops(std::vector<CControlUI*>& vecStops)
{
    // A hidden container adds no stops at all; a disabled one still lets its items add theirs.
    if (!m_bVisible) return;
    CControlUI::GetTabStops(vecStops);
    for (CControlUI* item : m_items) item->GetTabStops(vecStops);
}

void CContainerUI::DoPaint(IUIRender& render, const RECT& rcPaint)
{
    RECT rcTemp;
    if (!IntersectRect(rcTemp, rcPaint, m_rcItem)) return;
    // Own background, image and border first, so items paint over them.
    CControlUI::DoPaint(render, rcPaint);
    // Items are clipped to the part of this container being painted and drawn in order, later over
    // earlier, matching FindControlAt's reverse search.
    render.PushClip(rcTemp);
    for (CControlUI* p : m_items)
        if (p->IsVisible()) p->DoPaint(render, rcTemp);
    render.PopClip();
}

void CContainerUI::AppendAccessibleChildren(std::vector<_tagAccessibleNode>& vecOut) const
{
    for (const CControlUI* item : m_items) AppendAccessibleNodes(item, vecOut);
}
