// CControlUI: the base of every control in a layout tree (name, position,
// size, visibility, texts, colours, background image, events, painting).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/Accessible.h"
#include "ui/toolkit/UIDefs.h"
#include "ui/toolkit/UIRender.h"

class CPaintManagerUI;

// Input events the paint manager routes to a control.
enum E_UIEVENT {
    UIEVENT_MOUSEMOVE = 1,
    UIEVENT_MOUSEENTER,
    UIEVENT_MOUSELEAVE,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_DBLCLICK,
    UIEVENT_KEYDOWN,
    UIEVENT_CHAR,
    UIEVENT_SETFOCUS,
    UIEVENT_KILLFOCUS,
    UIEVENT_SCROLLWHEEL,
};

struct TEventUI {
    E_UIEVENT Type = UIEVENT_MOUSEMOVE;
    CControlUI* pSender = nullptr;
    POINT ptMouse;
    UINT chKey = 0;      // virtual key (KEYDOWN) or character (CHAR)
    UINT wKeyState = 0;  // MK_SHIFT / MK_CONTROL held with a key
    WPARAM wParam = 0;   // SCROLLWHEEL: 1 away from the user (up), -1 towards
    LPARAM lParam = 0;
};

// A control belongs to the tree it was added to: its parent container owns
// and deletes it. All methods run on the window thread of its paint manager
// (or on any one thread while the tree is not attached to a window).
class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // Class name ("ControlUI", "ButtonUI", ...) and interface query by name
    // ("Control", "Button", ...): the control itself or null.
    virtual std::wstring GetClass() const;
    virtual CControlUI* GetInterface(const std::wstring& sName);

    const std::wstring& GetName() const { return m_sName; }
    void SetName(const std::wstring& sName) { m_sName = sName; }
    CControlUI* GetParent() const { return m_pParent; }
    CPaintManagerUI* GetManager() const { return m_pManager; }
    // Joins a tree (and window); containers pass it on to their items.
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent);

    virtual std::wstring GetText() const { return m_sText; }
    virtual void SetText(const std::wstring& sText);
    const std::wstring& GetUserData() const { return m_sUserData; }
    void SetUserData(const std::wstring& sData) { m_sUserData = sData; }

    // Position in window coordinates. On a floating control the new position
    // is also kept relative to the parent, so it survives the next layout pass.
    const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc);
    int GetX() const { return m_rcItem.left; }
    int GetY() const { return m_rcItem.top; }
    int GetWidth() const { return RectWidth(m_rcItem); }
    int GetHeight() const { return RectHeight(m_rcItem); }
    const RECT& GetPadding() const { return m_rcPadding; }
    void SetPadding(const RECT& rc);
    int GetFixedWidth() const { return m_cxyFixed.cx; }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return m_cxyFixed.cy; }
    void SetFixedHeight(int cy);
    SIZE GetFixedXY() const { return m_cXY; }
    void SetFixedXY(SIZE xy);
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool bFloat);
    // Size wanted by a layout; 0 in a dimension means "take what is left".
    virtual SIZE EstimateSize(SIZE szAvailable);

    virtual bool IsVisible() const { return m_bVisible; }
    virtual void SetVisible(bool bVisible = true);
    virtual bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool bEnable = true);
    bool IsFocused() const { return m_bFocused; }
    virtual void SetFocus();
    // Controls that take clicks themselves (buttons, boxes, edits); elsewhere
    // a press inside the caption area drags the window.
    virtual bool IsInteractive() const { return false; }
    // Takes the focus when clicked (edit boxes, combo boxes).
    virtual bool IsFocusable() const { return false; }
    // Takes the focus from Tab / Shift+Tab (also buttons, options, check boxes),
    // unless the layout says keyboard="false".
    virtual bool IsTabStop() const { return false; }
    bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
    // Appends the controls of this subtree that Tab visits, in layout order.
    virtual void GetTabStops(std::vector<CControlUI*>& vecStops);
    // Whether the focused control handles this key itself; otherwise the paint
    // manager does (Tab moves the focus, Enter clicks the default button).
    virtual bool WantsKey(UINT vk) const;

    // The pointer over this control (cursor="hand"); edits default to the I-beam.
    E_UICURSOR GetCursor() const { return m_eCursor; }
    void SetCursor(E_UICURSOR eCursor) { m_eCursor = eCursor; }

    // A pop-up part drawn over the window, outside the control's rectangle
    // (a combo box's open list). While it is open the paint manager paints it
    // last, sends mouse input inside it and every key press but Tab
    // (UIEVENT_KEYDOWN) to DoPopupEvent and closes it on a press elsewhere,
    // Escape, Enter, a resize or the window losing the focus.
    // An empty rectangle: no pop-up. Open pop-ups register with
    // CPaintManagerUI::SetPopupControl.
    virtual RECT GetPopupRect() const { return RECT{}; }
    virtual void PaintPopup(IUIRender&) {}
    virtual void DoPopupEvent(TEventUI&) {}
    virtual void ClosePopup() {}
    // The text caret of a focused control, in window coordinates, for input
    // methods; false for controls without one.
    virtual bool GetCaret(RECT& rcCaret) const
    {
        (void)rcCaret;
        return false;
    }

    // Expires when the control is deleted: code that sends notifications (whose
    // listeners may delete the control, or the whole window) checks it before
    // touching the control again.
    std::weak_ptr<void> GetLifetime() const { return m_pLifetime; }

    const std::wstring& GetBkImage() const { return m_sBkImage; }
    void SetBkImage(const std::wstring& sImage);
    DWORDCOLOR GetBkColor() const { return m_dwBkColor; }
    void SetBkColor(DWORDCOLOR color);
    void SetBorderColor(DWORDCOLOR color);
    void SetBorderSize(int size);
    void SetBorderRound(SIZE cxy);

    // Layout attributes by name, as the builder applies them; false for a
    // name the control does not know or a value it cannot read.
    virtual bool SetAttribute(const std::wstring& sName, const std::wstring& sValue);
    bool SetAttributeList(const std::wstring& sList);

    // Finding: by name in this subtree; by point the topmost visible control;
    // by predicate the first control of the subtree in layout order.
    virtual CControlUI* FindControl(const std::wstring& sName);
    virtual CControlUI* FindControlAt(POINT pt);
    virtual CControlUI* FindControlIf(const std::function<bool(CControlUI*)>& fnPred);
    // Visible itself and all its parents.
    bool IsVisibleInTree() const;
    // The button Enter clicks when the focused control does not take Enter (default="true").
    virtual bool IsDefaultButton() const { return false; }

    // Accessible description (see Accessible.h). The role is the class's
    // (GetClassAccessibleRole) unless the layout sets accrole. The name is, in
    // this order: the layout's accname (through the manager's text
    // translator), the shown text of the control named by acclabel, the
    // control's own shown text (GetAccessibleText). accdesc gives the
    // description, else the shown texts of the controls accdescribedby
    // lists. A class that adds states, actions, a value or a text
    // overrides GetAccessible and calls its base first.
    E_ACCROLE GetAccessibleRole() const;
    std::wstring GetAccessibleName() const;
    virtual void GetAccessible(_tagAccessible& acc) const;
    // The accessible children in layout order (containers: their items).
    virtual void AppendAccessibleChildren(std::vector<_tagAccessibleNode>& vecOut) const;
    // Does what the action stands for, as a click or key would; false when
    // the control does not offer it now (hidden, disabled, not its action).
    // Notifications may delete the control (see GetLifetime).
    virtual bool DoAccessibleAction(E_ACCACTION eAction);
    // Replaces the text as the user would (edit boxes); false elsewhere.
    virtual bool SetAccessibleText(const std::wstring& sText);
    void SetAccessibleName(const std::wstring& sName) { m_sAccName = sName; }
    void SetAccessibleDescription(const std::wstring& sDesc) { m_sAccDesc = sDesc; }
    void SetAccessibleLabel(const std::wstring& sControlName) { m_sAccLabel = sControlName; }

    virtual void DoEvent(TEventUI& event);
    virtual bool Activate();
    virtual void DoPaint(IUIRender& render, const RECT& rcPaint);

    void Invalidate();
    void NeedUpdate();
    void NeedParentUpdate();

protected:
    virtual void PaintBkColor(IUIRender& render);
    virtual void PaintBkImage(IUIRender& render);
    virtual void PaintStatusImage(IUIRender& render);
    virtual void PaintText(IUIRender& render);
    virtual void PaintBorder(IUIRender& render);
    // Draws an image description, reporting a missing file once on stderr.
    bool DrawImage(IUIRender& render, const std::wstring& sImage, const RECT& rc);
    // The rectangle inside a control's edge where its focus mark goes.
    RECT FocusMarkRect() const;
    // The role of every control of this class; a plain control is decoration
    // unless the layout names it (then it is an image).
    virtual E_ACCROLE GetClassAccessibleRole() const;
    // The text the control shows, as plain text (markup resolved).
    virtual std::wstring GetAccessibleText() const;
    // Whether the layout gave a name (accname or acclabel).
    bool HasGivenAccessibleName() const { return !m_sAccName.empty() || !m_sAccLabel.empty(); }
    // Whether an action may run: visible in the tree and enabled.
    bool CanDoAccessibleAction() const;

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    std::wstring m_sName;
    std::wstring m_sText;
    std::wstring m_sUserData;
    RECT m_rcItem;
    RECT m_rcPadding;
    SIZE m_cXY;
    SIZE m_cxyFixed;
    bool m_bFloat = false;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bFocused = false;
    std::wstring m_sBkImage;
    DWORDCOLOR m_dwBkColor = 0;
    DWORDCOLOR m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound;
    bool m_bKeyboardEnabled = true;
    E_UICURSOR m_eCursor = UICURSOR_ARROW;
    std::wstring m_sAccName;
    std::wstring m_sAccDesc;
    std::wstring m_sAccLabel;
    std::vector<std::wstring> m_vecAccDescribedBy;
    bool m_bAccRoleSet = false;
    E_ACCROLE m_eAccRole = ACCROLE_NONE;

private:
    std::shared_ptr<char> m_pLifetime = std::make_shared<char>(0);
};
