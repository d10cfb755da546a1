// CEditUI: caret movement, text insertion and deletion, painting with a scrolled caret.
#include "ui/toolkit/EditUI.h"

#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/UIParse.h"

CEditUI::CEditUI()
{
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    m_rcTextPadding = RECT{4, 0, 4, 0};
    m_dwBkColor = 0xFFFFFFFF;
    m_bShowHtml = false;
}

std::wstring CEditUI::GetClass() const { return L"EditUI"; }

CControlUI* CEditUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Edit") return this;
    return CLabelUI::GetInterface(sName);
}

void CEditUI::SetText(const std::wstring& sText)
{
    // The length limit applies to typing only: a program's text is never cut.
    m_iCaret = static_cast<int>(sText.size());
    CLabelUI::SetText(sText);
}

void CEditUI::SetCaret(int iPos)
{
    int n = static_cast<int>(m_sText.size());
    m_iCaret = iPos < 0 ? 0 : (iPos > n ? n : iPos);
    Invalidate();
}

void CEditUI::SetPasswordMode(bool b)
{
    m_bPassword = b;
    Invalidate();
}

bool CEditUI::InsertText(const std::wstring& s)
{
    std::wstring clean;
    for (wchar_t c : s)
        if (c >= 0x20 && c != 0x7F) clean += c;
    if (clean.empty()) return false;
    if (m_iMaxChar > 0) {
        int room = m_iMaxChar - static_cast<int>(m_sText.size());
        if (room <= 0) return false;
        if (static_cast<int>(clean.size()) > room) clean.resize(static_cast<size_t>(room));
    }
    m_sText.insert(static_cast<size_t>(m_iCaret), clean);
    m_iCaret += static_cast<int>(clean.size());
    return true;
}

void CEditUI::DoEvent(TEventUI& event)
{
    bool changed = false;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) SetCaret(static_cast<int>(m_sText.size()));
            return;
        case UIEVENT_CHAR:
            if (!IsEnabled() || m_bReadOnly) return;
            changed = InsertText(std::wstring(1, static_cast<wchar_t>(event.chKey)));
            break;
        case UIEVENT_KEYDOWN:
            if (!IsEnabled()) return;
            switch (event.chKey) {
                case VK_LEFT:
                    SetCaret(m_iCaret - 1);
                    return;
                case VK_RIGHT:
                    SetCaret(m_iCaret + 1);
                    return;
                case VK_HOME:
                    SetCaret(0);
                    return;
                case VK_END:
                    SetCaret(static_cast<int>(m_sText.size()));
                    return;
                case VK_BACK:
                    if (!m_bReadOnly && m_iCaret > 0) {
                        m_sText.erase(static_cast<size_t>(m_iCaret - 1), 1);
                        --m_iCaret;
                        changed = true;
                    }
                    break;
                case VK_DELETE:
                    if (!m_bReadOnly && m_iCaret < static_cast<int>(m_sText.size())) {
                        m_sText.erase(static_cast<size_t>(m_iCaret), 1);
                        changed = true;
                    }
                    break;
                case VK_RETURN:
                    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
                    return;
                default:
                    return;
            }
            break;
        default:
            CLabelUI::DoEvent(event);
            return;
    }
    if (changed) {
        Invalidate();
        if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    }
}

bool CEditUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    if (sName == L"maxchar") {
        int v = 0;
        if (!ParseInt(sValue, v)) return false;
        SetMaxChar(v);
        return true;
    }
    if (sName == L"readonly" || sName == L"password") {
        bool b = false;
        if (!ParseBool(sValue, b)) return false;
        if (sName == L"readonly")
            SetReadOnly(b);
        else
            SetPasswordMode(b);
        return true;
    }
    if (sName == L"focusbordercolor") {
        return ParseColor(sValue, m_dwFocusBorderColor);
    }
    if (sName == L"nativebkcolor" || sName == L"normalimage" || sName == L"hotimage" ||
        sName == L"focusedimage" || sName == L"disabledimage")
        return true;
    return CLabelUI::SetAttribute(sName, sValue);
}

void CEditUI::PaintText(IUIRender& render)
{
    std::wstring shown = m_bPassword ? std::wstring(m_sText.size(), L'*') : m_sText;
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    DWORDCOLOR color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
    int width = RectWidth(rc);

    // Keep the caret inside the box by scrolling the text left or right.
    std::vector<TTextRun> runs = MakeRuns(shown, color);
    SIZE before = render.MeasureText(MakeRuns(shown.substr(0, static_cast<size_t>(m_iCaret)), color), 0);
    SIZE line = render.MeasureText(shown.empty() ? MakeRuns(L"X", color) : runs, 0);
    if (before.cx - m_iScroll > width - 2) m_iScroll = before.cx - width + 2;
    if (before.cx - m_iScroll < 0) m_iScroll = before.cx;
    if (m_iScroll < 0) m_iScroll = 0;

    render.PushClip(rc);
    if (!shown.empty()) {
        RECT rcText{rc.left - m_iScroll, rc.top, rc.right + 10000, rc.bottom};
        render.DrawText(rcText, runs, m_uTextStyle);
    }
    int h = line.cy > 0 ? line.cy : RectHeight(rc);
    int top = rc.top + (RectHeight(rc) - h) / 2;
    int x = rc.left + before.cx - m_iScroll;
    m_rcCaret = RECT{x, top, x + 1, top + h};
    if (IsFocused()) render.FillRect(m_rcCaret, color);
    render.PopClip();
}

void CEditUI::PaintBorder(IUIRender& render)
{
    if (IsFocused() && (m_dwFocusBorderColor >> 24) != 0) {
        render.DrawRect(m_rcItem, m_nBorderSize > 0 ? m_nBorderSize : 1, m_dwFocusBorderColor);
        return;
    }
    CLabelUI::PaintBorder(render);
}
