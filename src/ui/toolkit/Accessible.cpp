// Accessible trees: flattening of layout containers, names of roles, states
// and actions, the diagnostic dump and a search by role and name.
#include "ui/toolkit/Accessible.h"

#include "ui/toolkit/ControlUI.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/WindowWnd.h"

namespace {

// One row per role: sName is the wording used in dumps and by bridges, sKeyword is the layout's
// accrole word.
struct TRoleName {
    E_ACCROLE eRole;
    const wchar_t* sName;
    const wchar_t* sKeyword;
};

// Both AccessibleRoleName and ParseAccessibleRole search this table from the top; a role left out
// prints as "unknown" and cannot be parsed.
const TRoleName kRoles[] = {
    {ACCROLE_NONE, L"none", L"none"},
    {ACCROLE_WINDOW, L"window", L"window"},
    {ACCROLE_DIALOG, L"dialog", L"dialog"},
    {ACCROLE_PANEL, L"panel", L"panel"},
    {ACCROLE_PUSHBUTTON, L"push button", L"button"},
    {ACCROLE_TOGGLEBUTTON, L"toggle button", L"togglebutton"},
    {ACCROLE_LINK, L"link", L"link"},
    {ACCROLE_CHECKBOX, L"check box", L"checkbox"},
    {ACCROLE_RADIOBUTTON, L"radio button", L"radio"},
    {ACCROLE_TEXTENTRY, L"text", L"edit"},
    {ACCROLE_COMBOBOX, L"combo box", L"combo"},
    {ACCROLE_LIST, L"list", L"list"},
    {ACCROLE_LISTITEM, L"list item", L"listitem"},
    {ACCROLE_PROGRESSBAR, L"progress bar", L"progress"},
    {ACCROLE_LABEL, L"label", L"label"},
    {ACCROLE_IMAGE, L"image", L"image"},
};

// Entry i names bit 1u << i, in the ACCSTATE_ order, so these 16 names cover bits 0 to 15; higher
// bits are never printed.
const wchar_t* const kStateNames[] = {
    L"enabled", L"visible",    L"showing",   L"focusable",  L"focused",  L"checkable",
    L"checked", L"selectable", L"selected",  L"expandable", L"expanded", L"default",
    L"modal",   L"editable",   L"read-only", L"protected",
};

// Writes one line for the node, then recurses into the children one level deeper; for example, an
// enabled, visible "OK" button at depth 1 with a press action gives two spaces, then push button
// "OK" [enabled,visible] {press}.
void DumpNode(const _tagAccessibleNode& node, int iDepth, std::wstring& out)
{
    const _tagAccessible& a = node.info;
    out.append(static_cast<size_t>(iDepth) * 2, L' ');
    out += AccessibleRoleName(a.eRole);
    out += L" \"" + a.sName + L"\" [" + AccessibleStateNames(a.uStates) + L"]";
    if (!a.vecActions.empty()) {
        out += L" {";
        for (size_t i = 0; i < a.vecActions.size(); ++i) {
            if (i > 0) out += L',';
            out += AccessibleActionName(a.vecActions[i]);
        }
        out += L'}';
    }
    // The value is printed as value/min..max, for example value=40/0..100.
    if (a.bHasValue)
        out += L" value=" + std::to_wstring(a.nValue) + L'/' + std::to_wstring(a.nMin) + L".." +
               std::to_wstring(a.nMax);
    if (a.bHasText) {
        out += L" text=\"" + a.sText + L'"';
        if (a.iCaret >= 0) out += L" caret=" + std::to_wstring(a.iCaret);
        // A selection is printed only when it is non-empty: the start is set and the end lies
        // after it.
        if (a.iSelStart >= 0 && a.iSelEnd > a.iSelStart)
            out += L" sel=" + std::to_wstring(a.iSelStart) + L".." + std::to_wstring(a.iSelEnd);
    }
    if (!a.sDescription.empty()) out += L" desc=\"" + a.sDescription + L'"';
    out += L'\n';
    for (const _tagAccessibleNode& child : node.vecChildren) DumpNode(child, iDepth + 1, out);
}

}  // namespace

void AppendAccessibleNodes(const CControlUI* pControl, std::vector<_tagAccessibleNode>& vecOut)
{
    // A hidden control drops out together with its whole subtree.
    if (pControl == nullptr || !pControl->IsVisible()) return;
    const E_ACCROLE role = pControl->GetAccessibleRole();
    // A role-less control adds its children to the same vector, at this level, in its place.
    if (role == ACCROLE_NONE) {
        pControl->AppendAccessibleChildren(vecOut);
        return;
    }
    _tagAccessibleNode node;
    pControl->GetAccessible(node.info);
    // An empty label says nothing (a status line before its first text).
    if (role == ACCROLE_LABEL && node.info.sName.empty()) return;
    // The children are collected before the node is moved into vecOut, so the node arrives
    // complete.
    pControl->AppendAccessibleChildren(node.vecChildren);
    vecOut.push_back(std::move(node));
}

_tagAccessibleNode GetAccessibleTree(const CWindowWnd& wnd)
{
    _tagAccessibleNode tree;
    wnd.GetAccessible(tree.info);
    // A window without an attached manager yields only its own description.
    if (CPaintManagerUI* pm = wnd.GetAttachedManager())
        AppendAccessibleNodes(pm->GetRoot(), tree.vecChildren);
    return tree;
}

const wchar_t* AccessibleRoleName(E_ACCROLE eRole)
{
    for (const TRoleName& r : kRoles)
        if (r.eRole == eRole) return r.sName;
    return L"unknown";
}

bool ParseAccessibleRole(const std::wstring& sKeyword, E_ACCROLE& eRole)
{
    for (const TRoleName& r : kRoles) {
        if (sKeyword == r.sKeyword) {
            eRole = r.eRole;
            return true;
        }
    }
    return false;
}

const wchar_t* AccessibleActionName(E_ACCACTION eAction)
{
    switch (eAction) {
        case ACCACTION_PRESS:
            return L"press";
        case ACCACTION_TOGGLE:
            return L"toggle";
        case ACCACTION_OPEN:
            return L"open";
        case ACCACTION_CLOSE:
            return L"close";
        case ACCACTION_SELECT:
            return L"select";
        case ACCACTION_FOCUS:
            return L"focus";
    }
    return L"unknown";
}

std::wstring AccessibleStateNames(UINT uStates)
{
    std::wstring out;
    // Each set bit adds its name, with a comma before all but the first; for example, uStates
    // 0b101 gives "enabled,showing".
    for (size_t bit = 0; bit < sizeof(kStateNames) / sizeof(kStateNames[0]); ++bit) {
        if ((uStates & (1u << bit)) == 0) continue;
        if (!out.empty()) out += L',';
        out += kStateNames[bit];
    }
    return out;
}

std::wstring DumpAccessibleTree(const _tagAccessibleNode& node)
{
    std::wstring out;
    DumpNode(node, 0, out);
    return out;
}

const _tagAccessibleNode* FindAccessible(const _tagAccessibleNode& tree, E_ACCROLE eRole,
                                         const std::wstring& sName)
{
    // Both role and name must match exactly; a node is checked before its children, so an ancestor
    // wins over a descendant that matches too.
    if (tree.info.eRole == eRole && tree.info.sName == sName) return &tree;
    for (const _tagAccessibleNode& child : tree.vecChildren)
        if (const _tagAccessibleNode* found = FindAccessible(child, eRole, sName)) return found;
    return nullptr;
}

const _tagAccessibleNode* FindAccessible(const _tagAccessibleNode& tree, const CControlUI* pControl)
{
    // The match is by pointer; a null pControl matches the first node that describes no control.
    if (tree.info.pControl == pControl) return &tree;
    for (const _tagAccessibleNode& child : tree.vecChildren)
        if (const _tagAccessibleNode* found = FindAccessible(child, pControl)) return found;
    return nullptr;
}
