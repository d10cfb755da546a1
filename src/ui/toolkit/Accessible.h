// The accessible description of a window and its controls: roles, names,
// states, actions, values and texts that screen-reader bridges translate into
// their own interfaces. Plain data; no window-system type.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/UIDefs.h"

class CControlUI;
class CWindowWnd;

enum E_ACCROLE {
    ACCROLE_NONE = 0,  // pure layout or decoration: not shown, its children are
    ACCROLE_WINDOW,
    ACCROLE_DIALOG,
    ACCROLE_PANEL,
    ACCROLE_PUSHBUTTON,
    ACCROLE_TOGGLEBUTTON,
    ACCROLE_LINK,
    ACCROLE_CHECKBOX,
    ACCROLE_RADIOBUTTON,
    ACCROLE_TEXTENTRY,
    ACCROLE_COMBOBOX,
    ACCROLE_LIST,
    ACCROLE_LISTITEM,
    ACCROLE_PROGRESSBAR,
    ACCROLE_LABEL,
    ACCROLE_IMAGE,
};

// State bits of _tagAccessible::uStates.
enum : UINT {
    ACCSTATE_ENABLED = 1u << 0,
    ACCSTATE_VISIBLE = 1u << 1,    // visible itself and all its parents
    ACCSTATE_SHOWING = 1u << 2,    // visible and at least partly inside the window
    ACCSTATE_FOCUSABLE = 1u << 3,  // can take the keyboard focus now
    ACCSTATE_FOCUSED = 1u << 4,
    ACCSTATE_CHECKABLE = 1u << 5,
    ACCSTATE_CHECKED = 1u << 6,
    ACCSTATE_SELECTABLE = 1u << 7,
    ACCSTATE_SELECTED = 1u << 8,
    ACCSTATE_EXPANDABLE = 1u << 9,
    ACCSTATE_EXPANDED = 1u << 10,
    ACCSTATE_DEFAULT = 1u << 11,  // the button Enter presses
    ACCSTATE_MODAL = 1u << 12,
    ACCSTATE_EDITABLE = 1u << 13,
    ACCSTATE_READONLY = 1u << 14,
    ACCSTATE_PROTECTED = 1u << 15,  // a password box: its text shows masked
};

// What an assistive tool may ask a control to do; each does what a click or
// the keyboard does, through the same notifications.
enum E_ACCACTION {
    ACCACTION_PRESS = 1,  // buttons, links, options of a group
    ACCACTION_TOGGLE,     // check boxes, options without a group
    ACCACTION_OPEN,       // drops a combo box's list down
    ACCACTION_CLOSE,      // closes it again
    ACCACTION_SELECT,     // chooses a list item
    ACCACTION_FOCUS,      // moves the keyboard focus to a focusable control
};

// One node's description, filled by CControlUI::GetAccessible or
// CWindowWnd::GetAccessible. pControl is the control described (null for the
// window and for parts that are no control, such as a combo box's list); it
// lives as long as the tree it belongs to.
struct _tagAccessible {
    E_ACCROLE eRole = ACCROLE_NONE;
    std::wstring sName;         // plain text, translated
    std::wstring sDescription;  // plain text, translated; empty when the name says enough
    UINT uStates = 0;
    // Actions available now, the first one being what a click does.
    std::vector<E_ACCACTION> vecActions;
    // Window coordinates of the control (screen coordinates for a window).
    RECT rcBounds;
    // A range value (progress bars).
    bool bHasValue = false;
    int nMin = 0;
    int nMax = 0;
    int nValue = 0;
    // A text (labels, edit boxes, the selected item of a combo box); caret and
    // selection in characters, -1 when the control has none.
    bool bHasText = false;
    std::wstring sText;
    int iCaret = -1;
    int iSelStart = -1;
    int iSelEnd = -1;
    CControlUI* pControl = nullptr;
};

// A description with its accessible children in layout order.
struct _tagAccessibleNode {
    _tagAccessible info;
    std::vector<_tagAccessibleNode> vecChildren;
};

// Appends the accessible nodes of a visible control: the control itself when
// it has a role (a label also needs a name), else its own children in its
// place, so pure layout containers vanish from the tree.
void AppendAccessibleNodes(const CControlUI* pControl, std::vector<_tagAccessibleNode>& vecOut);

// The whole tree of a window: the window's own description with the
// accessible children of its attached control tree. Window thread only.
_tagAccessibleNode GetAccessibleTree(const CWindowWnd& wnd);

// Names for diagnostics and bridges ("push button", "checked", "press").
const wchar_t* AccessibleRoleName(E_ACCROLE eRole);
const wchar_t* AccessibleActionName(E_ACCACTION eAction);
// The layout's accrole keyword ("none window dialog panel button
// togglebutton link checkbox radio edit combo list listitem progress label
// image"); false for any other.
bool ParseAccessibleRole(const std::wstring& sKeyword, E_ACCROLE& eRole);
// The set state bits as names joined by ',' in bit order.
std::wstring AccessibleStateNames(UINT uStates);

// One line per node, indented two spaces a level:
// role "name" [states] {actions} value=v/min..max text="..." caret=c sel=a..b desc="..."
std::wstring DumpAccessibleTree(const _tagAccessibleNode& node);

// The first node of the tree (depth first, itself included) with the role and
// name; null when there is none.
const _tagAccessibleNode* FindAccessible(const _tagAccessibleNode& tree, E_ACCROLE eRole,
                                         const std::wstring& sName);
// The node describing a control (depth first, itself included); null when
// the control is not in the tree.
const _tagAccessibleNode* FindAccessible(const _tagAccessibleNode& tree, const CControlUI* pControl);
