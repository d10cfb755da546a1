// CHorizontalLayoutUI: left-to-right layout pass.
#include "ui/toolkit/HorizontalLayoutUI.h"

std::wstring CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

CControlUI* CHorizontalLayoutUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"HorizontalLayout") return this;
    return CContainerUI::GetInterface(sName);
}

void CHorizontalLayoutUI::SetPos(RECT rc)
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
        fixedTotal += pad.left + pad.right;
        if (sz.cx > 0)
            fixedTotal += sz.cx;
        else
            ++autoCount;
    }
    if (flowing > 1) fixedTotal += (flowing - 1) * m_iChildPadding;
    int remaining = avail.cx - fixedTotal;
    int autoWidth = (autoCount > 0 && remaining > 0) ? remaining / autoCount : 0;

    int x = inner.left;
    for (CControlUI* p : m_items) {
        if (!p->IsVisible()) continue;
        if (p->IsFloat()) {
            SetFloatPos(p);
            continue;
        }
        SIZE sz = p->EstimateSize(avail);
        const RECT& pad = p->GetPadding();
        int cx = sz.cx > 0 ? sz.cx : autoWidth;
        int top = inner.top + pad.top;
        int bottom = sz.cy > 0 ? top + sz.cy : inner.bottom - pad.bottom;
        x += pad.left;
        p->SetPos(RECT{x, top, x + cx, bottom});
        x += cx + pad.right + m_iChildPadding;
    }
}
