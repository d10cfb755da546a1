// CProgressUI: value range and bar painting.
#include "ui/toolkit/ProgressUI.h"

#include "ui/toolkit/UIParse.h"

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

std::wstring CProgressUI::GetClass() const { return L"ProgressUI"; }

CControlUI* CProgressUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Progress") return this;
    return CLabelUI::GetInterface(sName);
}

// Clamps before comparing, so on the range 0..100 a call with 150 stores 100, and a result equal
// to the stored value skips the repaint.
void CProgressUI::SetValue(int nValue)
{
    if (nValue < m_nMin) nValue = m_nMin;
    if (nValue > m_nMax) nValue = m_nMax;
    if (nValue == m_nValue) return;
    m_nValue = nValue;
    Invalidate();
}

// Raising min above max pulls max up with it (min 50 on 0..20 gives 50..50), then the current
// value is re-clamped into the new range.
void CProgressUI::SetMinValue(int n)
{
    m_nMin = n;
    if (m_nMax < n) m_nMax = n;
    SetValue(m_nValue);
}

// Lowering max below min pulls min down with it; the stored value is then re-clamped and repainted
// only if it changed.
void CProgressUI::SetMaxValue(int n)
{
    m_nMax = n;
    if (m_nMin > n) m_nMin = n;
    SetValue(m_nValue);
}

void CProgressUI::SetForeImage(const std::wstring& s)
{
    m_sForeImage = s;
    Invalidate();
}

bool CProgressUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    int v = 0;
    if (sName == L"value" || sName == L"min" || sName == L"max") {
        // A number that fails to parse rejects the attribute and leaves the range as it was; each
        // setter clamps against the range set so far.
        if (!ParseInt(sValue, v)) return false;
        if (sName == L"value")
            SetValue(v);
        else if (sName == L"min")
            SetMinValue(v);
        else
            SetMaxValue(v);
        return true;
    }
    if (sName == L"foreimage") {
        SetForeImage(sValue);
        return true;
    }
    if (sName == L"forecolor") return ParseColor(sValue, m_dwForeColor);
    // Accepted and ignored: the bar always fills horizontally.
    if (sName == L"hor" || sName == L"isstretchfore") return true;
    return CLabelUI::SetAttribute(sName, sValue);
}

void CProgressUI::PaintStatusImage(IUIRender& render)
{
    // An empty or inverted range would divide by zero below, so nothing is painted.
    if (m_nMax <= m_nMin) return;
    int width = RectWidth(m_rcItem);
    // The product is taken in 64 bits; for example, width 200 and value 30 in 0..120 give
    // 200*30/120 = 50 filled pixels.
    int filled = static_cast<int>(static_cast<long long>(width) * (m_nValue - m_nMin) / (m_nMax - m_nMin));
    if (filled <= 0) return;
    RECT rcFore{m_rcItem.left, m_rcItem.top, m_rcItem.left + filled, m_rcItem.bottom};
    render.PushClip(rcFore);
    // The image covers the whole control and is clipped to the filled part; an empty or undrawable
    // image falls back to the fore colour.
    if (m_sForeImage.empty() || !DrawImage(render, m_sForeImage, m_rcItem))
        render.FillRect(rcFore, m_dwForeColor);
    render.PopClip();
}

void CProgressUI::GetAccessible(_tagAccessible& acc) const
{
    CLabelUI::GetAccessible(acc);
    acc.bHasValue = true;
    acc.nMin = m_nMin;
    acc.nMax = m_nMax;
    acc.nValue = m_nValue;
}
