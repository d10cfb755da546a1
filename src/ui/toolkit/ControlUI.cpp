// CControlUI: attributes, geometry, painting of background and border.
#include "ui/toolkit/ControlUI.h"

#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/TextMarkup.h"
#include "ui/toolkit/UIParse.h"

CControlUI::CControlUI() = default;

CControlUI::~CControlUI()
{
    m_pLifetime.reset();
    // Every control, including each item deleted by a container, reports itself to its manager
    // here when it has one.
    if (m_pManager != nullptr) m_pManager->ReapControl(this);
}

std::wstring CControlUI::GetClass() const { return L"ControlUI"; }

CControlUI* CControlUI::GetInterface(const std::wstring& sName)
{
    // The base answers only "Control"; subclasses check their own names first and fall back here,
    // as CContainerUI does.
    return sName == L"Control" ? this : nullptr;
}

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent)
{
    m_pManager = pManager;
    m_pParent = pParent;
}

void CControlUI::SetText(const std::wstring& sText)
{
    // Equal text returns early so no repaint is queued.
    if (m_sText == sText) return;
    m_sText = sText;
    Invalidate();
}

void CControlUI::SetPos(RECT rc)
{
    // An inverted rectangle becomes empty: {10,10,5,20} is stored as {10,10,10,20}.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    // Invalidating before and after storing the rectangle repaints both the old area and the new
    // one.
    Invalidate();
    m_rcItem = rc;
    // A floating control records its offset from the parent and its size, so the next SetFloatPos
    // places it at the same spot: parent at 100,50 and rc 120,60,170,80 give offset 20,10 and size
    // 50,20.
    if (m_bFloat && m_pParent != nullptr) {
        const RECT& rp = m_pParent->GetPos();
        m_cXY = SIZE{rc.left - rp.left, rc.top - rp.top};
        m_cxyFixed = SIZE{RectWidth(rc), RectHeight(rc)};
    }
    Invalidate();
}

void CControlUI::SetPadding(const RECT& rc)
{
    m_rcPadding = rc;
    NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx)
{
    // Negative widths are ignored; 0 means no fixed width, which FlowItems treats as a share of
    // the leftover room.
    if (cx < 0) return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0) return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE xy)
{
    m_cXY = xy;
    NeedParentUpdate();
}

void CControlUI::SetFloat(bool bFloat)
{
    m_bFloat = bFloat;
    NeedParentUpdate();
}

// The base ignores the available size; a zero component tells the containers to fill or share on
// that axis.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::SetVisible(bool bVisible)
{
    if (m_bVisible == bVisible) return;
    bool wasFocused = m_bFocused;
    m_bVisible = bVisible;
    // Focus is dropped only when this very control holds it; CContainerUI::SetVisible covers focus
    // inside a hidden subtree.
    if (!bVisible && wasFocused && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool bEnable)
{
    if (m_bEnabled == bEnable) return;
    m_bEnabled = bEnable;
    if (!bEnable && m_bFocused && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
    // Enabling changes no size, so only a repaint is queued, not a layout pass.
    Invalidate();
}

void CControlUI::SetFocus()
{
    if (m_pManager != nullptr) m_pManager->SetFocus(this);
}

void CControlUI::SetBkImage(const std::wstring& sImage)
{
    if (m_sBkImage == sImage) return;
    m_sBkImage = sImage;
    Invalidate();
}

void CControlUI::SetBkColor(DWORDCOLOR color)
{
    m_dwBkColor = color;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORDCOLOR color)
{
    m_dwBorderColor = color;
    Invalidate();
}

void CControlUI::SetBorderSize(int size)
{
    // Negative sizes are stored as 0, which PaintBorder treats as no border.
    m_nBorderSize = size < 0 ? 0 : size;
    Invalidate();
}

void CControlUI::SetBorderRound(SIZE cxy)
{
    m_cxyBorderRound = cxy;
    Invalidate();
}

bool CControlUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    // Each branch returns false for a value that does not parse and leaves the control unchanged
    // then; an unknown name also gives false.
    if (sName == L"name") {
        SetName(sValue);
        return true;
    }
    if (sName == L"text") {
        SetText(sValue);
        return true;
    }
    if (sName == L"userdata") {
        SetUserData(sValue);
        return true;
    }
    if (sName == L"pos") {
        RECT rc;
        if (!ParseRect(sValue, rc)) return false;
        // A rectangle {10,20,110,50} gives offset 10,20 and fixed size 100,30; a non-positive
        // width or height becomes 0, i.e. not fixed.
        m_cXY = SIZE{rc.left, rc.top};
        m_cxyFixed = SIZE{RectWidth(rc) > 0 ? RectWidth(rc) : 0, RectHeight(rc) > 0 ? RectHeight(rc) : 0};
        // Until a layout pass places it, the control sits at its own coordinates.
        m_rcItem = rc;
        NeedParentUpdate();
        return true;
    }
    if (sName == L"float") {
        bool b = false;
        if (!ParseBool(sValue, b)) return false;
        SetFloat(b);
        return true;
    }
    if (sName == L"width" || sName == L"height") {
        int v = 0;
        // Negative values are rejected here so the caller gets false, although SetFixedWidth would
        // only ignore them.
        if (!ParseInt(sValue, v) || v < 0) return false;
        if (sName == L"width")
            SetFixedWidth(v);
        else
            SetFixedHeight(v);
        return true;
    }
    if (sName == L"padding") {
        RECT rc;
        if (!ParseRect(sValue, rc)) return false;
        SetPadding(rc);
        return true;
    }
    if (sName == L"visible" || sName == L"enabled") {
        bool b = false;
        if (!ParseBool(sValue, b)) return false;
        if (sName == L"visible")
            SetVisible(b);
        else
            SetEnabled(b);
        return true;
    }
    if (sName == L"bkcolor" || sName == L"bordercolor") {
        DWORDCOLOR c = 0;
        if (!ParseColor(sValue, c)) return false;
        if (sName == L"bkcolor")
            SetBkColor(c);
        else
            SetBorderColor(c);
        return true;
    }
    if (sName == L"bkimage") {
        SetBkImage(sValue);
        return true;
    }
    if (sName == L"bordersize") {
        int v = 0;
        if (!ParseInt(sValue, v)) return false;
        SetBorderSize(v);
        return true;
    }
    if (sName == L"borderround") {
        SIZE sz;
        if (!ParseSize(sValue, sz)) return false;
        SetBorderRound(sz);
        return true;
    }
    if (sName == L"keyboard") return ParseBool(sValue, m_bKeyboardEnabled);
    if (sName == L"cursor") {
        if (sValue == L"hand")
            m_eCursor = UICURSOR_HAND;
        else if (sValue == L"arrow")
            m_eCursor = UICURSOR_ARROW;
        else if (sValue == L"ibeam")
            m_eCursor = UICURSOR_IBEAM;
        else
            return false;
        return true;
    }
    if (sName == L"accname") {
        SetAccessibleName(sValue);
        return true;
    }
    if (sName == L"accdesc") {
        SetAccessibleDescription(sValue);
        return true;
    }
    if (sName == L"acclabel") {
        SetAccessibleLabel(sValue);
        return true;
    }
    if (sName == L"accdescribedby") return ParseNameList(sValue, m_vecAccDescribedBy);
    if (sName == L"accrole") {
        E_ACCROLE role = ACCROLE_NONE;
        if (!ParseAccessibleRole(sValue, role)) return false;
        m_eAccRole = role;
        // The flag lets a role given as ACCROLE_NONE still override the class role in
        // GetAccessibleRole.
        m_bAccRoleSet = true;
        return true;
    }
    // Accepted for compatibility with existing layouts; they change nothing here.
    if (sName == L"tooltip" || sName == L"mouse" || sName == L"menu" || sName == L"minwidth" ||
        sName == L"minheight" || sName == L"maxwidth" || sName == L"maxheight") {
        return true;
    }
    return false;
}

bool CControlUI::SetAttributeList(const std::wstring& sList)
{
    std::vector<std::pair<std::wstring, std::wstring>> items;
    bool ok = ParseAttributeList(sList, items);
    // SetAttribute comes first in the expression so it runs for every pair even after a failure;
    // the result is false if parsing or any one attribute failed.
    for (const auto& kv : items) ok = SetAttribute(kv.first, kv.second) && ok;
    return ok;
}

CControlUI* CControlUI::FindControl(const std::wstring& sName)
{
    // An empty name never matches, so unnamed controls cannot be found by searching for an empty
    // string.
    return (!sName.empty() && m_sName == sName) ? this : nullptr;
}

CControlUI* CControlUI::FindControlIf(const std::function<bool(CControlUI*)>& fnPred)
{
    return fnPred(this) ? this : nullptr;
}

bool CControlUI::IsVisibleInTree() const
{
    // A control counts as shown only when it and every ancestor are visible.
    for (const CControlUI* c = this; c != nullptr; c = c->GetParent())
        if (!c->IsVisible()) return false;
    return true;
}

CControlUI* CControlUI::FindControlAt(POINT pt)
{
    return (m_bVisible && PtInRect(m_rcItem, pt)) ? this : nullptr;
}

void CControlUI::DoEvent(TEventUI& event)
{
    // The base only tracks the focus flag and repaints for the focus mark; other events are left
    // to subclasses.
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        Invalidate();
    } else if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        Invalidate();
    }
}

bool CControlUI::Activate() { return m_bVisible && m_bEnabled; }

void CControlUI::GetTabStops(std::vector<CControlUI*>& vecStops)
{
    if (m_bVisible && m_bEnabled && m_bKeyboardEnabled && IsTabStop()) vecStops.push_back(this);
}

bool CControlUI::WantsKey(UINT) const { return false; }

RECT CControlUI::FocusMarkRect() const
{
    // The mark sits 2 pixels inside the edge; a 12x12 control keeps an 8x8 mark, a 10x10 one would
    // get 6x6 and so uses its full rectangle.
    RECT rc{m_rcItem.left + 2, m_rcItem.top + 2, m_rcItem.right - 2, m_rcItem.bottom - 2};
    // Small controls (a bare check box) carry the mark on their edge.
    if (RectWidth(rc) < 8 || RectHeight(rc) < 8) rc = m_rcItem;
    return rc;
}

void CControlUI::DoPaint(IUIRender& render, const RECT& rcPaint)
{
    RECT rc;
    // Nothing is painted when the control lies outside the area being repainted; the clip keeps
    // every layer inside its own rectangle.
    if (!IntersectRect(rc, rcPaint, m_rcItem)) return;
    render.PushClip(rc);
    PaintBkColor(render);
    PaintBkImage(render);
    PaintStatusImage(render);
    PaintText(render);
    // The border is painted last so it stays on top of the background, images and text.
    PaintBorder(render);
    render.PopClip();
}

void CControlUI::PaintBkColor(IUIRender& render)
{
    // The top byte is the alpha: a colour such as 0x00FFFFFF is fully transparent and skips the
    // fill.
    if ((m_dwBkColor >> 24) == 0) return;
    // Only the horizontal rounding is passed to the renderer.
    if (m_cxyBorderRound.cx > 0)
        render.FillRoundRect(m_rcItem, m_cxyBorderRound.cx, m_dwBkColor);
    else
        render.FillRect(m_rcItem, m_dwBkColor);
}

void CControlUI::PaintBkImage(IUIRender& render)
{
    if (!m_sBkImage.empty()) DrawImage(render, m_sBkImage, m_rcItem);
}

void CControlUI::PaintStatusImage(IUIRender&) {}

void CControlUI::PaintText(IUIRender&) {}

void CControlUI::PaintBorder(IUIRender& render)
{
    if (m_nBorderSize > 0 && (m_dwBorderColor >> 24) != 0)
        render.DrawRect(m_rcItem, m_nBorderSize, m_dwBorderColor);
}

bool CControlUI::DrawImage(IUIRender& render, const std::wstring& sImage, const RECT& rc)
{
    return render.DrawImage(rc, sImage);
}

void CControlUI::Invalidate()
{
    // Nothing is queued for a detached or hidden control.
    if (m_pManager != nullptr && m_bVisible) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate()
{
    if (m_pManager != nullptr) m_pManager->NeedUpdate();
    // Unlike NeedParentUpdate, this also repaints the control's current rectangle.
    Invalidate();
}

void CControlUI::NeedParentUpdate()
{
    if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

E_ACCROLE CControlUI::GetClassAccessibleRole() const
{
    // With a layout name but no role of its own, a plain control is reported as an image; unnamed
    // it has no role.
    return HasGivenAccessibleName() ? ACCROLE_IMAGE : ACCROLE_NONE;
}

E_ACCROLE CControlUI::GetAccessibleRole() const
{
    return m_bAccRoleSet ? m_eAccRole : GetClassAccessibleRole();
}

std::wstring CControlUI::GetAccessibleText() const { return std::wstring(); }

std::wstring CControlUI::GetAccessibleName() const
{
    // Order of precedence: the given name (translated, spaces collapsed), then the text of the
    // labelling control found by name (never the control itself), then the control's own text.
    if (!m_sAccName.empty())
        return CollapseSpaces(m_pManager != nullptr ? m_pManager->TranslateText(m_sAccName) : m_sAccName);
    if (!m_sAccLabel.empty() && m_pManager != nullptr) {
        const CControlUI* label = m_pManager->FindControl(m_sAccLabel);
        if (label != nullptr && label != this) return label->GetAccessibleText();
    }
    return GetAccessibleText();
}

bool CControlUI::CanDoAccessibleAction() const { return IsVisibleInTree() && IsEnabled(); }

void CControlUI::GetAccessible(_tagAccessible& acc) const
{
    acc = _tagAccessible{};
    acc.pControl = const_cast<CControlUI*>(this);
    acc.eRole = GetAccessibleRole();
    acc.sName = GetAccessibleName();
    if (!m_sAccDesc.empty())
        acc.sDescription =
            CollapseSpaces(m_pManager != nullptr ? m_pManager->TranslateText(m_sAccDesc) : m_sAccDesc);
    else if (!m_vecAccDescribedBy.empty() && m_pManager != nullptr)
        acc.sDescription = m_pManager->JoinAccessibleTexts(m_vecAccDescribedBy);
    acc.rcBounds = m_rcItem;
    if (IsEnabled()) acc.uStates |= ACCSTATE_ENABLED;
    if (IsVisibleInTree()) {
        acc.uStates |= ACCSTATE_VISIBLE;
        // Without a manager the window rectangle stays empty, so the control is never reported as
        // showing.
        RECT rcWindow{0, 0, 0, 0}, rcCommon;
        if (m_pManager != nullptr) {
            SIZE client = m_pManager->GetClientSize();
            rcWindow = RECT{0, 0, client.cx, client.cy};
        }
        // Showing means at least partly inside the client area, not merely visible.
        if (IntersectRect(rcCommon, m_rcItem, rcWindow)) acc.uStates |= ACCSTATE_SHOWING;
    }
    const bool takesFocus = IsFocusable() || (IsTabStop() && IsKeyboardEnabled());
    // A control is focusable only when it can take focus and is visible in the tree and enabled.
    if (takesFocus && (acc.uStates & ACCSTATE_VISIBLE) && IsEnabled()) acc.uStates |= ACCSTATE_FOCUSABLE;
    if (IsFocused()) acc.uStates |= ACCSTATE_FOCUSED;
}

void CControlUI::AppendAccessibleChildren(std::vector<_tagAccessibleNode>&) const {}

bool CControlUI::DoAccessibleAction(E_ACCACTION eAction)
{
    // The base supports only the focus action, and only for a control visible in the tree and
    // enabled.
    if (eAction != ACCACTION_FOCUS || !CanDoAccessibleAction()) return false;
    if (!IsFocusable() && !(IsTabStop() && IsKeyboardEnabled())) return false;
    SetFocus();
    return true;
}

// The base refuses; editable controls override this.
bool CControlUI::SetAccessibleText(const std::wstring&) { return false; }
