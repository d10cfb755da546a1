// CEditUI: caret and selection movement, text insertion and deletion, the
// clipboard, mouse selection and painting with a scrolled caret.
#include "ui/toolkit/EditUI.h"

#include <algorithm>

#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/RenderEngine.h"
#include "ui/toolkit/UIParse.h"
#include "ui/toolkit/WindowShell.h"

CEditUI::CEditUI()
{
    // Single line, vertically centred and left aligned; PaintText measures and draws with this
    // style.
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    m_rcTextPadding = RECT{4, 0, 4, 0};
    m_dwBkColor = 0xFFFFFFFF;
    m_bShowHtml = false;
    m_eCursor = UICURSOR_IBEAM;
}

std::wstring CEditUI::GetClass() const { return L"EditUI"; }

CControlUI* CEditUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Edit") return this;
    return CLabelUI::GetInterface(sName);
}

bool CEditUI::WantsKey(UINT vk) const { return vk != VK_TAB && vk != VK_ESCAPE; }

// Caret and anchor both move to the end, so no selection survives the new text.
void CEditUI::SetText(const std::wstring& sText)
{
    // The length limit applies to typing only: a program's text is never cut.
    m_iCaret = m_iAnchor = static_cast<int>(sText.size());
    CLabelUI::SetText(sText);
}

void CEditUI::SetCaret(int iPos, bool bExtend)
{
    int n = static_cast<int>(m_sText.size());
    // The caret is clamped to 0..length; without Shift the anchor follows, so the selection
    // collapses at the caret.
    m_iCaret = std::clamp(iPos, 0, n);
    if (!bExtend) m_iAnchor = m_iCaret;
    Invalidate();
}

void CEditUI::GetSel(int& iStart, int& iEnd) const
{
    // The selection is the span between caret and anchor in either order, e.g. caret 2 and anchor
    // 7 give 2..7.
    iStart = std::min(m_iCaret, m_iAnchor);
    iEnd = std::max(m_iCaret, m_iAnchor);
}

// The anchor takes iStart and the caret iEnd, so SetSel(0, n) puts the caret at the end.
void CEditUI::SetSel(int iStart, int iEnd)
{
    int n = static_cast<int>(m_sText.size());
    m_iAnchor = std::clamp(iStart, 0, n);
    m_iCaret = std::clamp(iEnd, 0, n);
    Invalidate();
}

std::wstring CEditUI::GetSelText() const
{
    int a = 0, b = 0;
    GetSel(a, b);
    return m_sText.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

void CEditUI::SetPasswordMode(bool b)
{
    m_bPassword = b;
    Invalidate();
}

bool CEditUI::DeleteSel()
{
    int a = 0, b = 0;
    GetSel(a, b);
    // An empty selection changes nothing and returns false; callers use this to fall back to a
    // one-character delete.
    if (a == b) return false;
    m_sText.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    m_iCaret = m_iAnchor = a;
    return true;
}

bool CEditUI::InsertText(const std::wstring& s)
{
    std::wstring clean;
    // Control characters below 0x20 and DEL are dropped, so pasted tabs or line breaks never reach
    // the single-line text.
    for (wchar_t c : s)
        if (c >= 0x20 && c != 0x7F) clean += c;
    if (clean.empty()) return false;
    int a = 0, b = 0;
    GetSel(a, b);
    if (m_iMaxChar > 0) {
        // The room counts the selection as already freed. Example: maxchar 10, 8 characters and 3
        // selected give room 10 - (8 - 3) = 5, so pasting "abcdefg" inserts "abcde". A limit of 0
        // or less means no limit.
        int room = m_iMaxChar - (static_cast<int>(m_sText.size()) - (b - a));
        if (room <= 0) return false;
        if (static_cast<int>(clean.size()) > room) clean.resize(static_cast<size_t>(room));
    }
    // The selection is deleted only after the limit check, so a refused insert leaves the text
    // untouched. DeleteSel moves the caret to the start of the selection, where the text goes.
    DeleteSel();
    m_sText.insert(static_cast<size_t>(m_iCaret), clean);
    m_iCaret += static_cast<int>(clean.size());
    m_iAnchor = m_iCaret;
    return true;
}

void CEditUI::Copy()
{
    std::wstring sel = GetSelText();
    // Nothing is copied from a password field or from an empty selection.
    if (m_bPassword || sel.empty()) return;
    GetUIBackend().SetClipboardText(sel);
}

void CEditUI::Cut()
{
    // Password mode is checked here as well: otherwise Copy would refuse, yet DeleteSel would
    // still remove the text.
    if (m_bReadOnly || m_bPassword || GetSelText().empty()) return;
    Copy();
    DeleteSel();
    Invalidate();
    // The listener may delete this control: nothing follows the notification.
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::Paste()
{
    if (m_bReadOnly) return;
    // Taken before the clipboard call so that the code can tell afterwards whether the control was
    // deleted while the call was running.
    std::weak_ptr<void> alive = GetLifetime();
    // Reading the clipboard may run the window loop while its owner answers.
    std::wstring text = GetUIBackend().GetClipboardText();
    // After an expired lifetime `this` must not be touched. A paste that InsertText refuses sends
    // no notification.
    if (alive.expired() || !InsertText(text)) return;
    Invalidate();
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

// One '*' per character keeps the shown and real lengths equal, so positions in one are positions
// in the other.
std::wstring CEditUI::ShownText() const { return m_bPassword ? std::wstring(m_sText.size(), L'*') : m_sText; }

int CEditUI::PrefixWidth(int n) const
{
    if (n <= 0) return 0;
    std::wstring shown = ShownText();
    // The width is measured on the shown text, so in password mode the caret follows the
    // asterisks.
    return CRenderEngine::MeasureText(MakeRuns(shown.substr(0, static_cast<size_t>(n)), m_dwTextColor), 0).cx;
}

RECT CEditUI::TextRect() const
{
    return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

int CEditUI::PosFromX(int x) const
{
    // The target is measured from the text origin, which sits m_iScroll pixels left of the box; a
    // click at the left edge of a text scrolled by 30 px aims 30 px into the text.
    int target = x - TextRect().left + m_iScroll;
    int n = static_cast<int>(m_sText.size());
    if (target <= 0 || n == 0) return 0;
    // Prefix widths grow with n: the first prefix at least as wide as the
    // target, or the one before it when that is nearer.
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (PrefixWidth(mid) < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Example: prefix widths 0, 8, 16 and a target of 10 give lo = 2 by the search; 10 - 8 = 2 is
    // less than 16 - 10 = 6, so position 1 is returned.
    if (lo > 0 && target - PrefixWidth(lo - 1) < PrefixWidth(lo) - target) return lo - 1;
    return lo;
}

bool CEditUI::GetCaret(RECT& rcCaret) const
{
    // m_rcCaret is set during PaintText, so it reports the position from the latest paint.
    rcCaret = m_rcCaret;
    return true;
}

void CEditUI::KeyDown(const TEventUI& event)
{
    const bool shift = (event.wKeyState & MK_SHIFT) != 0;
    const bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
    const int n = static_cast<int>(m_sText.size());
    int a = 0, b = 0;
    GetSel(a, b);
    bool changed = false;
    switch (event.chKey) {
        case VK_LEFT:
            // Without Shift a selection collapses to its start.
            SetCaret(shift || a == b ? m_iCaret - 1 : a, shift);
            return;
        case VK_RIGHT:
            SetCaret(shift || a == b ? m_iCaret + 1 : b, shift);
            return;
        case VK_HOME:
            SetCaret(0, shift);
            return;
        case VK_END:
            SetCaret(n, shift);
            return;
        case VK_BACK:
            if (m_bReadOnly) return;
            changed = DeleteSel();
            // With no selection, Backspace removes the character before the caret, and the anchor
            // follows the decremented caret.
            if (!changed && m_iCaret > 0) {
                m_sText.erase(static_cast<size_t>(m_iCaret - 1), 1);
                m_iAnchor = --m_iCaret;
                changed = true;
            }
            break;
        case VK_DELETE:
            if (m_bReadOnly) return;
            changed = DeleteSel();
            // Delete removes the character after the caret, which stays where it is; at the end of
            // the text nothing happens.
            if (!changed && m_iCaret < n) {
                m_sText.erase(static_cast<size_t>(m_iCaret), 1);
                changed = true;
            }
            break;
        case VK_RETURN:
            // Enter is reported to listeners and does not change the text.
            if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
            return;
        // Letter shortcuts act only with Ctrl held; plain letters arrive as UIEVENT_CHAR instead.
        case 'A':
            if (ctrl) SetSel(0, n);
            return;
        case 'C':
            if (ctrl) Copy();
            return;
        case 'X':
            if (ctrl) Cut();
            return;
        case 'V':
            if (ctrl) Paste();
            return;
        default:
            return;
    }
    if (changed) {
        Invalidate();
        if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    }
}

void CEditUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (!IsEnabled()) return;
            // A press starts a drag selection at the clicked position. MOUSEMOVE then extends it
            // from that anchor until BUTTONUP or loss of focus.
            m_bMouseSelecting = true;
            SetCaret(PosFromX(event.ptMouse.x));
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_bMouseSelecting) SetCaret(PosFromX(event.ptMouse.x), true);
            return;
        case UIEVENT_BUTTONUP:
            m_bMouseSelecting = false;
            return;
        case UIEVENT_CHAR:
            if (!IsEnabled() || m_bReadOnly) return;
            // Each typed character goes through the same filtering and length limit as pasted
            // text.
            if (InsertText(std::wstring(1, static_cast<wchar_t>(event.chKey)))) {
                Invalidate();
                if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
            }
            return;
        case UIEVENT_KEYDOWN:
            if (IsEnabled()) KeyDown(event);
            return;
        case UIEVENT_KILLFOCUS:
            // Loss of focus ends any drag selection, so a later move without a press does not
            // extend it.
            m_bMouseSelecting = false;
            CLabelUI::DoEvent(event);
            return;
        default:
            CLabelUI::DoEvent(event);
            return;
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
    // These setters return the parse result, so an unreadable colour is reported back to the
    // builder as not understood.
    if (sName == L"focusbordercolor") return ParseColor(sValue, m_dwFocusBorderColor);
    if (sName == L"selbkcolor") return ParseColor(sValue, m_dwSelBkColor);
    if (sName == L"seltextcolor") return ParseColor(sValue, m_dwSelTextColor);
    // Accepted and ignored, so layouts that set them produce no warnings.
    if (sName == L"nativebkcolor" || sName == L"normalimage" || sName == L"hotimage" ||
        sName == L"focusedimage" || sName == L"disabledimage")
        return true;
    return CLabelUI::SetAttribute(sName, sValue);
}

void CEditUI::PaintText(IUIRender& render)
{
    std::wstring shown = ShownText();
    RECT rc = TextRect();
    DWORDCOLOR color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
    int width = RectWidth(rc);

    // Keep the caret inside the box by scrolling the text left or right.
    std::vector<TTextRun> runs = MakeRuns(shown, color);
    auto prefix = [&](int n) {
        return n <= 0 ? 0
                      : render.MeasureText(MakeRuns(shown.substr(0, static_cast<size_t>(n)), color), 0).cx;
    };
    int caretX = prefix(m_iCaret);
    // An empty text is measured as "X" so that the caret still gets a line height.
    SIZE line = render.MeasureText(shown.empty() ? MakeRuns(L"X", color) : runs, 0);
    // Scrolling keeps the caret between 0 and width - 2 px. Example: width 100, caret at 150 px
    // and scroll 0 give 150 > 98, so the scroll becomes 52 and the caret is drawn 98 px into the
    // box. Moving back to 40 px then gives 40 - 52 < 0, so the scroll becomes 40.
    if (caretX - m_iScroll > width - 2) m_iScroll = caretX - width + 2;
    if (caretX - m_iScroll < 0) m_iScroll = caretX;
    if (m_iScroll < 0) m_iScroll = 0;

    int h = line.cy > 0 ? line.cy : RectHeight(rc);
    int top = rc.top + (RectHeight(rc) - h) / 2;
    int a = 0, b = 0;
    GetSel(a, b);
    bool showSel = IsFocused() && a != b;

    render.PushClip(rc);
    // The right edge is pushed far out so the whole line is laid out unclipped; the clip pushed
    // above cuts it to the box.
    RECT rcText{rc.left - m_iScroll, rc.top, rc.right + 10000, rc.bottom};
    if (!shown.empty()) render.DrawText(rcText, runs, m_uTextStyle);
    if (showSel && !shown.empty()) {
        // The selected part again, light on the highlight.
        int x0 = rc.left + (a == m_iCaret ? caretX : prefix(a)) - m_iScroll;
        int x1 = rc.left + (b == m_iCaret ? caretX : prefix(b)) - m_iScroll;
        RECT rcSel{x0, top, x1, top + h};
        render.FillRect(rcSel, m_dwSelBkColor);
        render.PushClip(rcSel);
        // The whole line is drawn again in the selection colour, and the clip limits it to the
        // highlight.
        render.DrawText(rcText, MakeRuns(shown, m_dwSelTextColor), m_uTextStyle);
        render.PopClip();
    }
    int x = rc.left + caretX - m_iScroll;
    m_rcCaret = RECT{x, top, x + 1, top + h};
    // The caret rectangle is recorded even when unfocused, but it is drawn only with the focus.
    if (IsFocused()) render.FillRect(m_rcCaret, color);
    render.PopClip();
}

void CEditUI::PaintBorder(IUIRender& render)
{
    // The focus border is used only when the colour's top byte is non-zero; a colour left at 0
    // falls back to the normal border.
    if (IsFocused() && (m_dwFocusBorderColor >> 24) != 0) {
        render.DrawRect(m_rcItem, m_nBorderSize > 0 ? m_nBorderSize : 1, m_dwFocusBorderColor);
        return;
    }
    CLabelUI::PaintBorder(render);
}

void CEditUI::GetAccessible(_tagAccessible& acc) const
{
    CLabelUI::GetAccessible(acc);
    // Without accname or acclabel the name is cleared, so the content is reported only as the text
    // below and not also as the name.
    if (!HasGivenAccessibleName()) acc.sName.clear();
    if (m_bReadOnly)
        acc.uStates |= ACCSTATE_READONLY;
    else
        acc.uStates |= ACCSTATE_EDITABLE;
    if (m_bPassword) acc.uStates |= ACCSTATE_PROTECTED;
    acc.bHasText = true;
    acc.sText = ShownText();
    acc.iCaret = m_iCaret;
    GetSel(acc.iSelStart, acc.iSelEnd);
}

bool CEditUI::SetAccessibleText(const std::wstring& sText)
{
    if (m_bReadOnly || !CanDoAccessibleAction()) return false;
    // The old text is kept so that a notification goes out only when the text really changed.
    const std::wstring old = m_sText;
    // Everything is selected and removed first, so the new text replaces the whole content and
    // still passes through filtering and the length limit.
    SetSel(0, static_cast<int>(m_sText.size()));
    DeleteSel();
    InsertText(sText);
    Invalidate();
    // The listener may delete this control: nothing follows the notification.
    if (m_sText != old && m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    return true;
}
