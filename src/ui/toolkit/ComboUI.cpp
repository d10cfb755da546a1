// CComboUI: selection bookkeeping, the drop-down list and painting.
#include "ui/toolkit/ComboUI.h"

#include "ui/toolkit/ButtonUI.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/TextMarkup.h"
#include "ui/toolkit/UIParse.h"

// The right padding of 20 keeps the text clear of the fallback arrow, which DoPaint draws between
// 14 and 6 pixels from the right edge.
CComboUI::CComboUI()
{
    m_rcTextPadding = RECT{4, 0, 20, 0};
    m_dwBkColor = 0xFFFFFFFF;
    m_dwBorderColor = 0xFFA0A0A0;
    m_nBorderSize = 1;
}

// The pop-up registration is cleared only when the manager still points at this control, so it is
// not left holding a deleted control.
CComboUI::~CComboUI()
{
    if (m_bDropOpen && m_pManager != nullptr && m_pManager->GetPopupControl() == this)
        m_pManager->SetPopupControl(nullptr);
}

std::wstring CComboUI::GetClass() const { return L"ComboUI"; }

CControlUI* CComboUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Combo") return this;
    return CContainerUI::GetInterface(sName);
}

// An index out of range returns false. Focus is taken before anything else; if a focus listener
// deleted the control, true is returned without touching any member.
bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent)
{
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    if (bTakeFocus) {
        // A focus listener may delete this control.
        std::weak_ptr<void> alive = GetLifetime();
        SetFocus();
        if (alive.expired()) return true;
    }
    // Choosing the current item again returns true with no repaint or notification.
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    m_iCurSel = iIndex;
    Invalidate();
    // The notification carries the new index in wParam and the previous one, possibly -1, in
    // lParam.
    if (bTriggerEvent && m_pManager != nullptr)
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex),
                               static_cast<LPARAM>(old));
    return true;
}

std::wstring CComboUI::GetText() const
{
    CControlUI* p = GetItemAt(m_iCurSel);
    return p != nullptr ? p->GetText() : std::wstring();
}

bool CComboUI::AddAt(CControlUI* pControl, int iIndex)
{
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    // An insertion at or before the selection shifts it. For example, selection 2 with an insert
    // at 1 becomes 3.
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    return true;
}

bool CComboUI::RemoveAt(int iIndex)
{
    if (!CContainerUI::RemoveAt(iIndex)) return false;
    // Removing the selected item clears the selection, and removing an earlier one shifts it. For
    // example, selection 3 with a removal at 1 becomes 2. The highlight is reset only when it now
    // lies past the end.
    if (iIndex == m_iCurSel)
        m_iCurSel = -1;
    else if (iIndex < m_iCurSel)
        --m_iCurSel;
    if (m_iDropHot >= GetCount()) m_iDropHot = -1;
    return true;
}

void CComboUI::RemoveAll()
{
    CContainerUI::RemoveAll();
    m_iCurSel = -1;
    m_iDropHot = -1;
    CloseDropDown();
}

void CComboUI::OpenDropDown()
{
    // Opening does nothing when already open, when the combo is detached, or when it is empty.
    if (m_bDropOpen || m_pManager == nullptr || GetCount() == 0) return;
    m_bDropOpen = true;
    m_iDropHot = m_iCurSel;
    m_iDropScroll = 0;
    // The list scrolls so the selection is its last visible row. For example, with 9 visible and
    // selection 12, the scroll is 4 and rows 4 to 12 show.
    if (m_iCurSel >= VisibleItemCount()) m_iDropScroll = m_iCurSel - VisibleItemCount() + 1;
    m_pManager->SetPopupControl(this);
    m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
}

void CComboUI::CloseDropDown()
{
    if (!m_bDropOpen) return;
    // The list's area is invalidated so the closed list is painted away.
    if (m_pManager != nullptr) m_pManager->Invalidate(GetDropDownRect());
    m_bDropOpen = false;
    m_iDropHot = -1;
    if (m_pManager != nullptr && m_pManager->GetPopupControl() == this) m_pManager->SetPopupControl(nullptr);
}

int CComboUI::VisibleItemCount() const
{
    // Non-positive item heights divide as 1. At least one row is allowed, capped by the item
    // count. For example, a maximum height of 200 with 22-pixel rows gives 9 rows; with 5 items it
    // gives 5; with no items it gives 0.
    int maxItems = m_iDropMaxHeight / (m_iItemHeight > 0 ? m_iItemHeight : 1);
    if (maxItems < 1) maxItems = 1;
    return GetCount() < maxItems ? GetCount() : maxItems;
}

RECT CComboUI::GetDropDownRect() const
{
    // The extra 2 pixels are the one-pixel frame at top and bottom.
    int h = VisibleItemCount() * m_iItemHeight + 2;
    RECT rc{m_rcItem.left, m_rcItem.bottom, m_rcItem.right, m_rcItem.bottom + h};
    // Open upwards when the list would leave the window at the bottom.
    if (m_pManager != nullptr) {
        SIZE client = m_pManager->GetClientSize();
        // The list flips upwards only when the client height is known and the list fits above the
        // box.
        if (client.cy > 0 && rc.bottom > client.cy && m_rcItem.top - h >= 0)
            rc = RECT{m_rcItem.left, m_rcItem.top - h, m_rcItem.right, m_rcItem.top};
    }
    return rc;
}

int CComboUI::DropDownItemAt(POINT pt) const
{
    if (!m_bDropOpen) return -1;
    RECT rc = GetDropDownRect();
    // The top frame pixel is skipped. For example, with the list top at 100, 20-pixel rows, a
    // scroll of 3 and y = 145, the result is 44 / 20 + 3 = 5.
    if (!PtInRect(rc, pt) || pt.y < rc.top + 1) return -1;
    int i = (pt.y - rc.top - 1) / m_iItemHeight + m_iDropScroll;
    return (i >= 0 && i < GetCount()) ? i : -1;
}

void CComboUI::SetDropDownHot(int iIndex)
{
    // Nothing is repainted unless the highlight actually changes.
    if (iIndex == m_iDropHot) return;
    m_iDropHot = iIndex;
    if (m_pManager != nullptr) m_pManager->Invalidate(GetDropDownRect());
}

void CComboUI::ScrollDropDown(int iLines)
{
    // The scroll is clamped to the range 0 to count minus visible rows. For example, 20 items with
    // 9 visible allow at most 11.
    int maxScroll = GetCount() - VisibleItemCount();
    int s = m_iDropScroll + iLines;
    if (s > maxScroll) s = maxScroll;
    if (s < 0) s = 0;
    m_iDropScroll = s;
    if (m_pManager != nullptr) m_pManager->Invalidate(GetDropDownRect());
}

RECT CComboUI::GetPopupRect() const { return m_bDropOpen ? GetDropDownRect() : RECT{}; }

void CComboUI::DoPopupEvent(TEventUI& event)
{
    switch (event.Type) {
        case UIEVENT_MOUSEMOVE:
            // Over no row the hit test gives -1, which clears the highlight.
            SetDropDownHot(DropDownItemAt(event.ptMouse));
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            // A press outside every row does nothing here. A press on a row closes the list first,
            // then selects it and takes the focus.
            int item = DropDownItemAt(event.ptMouse);
            if (item >= 0) {
                CloseDropDown();
                SelectItem(item, true);
            }
            return;
        }
        case UIEVENT_SCROLLWHEEL:
            // A wParam of 1 scrolls one row up; any other value scrolls one row down.
            ScrollDropDown(event.wParam == 1 ? -1 : 1);
            return;
        case UIEVENT_KEYDOWN: {
            const bool bAlt = (event.wKeyState & MK_ALT) != 0;
            // Keys move from the selection when nothing is highlighted.
            const int hot = m_iDropHot >= 0 ? m_iDropHot : m_iCurSel;
            if (event.chKey == VK_ESCAPE) {
                CloseDropDown();
            } else if (event.chKey == VK_RETURN || (event.chKey == VK_F4 && !bAlt) ||
                       (bAlt && (event.chKey == VK_UP || event.chKey == VK_DOWN))) {
                // Selecting may notify a listener that deletes this control.
                ChooseDropDownHot();
                // Return straight away, so no member is touched after the choice.
                return;
            } else if (event.chKey == VK_UP) {
                // With neither a highlight nor a selection, Up lands on row 0.
                MoveDropDownHot(hot < 0 ? 0 : hot - 1);
            } else if (event.chKey == VK_DOWN) {
                MoveDropDownHot(hot + 1);
            } else if (event.chKey == VK_HOME) {
                MoveDropDownHot(0);
            } else if (event.chKey == VK_END) {
                MoveDropDownHot(GetCount() - 1);
            }
            return;
        }
        default:
            return;
    }
}

void CComboUI::MoveDropDownHot(int iIndex)
{
    if (!m_bDropOpen || GetCount() == 0) return;
    // The index is clamped into the items, then the list scrolls just enough to show it. For
    // example, with a scroll of 3 and 9 rows showing (3 to 11), target 13 scrolls by 2 to show
    // rows 5 to 13.
    if (iIndex < 0) iIndex = 0;
    if (iIndex >= GetCount()) iIndex = GetCount() - 1;
    if (iIndex < m_iDropScroll)
        ScrollDropDown(iIndex - m_iDropScroll);
    else if (iIndex >= m_iDropScroll + VisibleItemCount())
        ScrollDropDown(iIndex - m_iDropScroll - VisibleItemCount() + 1);
    SetDropDownHot(iIndex);
}

void CComboUI::ChooseDropDownHot()
{
    // CloseDropDown resets m_iDropHot to -1, so the highlight is read first. With nothing
    // highlighted the list just closes.
    const int chosen = m_iDropHot;
    CloseDropDown();
    Invalidate();
    if (chosen >= 0) SelectItem(chosen);
}

bool CComboUI::WantsKey(UINT vk) const
{
    // Alt is not checked here, so Alt+Up and Alt+Down are covered by the Up and Down codes.
    return vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END || vk == VK_F4;
}

// CContainerUI's version is skipped; the combo is treated as a plain control for Tab order.
void CComboUI::GetTabStops(std::vector<CControlUI*>& vecStops) { CControlUI::GetTabStops(vecStops); }

void CComboUI::PaintPopup(IUIRender& render)
{
    if (!m_bDropOpen || m_pManager == nullptr) return;
    RECT rc = GetDropDownRect();
    render.PushClip(rc);
    render.FillRect(rc, m_dwItemBkColor);
    render.DrawRect(rc, 1, 0xFF808080);
    int n = VisibleItemCount();
    // An item font below 0 falls back to the box's font.
    TFontInfo font = m_pManager->GetFontInfo(m_iItemFont >= 0 ? m_iItemFont : m_iFont);
    // Only the visible rows are drawn, starting at the scroll offset. The highlighted row's fill
    // takes precedence over the selected row's.
    for (int k = 0; k < n; ++k) {
        int i = k + m_iDropScroll;
        CControlUI* item = GetItemAt(i);
        if (item == nullptr) break;
        // This row geometry (one frame pixel, then fixed-height rows) matches DropDownItemAt and
        // GetDropDownItemRect; changing one means changing all three.
        RECT rcRow{rc.left + 1, rc.top + 1 + k * m_iItemHeight, rc.right - 1,
                   rc.top + 1 + (k + 1) * m_iItemHeight};
        if (i == m_iDropHot)
            render.FillRect(rcRow, m_dwItemHotBkColor);
        else if (i == m_iCurSel)
            render.FillRect(rcRow, m_dwItemSelectedBkColor);
        RECT rcText{rcRow.left + 4, rcRow.top, rcRow.right - 4, rcRow.bottom};
        render.DrawText(rcText, PlainTextRuns(item->GetText(), font, m_dwItemTextColor),
                        DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        // The highlight's fill may be lighter than the current choice's; the
        // frame tells which row Enter takes.
        if (i == m_iDropHot)
            render.DrawFocusRect(RECT{rcRow.left + 1, rcRow.top + 1, rcRow.right - 1, rcRow.bottom - 1});
    }
    render.PopClip();
}

void CComboUI::SetPos(RECT rc)
{
    // The items live in the drop-down list, not inside the box.
    CControlUI::SetPos(rc);
}

// The search of children is skipped, so a point over the box finds the combo itself.
CControlUI* CComboUI::FindControlAt(POINT pt) { return CControlUI::FindControlAt(pt); }

void CComboUI::DoEvent(TEventUI& event)
{
    // A press or double click toggles the list when enabled. Hover sets the hot bit used to pick
    // the hot image.
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (!IsEnabled()) return;
            if (m_bDropOpen)
                CloseDropDown();
            else
                OpenDropDown();
            Invalidate();
            return;
        case UIEVENT_MOUSEENTER:
            m_uButtonState |= UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            m_uButtonState &= ~UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_KEYDOWN: {
            if (!IsEnabled()) return;
            const bool bAlt = (event.wKeyState & MK_ALT) != 0;
            if (m_bDropOpen) {
                // Keys of the open list arrive as pop-up events; one sent
                // straight to the control is handled the same way.
                DoPopupEvent(event);
            } else if ((event.chKey == VK_F4 && !bAlt) ||
                       (bAlt && (event.chKey == VK_DOWN || event.chKey == VK_UP))) {
                OpenDropDown();
                Invalidate();
            } else if (event.chKey == VK_UP && m_iCurSel > 0) {
                SelectItem(m_iCurSel - 1);
            } else if (event.chKey == VK_DOWN) {
                SelectItem(m_iCurSel + 1);
            } else if (event.chKey == VK_HOME) {
                SelectItem(0);
            } else if (event.chKey == VK_END) {
                SelectItem(GetCount() - 1);
            }
            return;
        }
        case UIEVENT_KILLFOCUS:
            // Losing the focus closes the list before the base class handles the event.
            CloseDropDown();
            CContainerUI::DoEvent(event);
            return;
        default:
            CContainerUI::DoEvent(event);
    }
}

void CComboUI::DoPaint(IUIRender& render, const RECT& rcPaint)
{
    RECT rc;
    if (!IntersectRect(rc, rcPaint, m_rcItem)) return;
    render.PushClip(rc);
    PaintBkColor(render);
    PaintBkImage(render);
    const std::wstring* img = &m_sNormalImage;
    // Image precedence is disabled, then open (pushed), then hot, then normal. Each is used only
    // when set.
    if (!IsEnabled() && !m_sDisabledImage.empty())
        img = &m_sDisabledImage;
    else if (m_bDropOpen && !m_sPushedImage.empty())
        img = &m_sPushedImage;
    else if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty())
        img = &m_sHotImage;
    bool drewImage = !img->empty() && DrawImage(render, *img, m_rcItem);
    if (!drewImage) {
        // A small down arrow at the right edge.
        int cx = m_rcItem.right - 10, cy = (m_rcItem.top + m_rcItem.bottom) / 2;
        render.DrawLine(POINT{cx - 4, cy - 2}, POINT{cx, cy + 2}, 1, 0xFF404040);
        render.DrawLine(POINT{cx, cy + 2}, POINT{cx + 4, cy - 2}, 1, 0xFF404040);
    }
    if (m_pManager != nullptr) {
        RECT rcText{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                    m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
        render.DrawText(rcText, PlainTextRuns(GetText(), m_pManager->GetFontInfo(m_iFont), m_dwTextColor),
                        DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
    PaintBorder(render);
    // The box's focus rectangle is hidden while the list is open; the frame on the highlighted row
    // shows where the keys act.
    if (IsFocused() && !m_bDropOpen) render.DrawFocusRect(FocusMarkRect());
    render.PopClip();
}

bool CComboUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    int v = 0;
    DWORDCOLOR c = 0;
    if (sName == L"font" || sName == L"itemfont") {
        if (!ParseInt(sValue, v)) return false;
        (sName == L"font" ? m_iFont : m_iItemFont) = v;
    } else if (sName == L"textpadding") {
        return ParseRect(sValue, m_rcTextPadding);
    } else if (sName == L"textcolor" || sName == L"itemtextcolor" || sName == L"itembkcolor" ||
               sName == L"itemhotbkcolor" || sName == L"itemselectedbkcolor") {
        if (!ParseColor(sValue, c)) return false;
        if (sName == L"textcolor")
            m_dwTextColor = c;
        else if (sName == L"itemtextcolor")
            m_dwItemTextColor = c;
        else if (sName == L"itembkcolor")
            m_dwItemBkColor = c;
        else if (sName == L"itemhotbkcolor")
            m_dwItemHotBkColor = c;
        else
            m_dwItemSelectedBkColor = c;
    } else if (sName == L"dropboxsize") {
        SIZE sz;
        // A size gives its height; a plain integer is taken as the height itself.
        if (ParseSize(sValue, sz))
            m_iDropMaxHeight = sz.cy;
        else if (ParseInt(sValue, v))
            m_iDropMaxHeight = v;
        else
            return false;
    } else if (sName == L"itemheight") {
        // Zero or negative heights are rejected because the row hit test divides by the item
        // height.
        if (!ParseInt(sValue, v) || v <= 0) return false;
        m_iItemHeight = v;
    } else if (sName == L"normalimage")
        m_sNormalImage = sValue;
    else if (sName == L"hotimage")
        m_sHotImage = sValue;
    else if (sName == L"pushedimage")
        m_sPushedImage = sValue;
    else if (sName == L"disabledimage")
        m_sDisabledImage = sValue;
    else if (sName == L"itemalign" || sName == L"itemshowhtml" || sName == L"dropbox" ||
             sName == L"focusedimage" || sName == L"itemtextpadding" || sName == L"itemendellipsis")
        return true;
    else
        return CContainerUI::SetAttribute(sName, sValue);
    return true;
}

bool CComboUI::GetDropDownItemRect(int iIndex, RECT& rc) const
{
    const int row = iIndex - m_iDropScroll;
    // False unless the list is open and the item is in a visible row.
    if (!m_bDropOpen || iIndex < 0 || iIndex >= GetCount() || row < 0 || row >= VisibleItemCount())
        return false;
    const RECT rcList = GetDropDownRect();
    rc = RECT{rcList.left + 1, rcList.top + 1 + row * m_iItemHeight, rcList.right - 1,
              rcList.top + 1 + (row + 1) * m_iItemHeight};
    return true;
}

void CComboUI::GetAccessible(_tagAccessible& acc) const
{
    CContainerUI::GetAccessible(acc);
    // The name is kept only when one was explicitly given; the selected item's text goes out as
    // the node's text.
    if (!HasGivenAccessibleName()) acc.sName.clear();
    acc.bHasText = true;
    acc.sText = GetAccessibleText();
    acc.uStates |= ACCSTATE_EXPANDABLE;
    // While the list is open the row the arrows move over holds the focus
    // for a screen reader (see CListLabelElementUI::GetAccessible).
    if (m_bDropOpen) acc.uStates = (acc.uStates | ACCSTATE_EXPANDED) & ~ACCSTATE_FOCUSED;
    acc.vecActions = {m_bDropOpen ? ACCACTION_CLOSE : ACCACTION_OPEN};
}

void CComboUI::AppendAccessibleChildren(std::vector<_tagAccessibleNode>& vecOut) const
{
    // The list node sets no control here; CAccessibleTracker keys such a node by the combo's
    // control with the list role.
    _tagAccessibleNode list;
    list.info.eRole = ACCROLE_LIST;
    list.info.sName = GetAccessibleName();
    if (IsEnabled()) list.info.uStates |= ACCSTATE_ENABLED;
    // The list is marked visible and showing, with bounds, only while open and the combo is
    // visible in the tree. Its rows are added either way.
    if (m_bDropOpen && IsVisibleInTree()) {
        list.info.uStates |= ACCSTATE_VISIBLE | ACCSTATE_SHOWING;
        list.info.rcBounds = GetDropDownRect();
    }
    CContainerUI::AppendAccessibleChildren(list.vecChildren);
    vecOut.push_back(std::move(list));
}

bool CComboUI::DoAccessibleAction(E_ACCACTION eAction)
{
    if (eAction == ACCACTION_CLOSE) {
        if (!m_bDropOpen) return false;
        CloseDropDown();
        Invalidate();
        return true;
    }
    if (eAction != ACCACTION_OPEN) return CContainerUI::DoAccessibleAction(eAction);
    // Open fails when already open or when CanDoAccessibleAction refuses. The focus is taken
    // before opening.
    if (m_bDropOpen || !CanDoAccessibleAction()) return false;
    // A focus listener may delete this control.
    std::weak_ptr<void> alive = GetLifetime();
    SetFocus();
    if (alive.expired()) return true;
    OpenDropDown();
    Invalidate();
    // The return says whether the list really opened; OpenDropDown refuses when empty or detached.
    return m_bDropOpen;
}
