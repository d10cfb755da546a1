// CVerticalLayoutUI: top-to-bottom layout pass.
#include "ui/toolkit/VerticalLayoutUI.h"

std::wstring CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

CControlUI* CVerticalLayoutUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"VerticalLayout") return this;
    return CContainerUI::GetInterface(sName);
}

void CVerticalLayoutUI::SetPos(RECT rc)
{
    CControlUI::SetPos(rc);
    RECT inner = InnerRect();
    SIZE avail{RectWidth(inner), RectHeight(inner)};

    int fixedTotal = 0, autoCount = 0, flowing = 0;
    for (CControlUI* p : m_items) {
        if (!p->IsVisible() || p->IsFloat()) continue;
        ++flowing;
        SIZE sz = p->EstimateSize(avail);
        const RECT& pad = p->GetPadding();
        fixedTotal += pad.top + pad.bottom;
        if (sz.cy > 0)
            fixedTotal += sz.cy;
        else
            ++autoCount;
    }
    if (flowing > 1) fixedTotal += (flowing - 1) * m_iChildPadding;
    int remaining = avail.cy - fixedTotal;
    int autoHeight = (autoCount > 0 && remaining > 0) ? remaining / autoCount : 0;

    int y = inner.top;
    for (CControlUI* p : m_items) {
        if (!p->IsVisible()) continue;
        if (p->IsFloat()) {
            SetFloatPos(p);
            continue;
        }
        SIZE sz = p->EstimateSize(avail);
        const RECT& pad = p->GetPadding();
        int cy = sz.cy > 0 ? sz.cy : autoHeight;
        int left = inner.left + pad.left;
        int right = sz.cx > 0 ? left + sz.cx : inner.right - pad.right;
        y += pad.top;
        p->SetPos(RECT{left, y, right, y + cy});
        y += cy + pad.bottom + m_iChildPadding;
    }
}
