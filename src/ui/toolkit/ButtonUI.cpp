// CButtonUI: mouse states, state images and the click notification.
#include "ui/toolkit/ButtonUI.h"

#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/UIParse.h"

// The body runs after CLabelUI's constructor, so this text style replaces the label's: one line,
// centred both ways.
CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

std::wstring CButtonUI::GetClass() const { return L"ButtonUI"; }

// Only "Button" is answered here; any other name goes down the label's chain, so a button also
// answers to every name CLabelUI answers to.
CControlUI* CButtonUI::GetInterface(const std::wstring& sName)
{
    if (sName == L"Button") return this;
    return CLabelUI::GetInterface(sName);
}

// The image setters store the path and repaint. An empty path means no image for that state,
// because PaintStatusImage skips empty paths.
void CButtonUI::SetNormalImage(const std::wstring& s)
{
    m_sNormalImage = s;
    Invalidate();
}

void CButtonUI::SetHotImage(const std::wstring& s)
{
    m_sHotImage = s;
    Invalidate();
}

void CButtonUI::SetPushedImage(const std::wstring& s)
{
    m_sPushedImage = s;
    Invalidate();
}

void CButtonUI::SetDisabledImage(const std::wstring& s)
{
    m_sDisabledImage = s;
    Invalidate();
}

// Nothing is sent when CControlUI::Activate refuses. True is still returned when the control has
// no manager, even though no "click" goes out then.
bool CButtonUI::Activate()
{
    if (!CControlUI::Activate()) return false;
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

// DoEvent passes event.chKey here, so only Enter and Space make a key press click.
bool CButtonUI::WantsKey(UINT vk) const { return vk == VK_RETURN || vk == VK_SPACE; }

void CButtonUI::DoEvent(TEventUI& event)
{
    // Press handling: a press, or a double click treated as another press, inside the control sets
    // pushed and captured. While captured, moving the pointer out and back clears and restores
    // pushed. On release both flags clear, and a click happens only if the pointer is over the
    // control. For example, press, drag out and release outside gives no click.
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (IsEnabled() && PtInRect(m_rcItem, event.ptMouse)) {
                m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_uButtonState & UISTATE_CAPTURED) {
                // The old state is kept so the control repaints only when pushed actually flips.
                UINT s = m_uButtonState;
                if (PtInRect(m_rcItem, event.ptMouse))
                    m_uButtonState |= UISTATE_PUSHED;
                else
                    m_uButtonState &= ~UISTATE_PUSHED;
                if (s != m_uButtonState) Invalidate();
            }
            return;
        // A release without capture (the press began elsewhere) is ignored.
        case UIEVENT_BUTTONUP:
            if (m_uButtonState & UISTATE_CAPTURED) {
                m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                // Activate may end in code that changes the tree; nothing of
                // this control is touched after it.
                if (PtInRect(m_rcItem, event.ptMouse)) Activate();
            }
            return;
        // Hot is set only while enabled, but leaving always clears it, so a control disabled while
        // hot does not stay hot.
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) {
                m_uButtonState |= UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSELEAVE:
            m_uButtonState &= ~UISTATE_HOT;
            Invalidate();
            return;
        case UIEVENT_KEYDOWN:
            // Activate may delete this control; nothing follows it.
            if (WantsKey(event.chKey)) Activate();
            return;
        default:
            CLabelUI::DoEvent(event);
    }
}

// A bad bool or colour returns false and leaves the field unchanged. The three colour names share
// one parse into c, so a bad value changes none of them. Image names always succeed.
bool CButtonUI::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    if (sName == L"normalimage")
        SetNormalImage(sValue);
    else if (sName == L"hotimage")
        SetHotImage(sValue);
    else if (sName == L"pushedimage")
        SetPushedImage(sValue);
    else if (sName == L"disabledimage")
        SetDisabledImage(sValue);
    else if (sName == L"focusedimage")
        m_sFocusedImage = sValue;
    else if (sName == L"default")
        return ParseBool(sValue, m_bDefault);
    else if (sName == L"focusbordercolor")
        return ParseColor(sValue, m_dwFocusBorderColor);
    else if (sName == L"hottextcolor" || sName == L"pushedtextcolor" || sName == L"hotbkcolor") {
        DWORDCOLOR c = 0;
        if (!ParseColor(sValue, c)) return false;
        if (sName == L"hottextcolor")
            m_dwHotTextColor = c;
        else if (sName == L"pushedtextcolor")
            m_dwPushedTextColor = c;
        else
            m_dwHotBkColor = c;
    } else {
        return CLabelUI::SetAttribute(sName, sValue);
    }
    return true;
}

// The image is chosen by precedence: disabled, then pushed, then hot, then focused. If that
// state's image is empty or fails to draw, the normal image is drawn instead. The hot fill needs a
// nonzero alpha byte, so 0x00FF0000 draws nothing.
void CButtonUI::PaintStatusImage(IUIRender& render)
{
    if (!IsEnabled()) {
        if (!m_sDisabledImage.empty() && DrawImage(render, m_sDisabledImage, m_rcItem)) return;
    } else if (m_uButtonState & UISTATE_PUSHED) {
        if (!m_sPushedImage.empty() && DrawImage(render, m_sPushedImage, m_rcItem)) return;
    } else if (m_uButtonState & UISTATE_HOT) {
        if ((m_dwHotBkColor >> 24) != 0) render.FillRect(m_rcItem, m_dwHotBkColor);
        if (!m_sHotImage.empty() && DrawImage(render, m_sHotImage, m_rcItem)) return;
    } else if (IsFocused()) {
        if (!m_sFocusedImage.empty() && DrawImage(render, m_sFocusedImage, m_rcItem)) return;
    }
    if (!m_sNormalImage.empty()) DrawImage(render, m_sNormalImage, m_rcItem);
}

// A pushed or hot colour of 0 counts as unset and keeps the normal text colour. The disabled
// colour is used whatever its value.
void CButtonUI::PaintText(IUIRender& render)
{
    DWORDCOLOR color = m_dwTextColor;
    if (!IsEnabled())
        color = m_dwDisabledTextColor;
    else if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor != 0)
        color = m_dwPushedTextColor;
    else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor != 0)
        color = m_dwHotTextColor;
    PaintTextIn(render, GetText(), color);
}

// The focus mark goes over the label's border. A colour with a nonzero alpha gives a 2-pixel frame
// on the item rectangle; otherwise a dotted rectangle is drawn at FocusMarkRect.
void CButtonUI::PaintBorder(IUIRender& render)
{
    CLabelUI::PaintBorder(render);
    if (!IsFocused() || !m_sFocusedImage.empty()) return;
    if ((m_dwFocusBorderColor >> 24) != 0)
        render.DrawRect(m_rcItem, 2, m_dwFocusBorderColor);
    else
        render.DrawFocusRect(FocusMarkRect());
}

// The label's actions list is replaced outright, so Press is the only action listed.
void CButtonUI::GetAccessible(_tagAccessible& acc) const
{
    CLabelUI::GetAccessible(acc);
    if (m_bDefault) acc.uStates |= ACCSTATE_DEFAULT;
    acc.vecActions = {ACCACTION_PRESS};
}

// Other actions go to the label. Press returns false unless CanDoAccessibleAction allows it, and
// otherwise returns Activate's result.
bool CButtonUI::DoAccessibleAction(E_ACCACTION eAction)
{
    if (eAction != ACCACTION_PRESS) return CLabelUI::DoAccessibleAction(eAction);
    // Activate may delete this control; nothing follows it.
    return CanDoAccessibleAction() && Activate();
}
