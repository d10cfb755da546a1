// The window's accessible tree as UI Automation sees it, in plain types: the
// toolkit side (CW32UiaSource) fills it from the accessible description, the
// system side (CW32UiaBridge and its providers) answers UI Automation from it.
#pragma once

#include <string>
#include <vector>

// UI Automation's control types and the properties whose changes are told.
enum : int {
    W32UIA_BUTTON = 50000,
    W32UIA_CHECKBOX = 50002,
    W32UIA_COMBOBOX = 50003,
    W32UIA_EDIT = 50004,
    W32UIA_HYPERLINK = 50005,
    W32UIA_IMAGE = 50006,
    W32UIA_LISTITEM = 50007,
    W32UIA_LIST = 50008,
    W32UIA_PROGRESSBAR = 50012,
    W32UIA_RADIOBUTTON = 50013,
    W32UIA_TEXT = 50020,
    W32UIA_WINDOW = 50032,
    W32UIA_PANE = 50033,
};
enum : int {
    W32UIAPROP_NAME = 30005,
    W32UIAPROP_ENABLED = 30010,
    W32UIAPROP_VALUE = 30045,
    W32UIAPROP_RANGEVALUE = 30047,
    W32UIAPROP_EXPANDCOLLAPSE = 30070,
    W32UIAPROP_SELECTED = 30079,
    W32UIAPROP_TOGGLE = 30086,
};

// The patterns a node offers.
enum : unsigned {
    W32UIAPAT_INVOKE = 1u << 0,
    W32UIAPAT_TOGGLE = 1u << 1,
    W32UIAPAT_EXPANDCOLLAPSE = 1u << 2,
    W32UIAPAT_SELECTIONITEM = 1u << 3,
    W32UIAPAT_RANGEVALUE = 1u << 4,
    W32UIAPAT_VALUE = 1u << 5,
};

// What a client may ask of a node; each maps to one of the toolkit's actions.
enum E_W32UIAACT {
    W32UIAACT_INVOKE,
    W32UIAACT_TOGGLE,
    W32UIAACT_EXPAND,
    W32UIAACT_COLLAPSE,
    W32UIAACT_SELECT,
    W32UIAACT_FOCUS,
    W32UIAACT_COUNT
};

// One node. Id 0 is the window; a control's id stays its own while it is in
// the tree and is never given to another node of the window.
struct _tagW32UiaNode {
    int iId = 0;
    int iParent = -1;  // -1 for the window
    std::vector<int> vecChildren;
    int iControlType = 0;  // UI Automation's control type id
    std::wstring sName;
    std::wstring sHelpText;
    std::wstring sAutomationId;
    std::wstring sClassName;
    bool bEnabled = false;
    bool bFocused = false;
    bool bFocusable = false;
    bool bOffscreen = true;
    bool bPassword = false;
    unsigned uPatterns = 0;
    bool bChecked = false;
    bool bExpanded = false;
    bool bSelected = false;
    bool bReadOnly = true;
    double dMin = 0;
    double dMax = 0;
    double dValue = 0;
    std::wstring sValue;
    // Window coordinates in layout units.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // The toolkit's action for each E_W32UIAACT, 0 when there is none.
    int aActions[W32UIAACT_COUNT] = {};
};

// A change a client is told about: the focus moved to iId, or one of its
// properties (UI Automation's property id) changed.
struct _tagW32UiaEvent {
    int iId = 0;
    bool bFocus = false;
    int iProperty = 0;
};

// The toolkit side, seen from the system side. Window thread only.
class IW32UiaSource {
public:
    virtual ~IW32UiaSource() = default;
    // Brings the tree up to date when the window changed since the last
    // time and appends what changed (nothing on the first call).
    virtual void Refresh(std::vector<_tagW32UiaEvent>& vecEvents) = 0;
    // Marks the tree stale: the next Refresh reads it again.
    virtual void Invalidate() = 0;
    // The next Refresh repeats the focus (the window got it back).
    virtual void RepeatFocus() = 0;
    // A node of the tree as of the last Refresh, or null.
    virtual const _tagW32UiaNode* Node(int iId) const = 0;
    // Runs one of the node's toolkit actions (from aActions) as a click
    // would; false when the node left. May destroy the window.
    virtual bool Act(int iId, int iAction) = 0;
    // An edit box's new text; false when it cannot take it.
    virtual bool SetText(int iId, const std::wstring& sText) = 0;
};
