// CLabelUI: text attributes and text painting.
#include "ui/toolkit/LabelUI.h"

#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/TextMarkup.h"
#include "ui/toolkit/UIParse.h"

CLabelUI::CLabelUI() = default;

std::wstring CLabelUI::GetClass() const { return L"LabelUI"; }

CControlUI* CLabelUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Label") return this;
    return CControlUI::GetInterface(sName);
}

// Each setter stores its value and invalidates the control, so the next paint uses it.
void CLabelUI::SetFont(int iFont)
{
    m_iFont = iFont;
    Invalidate();
}

void CLabelUI::SetTextColor(DWORDCOLOR color)
{
    m_dwTextColor = color;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORDCOLOR color)
{
    m_dwDisabledTextColor = color;
    Invalidate();
}

void CLabelUI::SetTextStyle(UINT uStyle)
{
    m_uTextStyle = uStyle;
    Invalidate();
}

void CLabelUI::SetTextPadding(const RECT& rc)
{
    m_rcTextPadding = rc;
    Invalidate();
}

void CLabelUI::SetShowHtml(bool bShow)
{
    m_bShowHtml = bShow;
    Invalidate();
}

// A known name with a value that cannot be parsed returns false and changes nothing. A handled
// name returns true. Any other name goes to CControlUI.
bool CLabelUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    if (sName == L"font") {
        int v = 0;
        if (!ParseInt(sValue, v)) return false;
        SetFont(v);
        return true;
    }
    if (sName == L"textcolor" || sName == L"disabledtextcolor") {
        DWORDCOLOR c = 0;
        if (!ParseColor(sValue, c)) return false;
        if (sName == L"textcolor")
            SetTextColor(c);
        else
            SetDisabledTextColor(c);
        return true;
    }
    if (sName == L"align") {
        // Both horizontal flags are cleared first, so the latest value wins. "left" adds no flag,
        // because DT_LEFT is zero.
        UINT s = m_uTextStyle & ~(DT_CENTER | DT_RIGHT);
        if (sValue == L"center")
            s |= DT_CENTER;
        else if (sValue == L"right")
            s |= DT_RIGHT;
        else if (sValue != L"left")
            return false;
        SetTextStyle(s);
        return true;
    }
    if (sName == L"valign") {
        // "center" is accepted as another spelling of "vcenter"; "top" is the state with neither
        // flag set.
        UINT s = m_uTextStyle & ~(DT_VCENTER | DT_BOTTOM);
        if (sValue == L"vcenter" || sValue == L"center")
            s |= DT_VCENTER;
        else if (sValue == L"bottom")
            s |= DT_BOTTOM;
        else if (sValue != L"top")
            return false;
        SetTextStyle(s);
        return true;
    }
    if (sName == L"wordbreak" || sName == L"endellipsis") {
        bool b = false;
        if (!ParseBool(sValue, b)) return false;
        UINT flag = sName == L"wordbreak" ? DT_WORDBREAK : DT_END_ELLIPSIS;
        UINT s = b ? (m_uTextStyle | flag) : (m_uTextStyle & ~flag);
        // wordbreak also drives DT_SINGLELINE: wordbreak="true" clears it so the text can wrap,
        // and "false" sets it again. endellipsis changes only its own flag.
        if (sName == L"wordbreak") s = b ? (s & ~DT_SINGLELINE) : (s | DT_SINGLELINE);
        SetTextStyle(s);
        return true;
    }
    if (sName == L"textpadding") {
        RECT rc;
        if (!ParseRect(sValue, rc)) return false;
        SetTextPadding(rc);
        return true;
    }
    if (sName == L"showhtml") {
        bool b = false;
        if (!ParseBool(sValue, b)) return false;
        SetShowHtml(b);
        return true;
    }
    // These two names are accepted and ignored, so a layout that carries them still loads.
    if (sName == L"autocalcwidth" || sName == L"multiline") return true;
    return CControlUI::SetAttribute(sName, sValue);
}

std::vector<TTextRun> CLabelUI::MakeRuns(const std::wstring& sText, DWORDCOLOR color) const
{
    // The manager's font table is used when the control is attached, otherwise the shared table.
    // Font ids inside markup are resolved by the same rule through the lambda, which captures pm
    // by value.
    CPaintManagerUI* pm = m_pManager;
    TFontInfo base = pm != nullptr ? pm->GetFontInfo(m_iFont) : CPaintManagerUI::GetSharedFontInfo(m_iFont);
    if (!m_bShowHtml) return PlainTextRuns(sText, base, color);
    return ParseTextMarkup(sText, base, color, [pm](int id) {
        return pm != nullptr ? pm->GetFontInfo(id) : CPaintManagerUI::GetSharedFontInfo(id);
    });
}

void CLabelUI::PaintTextIn(IUIRender& render, const std::wstring& sText, DWORDCOLOR color)
{
    // Empty text draws nothing and builds no runs.
    if (sText.empty()) return;
    // The text area is the item shrunk by the padding on each side. For example, an item spanning
    // x 0..100 with left padding 5 and right padding 10 draws in x 5..90.
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    render.DrawText(rc, MakeRuns(sText, color), m_uTextStyle);
}

void CLabelUI::PaintText(IUIRender& render)
{
    PaintTextIn(render, GetText(), IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor);
}

std::wstring CLabelUI::GetAccessibleText() const
{
    // With markup on, the tags are stripped to plain text; otherwise runs of spaces are collapsed.
    return m_bShowHtml ? MarkupToPlainText(GetText()) : CollapseSpaces(GetText());
}

void CLabelUI::GetAccessible(_tagAccessible& acc) const
{
    CControlUI::GetAccessible(acc);
    // A derived class that reports another role keeps the text fields as CControlUI set them.
    if (acc.eRole != ACCROLE_LABEL) return;
    acc.bHasText = true;
    acc.sText = GetAccessibleText();
}
