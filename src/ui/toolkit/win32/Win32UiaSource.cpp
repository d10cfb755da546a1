// CW32UiaSource: accessible roles, states and actions in UI Automation's
// terms, and the tracker's changes as the events UI Automation raises.
#include "ui/toolkit/win32/Win32UiaSource.h"

#include <chrono>

#include "ui/toolkit/ControlUI.h"

namespace {

// One row per toolkit role: its UI Automation control type and the pattern bits it may be given.
struct TRoleMap {
    E_ACCROLE eRole;
    int iControlType;
    unsigned uPatterns;
};

// Patterns a role offers when its description allows (an action or a state).
const TRoleMap kRoles[] = {
    {ACCROLE_WINDOW, W32UIA_WINDOW, 0},
    {ACCROLE_DIALOG, W32UIA_WINDOW, 0},
    {ACCROLE_PANEL, W32UIA_PANE, 0},
    {ACCROLE_PUSHBUTTON, W32UIA_BUTTON, W32UIAPAT_INVOKE},
    {ACCROLE_TOGGLEBUTTON, W32UIA_BUTTON, W32UIAPAT_TOGGLE},
    {ACCROLE_LINK, W32UIA_HYPERLINK, W32UIAPAT_INVOKE},
    {ACCROLE_CHECKBOX, W32UIA_CHECKBOX, W32UIAPAT_TOGGLE},
    {ACCROLE_RADIOBUTTON, W32UIA_RADIOBUTTON, W32UIAPAT_SELECTIONITEM},
    {ACCROLE_TEXTENTRY, W32UIA_EDIT, W32UIAPAT_VALUE},
    {ACCROLE_COMBOBOX, W32UIA_COMBOBOX, W32UIAPAT_EXPANDCOLLAPSE | W32UIAPAT_VALUE},
    {ACCROLE_LIST, W32UIA_LIST, 0},
    {ACCROLE_LISTITEM, W32UIA_LISTITEM, W32UIAPAT_SELECTIONITEM},
    {ACCROLE_PROGRESSBAR, W32UIA_PROGRESSBAR, W32UIAPAT_RANGEVALUE},
    {ACCROLE_LABEL, W32UIA_TEXT, 0},
    {ACCROLE_IMAGE, W32UIA_IMAGE, 0},
};

bool Has(const _tagAccessible& info, E_ACCACTION eAction)
{
    for (E_ACCACTION a : info.vecActions)
        if (a == eAction) return true;
    return false;
}

// The first of the toolkit's actions the description offers, 0 for none.
int FirstOf(const _tagAccessible& info, std::initializer_list<E_ACCACTION> actions)
{
    // Tries the actions in the order given, so the list expresses a preference: {TOGGLE, PRESS}
    // returns TOGGLE when both are offered and PRESS when only that one is. The value returned is
    // the action's own enum value, with 0 standing for none.
    for (E_ACCACTION a : actions)
        if (Has(info, a)) return a;
    return 0;
}

// Monotonic milliseconds for the tracker's timing; steady_clock does not jump when the wall clock
// is changed.
uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

// Roles missing from kRoles stay panes with no patterns. A role's patterns are only candidates;
// each one is kept below only when the description's actions or states back it up.
_tagW32UiaNode W32UiaNodeOf(const _tagAccessible& info)
{
    _tagW32UiaNode n;
    n.iControlType = W32UIA_PANE;
    unsigned patterns = 0;
    for (const TRoleMap& r : kRoles)
        if (r.eRole == info.eRole) {
            n.iControlType = r.iControlType;
            patterns = r.uPatterns;
        }
    const UINT s = info.uStates;
    n.sName = info.sName;
    n.sHelpText = info.sDescription;
    if (info.pControl != nullptr) {
        n.sAutomationId = info.pControl->GetName();
        n.sClassName = info.pControl->GetClass();
    }
    n.bEnabled = (s & ACCSTATE_ENABLED) != 0;
    n.bFocused = (s & ACCSTATE_FOCUSED) != 0;
    n.bFocusable = (s & ACCSTATE_FOCUSABLE) != 0;
    // Offscreen means not showing; the node keeps its bounds, but get_BoundingRectangle leaves
    // them out for any node other than the window.
    n.bOffscreen = (s & ACCSTATE_SHOWING) == 0;
    n.bPassword = (s & ACCSTATE_PROTECTED) != 0;
    n.bChecked = (s & ACCSTATE_CHECKED) != 0;
    n.bExpanded = (s & ACCSTATE_EXPANDED) != 0;
    n.bSelected = (s & ACCSTATE_SELECTED) != 0;
    n.left = info.rcBounds.left;
    n.top = info.rcBounds.top;
    n.right = info.rcBounds.right;
    n.bottom = info.rcBounds.bottom;

    n.aActions[W32UIAACT_INVOKE] = FirstOf(info, {ACCACTION_PRESS});
    n.aActions[W32UIAACT_TOGGLE] = FirstOf(info, {ACCACTION_TOGGLE, ACCACTION_PRESS});
    n.aActions[W32UIAACT_EXPAND] = FirstOf(info, {ACCACTION_OPEN});
    n.aActions[W32UIAACT_COLLAPSE] = FirstOf(info, {ACCACTION_CLOSE});
    // Select falls back to press and then toggle, so a radio button that only offers press is
    // selected by pressing it.
    n.aActions[W32UIAACT_SELECT] = FirstOf(info, {ACCACTION_SELECT, ACCACTION_PRESS, ACCACTION_TOGGLE});
    n.aActions[W32UIAACT_FOCUS] = FirstOf(info, {ACCACTION_FOCUS});

    // A pattern only where the description backs it: a button that cannot
    // be pressed offers no Invoke, a range only with a value.
    if ((patterns & W32UIAPAT_INVOKE) && n.aActions[W32UIAACT_INVOKE] != 0) n.uPatterns |= W32UIAPAT_INVOKE;
    if ((patterns & W32UIAPAT_TOGGLE) && (s & ACCSTATE_CHECKABLE)) n.uPatterns |= W32UIAPAT_TOGGLE;
    if ((patterns & W32UIAPAT_EXPANDCOLLAPSE) && (s & ACCSTATE_EXPANDABLE))
        n.uPatterns |= W32UIAPAT_EXPANDCOLLAPSE;
    if ((patterns & W32UIAPAT_SELECTIONITEM) && (s & (ACCSTATE_SELECTABLE | ACCSTATE_CHECKABLE)))
        n.uPatterns |= W32UIAPAT_SELECTIONITEM;
    // An option of a group says "checked" where a list item says "selected".
    if (info.eRole == ACCROLE_RADIOBUTTON) n.bSelected = n.bSelected || n.bChecked;
    if ((patterns & W32UIAPAT_RANGEVALUE) && info.bHasValue) {
        n.uPatterns |= W32UIAPAT_RANGEVALUE;
        n.dMin = info.nMin;
        n.dMax = info.nMax;
        n.dValue = info.nValue;
    }
    if ((patterns & W32UIAPAT_VALUE) && info.bHasText) {
        n.uPatterns |= W32UIAPAT_VALUE;
        // Password text is not copied into the node, so get_Value and the value property give an
        // empty string for it.
        n.sValue = n.bPassword ? std::wstring() : info.sText;
        // Read-only unless the node is editable and not flagged read-only: a combo box without
        // ACCSTATE_EDITABLE reports read-only.
        n.bReadOnly = (s & ACCSTATE_READONLY) != 0 || (s & ACCSTATE_EDITABLE) == 0;
    }
    return n;
}

int CW32UiaSource::IdFor(const _tagAccessibleKey& key)
{
    // The window's key always maps to 0; other keys keep their id for as long as Refresh finds
    // them in the tracker, and a new key takes the next counter value.
    if (key.IsWindow()) return 0;
    auto it = m_mapIds.find(key);
    if (it != m_mapIds.end()) return it->second;
    const int id = m_iNextId++;
    m_mapIds.emplace(key, id);
    return id;
}

void CW32UiaSource::AddNode(const _tagAccessibleNode& node, const _tagAccessibleKey& key, int iParent)
{
    // Builds in pre-order: the child's own call assigns its id, so the IdFor after it only finds
    // that id again. Each node is stored after its subtree, and the root is given -1 as parent,
    // which Navigate and GetRuntimeId read as the window.
    const int id = IdFor(key);
    _tagW32UiaNode n = W32UiaNodeOf(node.info);
    n.iId = id;
    n.iParent = iParent;
    if (key.IsWindow()) n.iControlType = W32UIA_WINDOW;
    for (const _tagAccessibleNode& child : node.vecChildren) {
        const _tagAccessibleKey childKey = CAccessibleTracker::KeyOf(child, key);
        AddNode(child, childKey, id);
        n.vecChildren.push_back(IdFor(childKey));
    }
    m_mapKeys[id] = key;
    m_mapNodes[id] = std::move(n);
}

void CW32UiaSource::Refresh(std::vector<_tagW32UiaEvent>& vecEvents)
{
    // The rebuild is skipped only when nothing marked the source dirty, a tree already exists and
    // the tracker has nothing due; otherwise the sink is asked for a fresh tree.
    if (!m_bDirty && m_tracker.HasTree() && m_tracker.GetNextDue() == 0) return;
    m_bDirty = false;
    const std::vector<_tagAccessibleEvent> events =
        m_tracker.Update(m_pSink->OnShellAccessibleTree(), NowMs());
    // Both maps are rebuilt from scratch, so any pointer from Node() is invalid after a Refresh
    // that gets past the check above.
    m_mapNodes.clear();
    m_mapKeys.clear();
    AddNode(m_tracker.GetTree(), _tagAccessibleKey{}, -1);
    // Keys that left are forgotten: their ids stay unused.
    for (auto it = m_mapIds.begin(); it != m_mapIds.end();)
        it = m_tracker.Find(it->first) == nullptr ? m_mapIds.erase(it) : std::next(it);
    // Events are converted after pruning, so an event about a key that left the tree finds no id
    // and is dropped.
    for (const _tagAccessibleEvent& ev : events) AddEvent(ev, vecEvents);
}

void CW32UiaSource::AddEvent(const _tagAccessibleEvent& ev, std::vector<_tagW32UiaEvent>& vecEvents)
{
    // Turns one tracker event into at most one UI Automation event; other event kinds, and state
    // changes other than those listed below, add nothing.
    auto found = m_mapIds.find(ev.key);
    if (!ev.key.IsWindow() && found == m_mapIds.end()) return;
    _tagW32UiaEvent out;
    out.iId = ev.key.IsWindow() ? 0 : found->second;
    switch (ev.eType) {
        case ACCEVENT_NAME:
            out.iProperty = W32UIAPROP_NAME;
            break;
        case ACCEVENT_VALUE:
            out.iProperty = W32UIAPROP_RANGEVALUE;
            break;
        case ACCEVENT_TEXT:
            out.iProperty = W32UIAPROP_VALUE;
            break;
        case ACCEVENT_STATE:
            if (ev.uState == ACCSTATE_FOCUSED) {
                // Only the focus arriving is news; leaving is implied.
                if (!ev.bOn) return;
                out.bFocus = true;
            } else if (ev.uState == ACCSTATE_CHECKED) {
                // A radio button's checked change is reported as selection, matching W32UiaNodeOf,
                // which exposes its checked state as bSelected.
                out.iProperty = ev.key.eRole == ACCROLE_RADIOBUTTON ? W32UIAPROP_SELECTED : W32UIAPROP_TOGGLE;
            } else if (ev.uState == ACCSTATE_SELECTED) {
                out.iProperty = W32UIAPROP_SELECTED;
            } else if (ev.uState == ACCSTATE_EXPANDED) {
                out.iProperty = W32UIAPROP_EXPANDCOLLAPSE;
            } else if (ev.uState == ACCSTATE_ENABLED) {
                out.iProperty = W32UIAPROP_ENABLED;
            } else {
                return;
            }
            break;
        default:
            return;
    }
    vecEvents.push_back(out);
}

const _tagW32UiaNode* CW32UiaSource::Node(int iId) const
{
    // The pointer points into m_mapNodes and stays valid only until the next rebuild.
    auto it = m_mapNodes.find(iId);
    return it != m_mapNodes.end() ? &it->second : nullptr;
}

int CW32UiaSource::IdOf(const CControlUI* pControl) const
{
    if (pControl == nullptr) return -1;
    // Linear scan of the keys; an entry counts only when the tracker still has a node for that key
    // and that node's control is pControl, so a key whose node now belongs to a part is skipped.
    // The result is -1 for null or when nothing matches.
    for (const auto& entry : m_mapKeys) {
        if (entry.second.pControl != pControl) continue;
        const _tagAccessibleNode* node = m_tracker.Find(entry.second);
        if (node != nullptr && node->info.pControl == pControl) return entry.first;
    }
    return -1;
}

bool CW32UiaSource::Act(int iId, int iAction)
{
    auto it = m_mapKeys.find(iId);
    // Non-positive actions are refused because 0 is FirstOf's value for none.
    if (it == m_mapKeys.end() || iAction <= 0) return false;
    // Only a node that is its own control's (not a part, such as a combo's list).
    const _tagAccessibleNode* node = m_tracker.Find(it->second);
    if (node == nullptr || node->info.pControl != it->second.pControl || node->info.pControl == nullptr)
        return false;
    // The int is the toolkit action that FirstOf stored in aActions, cast back to its enum.
    return m_pSink->OnShellAccessibleAction(it->second.pControl, static_cast<E_ACCACTION>(iAction));
}

bool CW32UiaSource::SetText(int iId, const std::wstring& sText)
{
    auto it = m_mapKeys.find(iId);
    // Unlike Act, the tracker is not consulted: any known id whose key has a control passes the
    // text to the sink.
    if (it == m_mapKeys.end() || it->second.pControl == nullptr) return false;
    return m_pSink->OnShellAccessibleSetText(it->second.pControl, sText);
}
