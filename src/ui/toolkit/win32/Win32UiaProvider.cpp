// CW32UiaProvider: properties, navigation and patterns of one node, each
// answered on the window thread from the bridge's current tree.
#include "ui/toolkit/win32/Win32UiaProvider.h"

namespace {

// The result every WithNode call returns when the node is no longer in the bridge's current tree.
const HRESULT kGone = static_cast<HRESULT>(W32UIA_E_ELEMENTNOTAVAILABLE);

struct TPatternMap {
    PATTERNID id;
    unsigned uPattern;
};
// Pairs each UI Automation pattern id with the node's pattern bit; GetPatternProvider walks this
// table, so a pattern added here also needs its interface in QueryInterface and its bit set in
// W32UiaNodeOf.
const TPatternMap kPatterns[] = {
    {UIA_InvokePatternId, W32UIAPAT_INVOKE},
    {UIA_TogglePatternId, W32UIAPAT_TOGGLE},
    {UIA_ExpandCollapsePatternId, W32UIAPAT_EXPANDCOLLAPSE},
    {UIA_SelectionItemPatternId, W32UIAPAT_SELECTIONITEM},
    {UIA_RangeValuePatternId, W32UIAPAT_RANGEVALUE},
    {UIA_ValuePatternId, W32UIAPAT_VALUE},
};

void SetBool(VARIANT* v, bool b)
{
    v->vt = VT_BOOL;
    v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetInt(VARIANT* v, int i)
{
    v->vt = VT_I4;
    v->lVal = i;
}

void SetDouble(VARIANT* v, double d)
{
    v->vt = VT_R8;
    v->dblVal = d;
}

// The variant's type becomes VT_BSTR only after SysAllocStringLen succeeds, so on E_OUTOFMEMORY
// the variant still holds no string for the caller to free.
HRESULT SetString(VARIANT* v, const std::wstring& s)
{
    if (s.empty()) return S_OK;  // VT_EMPTY: the client uses the default
    v->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    if (v->bstrVal == nullptr) return E_OUTOFMEMORY;
    v->vt = VT_BSTR;
    return S_OK;
}

// A pattern's own property, with the pattern present.
bool PatternProperty(const _tagW32UiaNode& n, PROPERTYID id, VARIANT* v)
{
    // Each pattern property is answered only when the node offers that pattern; otherwise this
    // returns false and W32UiaPropertyOf's switch falls through to its default, leaving VT_EMPTY.
    // For example a checkbox node without W32UIAPAT_TOGGLE gets no toggle state at all.
    if (id == UIA_ToggleToggleStatePropertyId && (n.uPatterns & W32UIAPAT_TOGGLE)) {
        SetInt(v, n.bChecked ? W32Toggle_On : W32Toggle_Off);
    } else if (id == UIA_ExpandCollapseExpandCollapseStatePropertyId &&
               (n.uPatterns & W32UIAPAT_EXPANDCOLLAPSE)) {
        SetInt(v, n.bExpanded ? W32Expand_Expanded : W32Expand_Collapsed);
    } else if (id == UIA_SelectionItemIsSelectedPropertyId && (n.uPatterns & W32UIAPAT_SELECTIONITEM)) {
        SetBool(v, n.bSelected);
    } else if (id == UIA_RangeValueValuePropertyId && (n.uPatterns & W32UIAPAT_RANGEVALUE)) {
        SetDouble(v, n.dValue);
    } else if (id == UIA_RangeValueMinimumPropertyId && (n.uPatterns & W32UIAPAT_RANGEVALUE)) {
        SetDouble(v, n.dMin);
    } else if (id == UIA_RangeValueMaximumPropertyId && (n.uPatterns & W32UIAPAT_RANGEVALUE)) {
        SetDouble(v, n.dMax);
    } else if (id == UIA_RangeValueIsReadOnlyPropertyId && (n.uPatterns & W32UIAPAT_RANGEVALUE)) {
        // Range values are always read-only here, matching SetValue(double), which refuses every
        // call.
        SetBool(v, true);
    } else if (id == UIA_ValueIsReadOnlyPropertyId && (n.uPatterns & W32UIAPAT_VALUE)) {
        SetBool(v, n.bReadOnly);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Runs on the window thread through GetPropertyValue's WithNode. Pattern properties are tried
// first, then the general ones; an id in neither list still succeeds with VT_EMPTY, so an unknown
// property never produces an error.
HRESULT W32UiaPropertyOf(CW32UiaBridge& bridge, const _tagW32UiaNode& n, PROPERTYID id, VARIANT* v)
{
    // Initialised here as well so that a caller other than GetPropertyValue also gets VT_EMPTY for
    // an unanswered id.
    VariantInit(v);
    if (PatternProperty(n, id, v)) return S_OK;
    switch (id) {
        case UIA_ControlTypePropertyId:
            SetInt(v, n.iControlType);
            return S_OK;
        case UIA_NamePropertyId:
            return SetString(v, n.sName);
        case UIA_HelpTextPropertyId:
            return SetString(v, n.sHelpText);
        case UIA_AutomationIdPropertyId:
            return SetString(v, n.sAutomationId);
        case UIA_ClassNamePropertyId:
            return SetString(v, n.sClassName);
        case UIA_IsEnabledPropertyId:
            SetBool(v, n.bEnabled);
            return S_OK;
        case UIA_HasKeyboardFocusPropertyId:
            // A node flagged focused reads as focused only while its window also holds the
            // keyboard focus, so a focused button in an inactive window reports false.
            SetBool(v, n.bFocused && bridge.IsWindowFocused());
            return S_OK;
        case UIA_IsKeyboardFocusablePropertyId:
            SetBool(v, n.bFocusable);
            return S_OK;
        case UIA_IsOffscreenPropertyId:
            SetBool(v, n.bOffscreen);
            return S_OK;
        case UIA_IsPasswordPropertyId:
            SetBool(v, n.bPassword);
            return S_OK;
        case UIA_ValueValuePropertyId:
            // Without the value pattern this property stays VT_EMPTY, even when sValue holds text.
            if (n.uPatterns & W32UIAPAT_VALUE) return SetString(v, n.sValue);
            return S_OK;
        case UIA_IsInvokePatternAvailablePropertyId:
            SetBool(v, (n.uPatterns & W32UIAPAT_INVOKE) != 0);
            return S_OK;
        case UIA_IsTogglePatternAvailablePropertyId:
            SetBool(v, (n.uPatterns & W32UIAPAT_TOGGLE) != 0);
            return S_OK;
        case UIA_IsExpandCollapsePatternAvailablePropertyId:
            SetBool(v, (n.uPatterns & W32UIAPAT_EXPANDCOLLAPSE) != 0);
            return S_OK;
        case UIA_IsSelectionItemPatternAvailablePropertyId:
            SetBool(v, (n.uPatterns & W32UIAPAT_SELECTIONITEM) != 0);
            return S_OK;
        case UIA_IsRangeValuePatternAvailablePropertyId:
            SetBool(v, (n.uPatterns & W32UIAPAT_RANGEVALUE) != 0);
            return S_OK;
        case UIA_IsValuePatternAvailablePropertyId:
            SetBool(v, (n.uPatterns & W32UIAPAT_VALUE) != 0);
            return S_OK;
        case UIA_IsControlElementPropertyId:
        // Every node counts as both a control and a content element; none is left out of either
        // view.
        case UIA_IsContentElementPropertyId:
            SetBool(v, true);
            return S_OK;
        case UIA_FrameworkIdPropertyId:
            return SetString(v, L"Tarnwick");
        case UIA_ProcessIdPropertyId:
            SetInt(v, static_cast<int>(GetCurrentProcessId()));
            return S_OK;
        default:
            return S_OK;
    }
}

// The pattern interfaces are handed out whatever the node offers; GetPatternProvider is where the
// node's pattern bits are checked. The fragment-root interface goes only to the provider of id 0,
// the window.
HRESULT CW32UiaProvider::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IRawElementProviderSimple))
        *ppv = static_cast<IRawElementProviderSimple*>(this);
    else if (riid == __uuidof(IRawElementProviderFragment))
        *ppv = static_cast<IRawElementProviderFragment*>(this);
    else if (riid == __uuidof(IRawElementProviderFragmentRoot) && m_iId == 0)
        *ppv = static_cast<IRawElementProviderFragmentRoot*>(this);
    else if (riid == __uuidof(IW32InvokeProvider))
        *ppv = static_cast<IW32InvokeProvider*>(this);
    else if (riid == __uuidof(IW32ToggleProvider))
        *ppv = static_cast<IW32ToggleProvider*>(this);
    else if (riid == __uuidof(IW32ExpandCollapseProvider))
        *ppv = static_cast<IW32ExpandCollapseProvider*>(this);
    else if (riid == __uuidof(IW32SelectionItemProvider))
        *ppv = static_cast<IW32SelectionItemProvider*>(this);
    else if (riid == __uuidof(IW32RangeValueProvider))
        *ppv = static_cast<IW32RangeValueProvider*>(this);
    else if (riid == __uuidof(IW32ValueProvider))
        *ppv = static_cast<IW32ValueProvider*>(this);
    else
        return E_NOINTERFACE;
    // One reference for the returned interface, as COM requires of a successful QueryInterface.
    AddRef();
    return S_OK;
}

ULONG CW32UiaProvider::AddRef() { return static_cast<ULONG>(++m_cRef); }

// The destructor is private, so a provider ends only when this count reaches zero; the value
// returned is the count just after the decrement.
ULONG CW32UiaProvider::Release()
{
    const LONG n = --m_cRef;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

// Copies the id, then hops to the window thread and looks the node up there, so fn always sees the
// bridge's current tree. fn and the callers' locals are captured by reference, which relies on
// W32UiaOnWindowThread returning only with fn's result.
HRESULT CW32UiaProvider::WithNode(const std::function<HRESULT(CW32UiaBridge&, const _tagW32UiaNode&)>& fn)
{
    const int id = m_iId;
    return W32UiaOnWindowThread(*m_pLink, [&](CW32UiaBridge& bridge) -> HRESULT {
        const _tagW32UiaNode* node = bridge.Node(id);
        return node != nullptr ? fn(bridge, *node) : kGone;
    });
}

HRESULT CW32UiaProvider::get_ProviderOptions(ProviderOptions* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    // Not UseComThreading: calls may come on any thread; they are carried
    // to the window thread here.
    *pRetVal = ProviderOptions_ServerSideProvider;
    return S_OK;
}

// Answers with this object itself, since the pattern interfaces are its own bases, plus one added
// reference when the node offers the pattern; otherwise null with S_OK. kPatterns lists each id
// once, so at most one reference is added.
HRESULT CW32UiaProvider::GetPatternProvider(PATTERNID patternId, IUnknown** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        for (const TPatternMap& p : kPatterns)
            if (p.id == patternId && (n.uPatterns & p.uPattern)) {
                *pRetVal = static_cast<IRawElementProviderSimple*>(this);
                AddRef();
            }
        return S_OK;
    });
}

HRESULT CW32UiaProvider::GetPropertyValue(PROPERTYID propertyId, VARIANT* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    // Initialised before the hop so the out variant is VT_EMPTY even when the node has gone and
    // WithNode returns the not-available error.
    VariantInit(pRetVal);
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode& n) {
        return W32UiaPropertyOf(bridge, n, propertyId, pRetVal);
    });
}

HRESULT CW32UiaProvider::get_HostRawElementProvider(IRawElementProviderSimple** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    // Nodes below the window have no host element: null with S_OK.
    if (m_iId != 0) return S_OK;
    // The window's own element: the system's window provider hosts it.
    const _tagW32UiaImports& uia = W32UiaImports();
    // When HostProviderFromHwnd could not be imported the window's element also answers null with
    // S_OK.
    return uia.HostProviderFromHwnd != nullptr ? uia.HostProviderFromHwnd(m_pLink->hWnd, pRetVal) : S_OK;
}

// Parent, first and last child come straight from the node; siblings are found by locating this
// node's id in its parent's child list. target stays -1 at the edges and at the root (iParent -1),
// giving null with S_OK. Example: parent children [4, 7, 9], node 7: NextSibling gives 9,
// PreviousSibling 4; from node 9 NextSibling gives nothing.
HRESULT CW32UiaProvider::Navigate(NavigateDirection direction, IRawElementProviderFragment** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode& n) -> HRESULT {
        int target = -1;
        if (direction == NavigateDirection_Parent) {
            target = n.iParent;
        } else if (direction == NavigateDirection_FirstChild || direction == NavigateDirection_LastChild) {
            if (!n.vecChildren.empty())
                target =
                    direction == NavigateDirection_FirstChild ? n.vecChildren.front() : n.vecChildren.back();
        } else if (const _tagW32UiaNode* parent = n.iParent >= 0 ? bridge.Node(n.iParent) : nullptr) {
            const std::vector<int>& siblings = parent->vecChildren;
            for (size_t i = 0; i < siblings.size(); ++i) {
                if (siblings[i] != n.iId) continue;
                if (direction == NavigateDirection_NextSibling && i + 1 < siblings.size())
                    target = siblings[i + 1];
                if (direction == NavigateDirection_PreviousSibling && i > 0) target = siblings[i - 1];
            }
        }
        if (target < 0) return S_OK;
        // Provider returns a new reference, which passes to the caller; it is null when the target
        // has left the tree, which also yields null with S_OK.
        if (CW32UiaProvider* p = bridge.Provider(target))
            *pRetVal = static_cast<IRawElementProviderFragment*>(p);
        return S_OK;
    });
}

HRESULT CW32UiaProvider::GetRuntimeId(SAFEARRAY** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        // The window's id comes from its host provider.
        if (n.iParent < 0) return S_OK;
        // Two parts: the append marker, which has UI Automation put the host window's runtime id
        // in front, followed by the node's id.
        SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 2);
        if (ids == nullptr) return E_OUTOFMEMORY;
        const int parts[2] = {W32UIA_APPEND_RUNTIME_ID, n.iId};
        for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(ids, &i, const_cast<int*>(&parts[i]));
        *pRetVal = ids;
        return S_OK;
    });
}

HRESULT CW32UiaProvider::get_BoundingRectangle(UiaRect* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = UiaRect{};
    // The window's own rectangle is always given; other nodes flagged offscreen keep the zeroed
    // rectangle set above.
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode& n) -> HRESULT {
        // Elements off screen have no rectangle.
        if (!n.bOffscreen || n.iParent < 0) *pRetVal = bridge.ScreenRect(n);
        return S_OK;
    });
}

// No node embeds another fragment root, so the answer is always null.
HRESULT CW32UiaProvider::GetEmbeddedFragmentRoots(SAFEARRAY** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    return S_OK;
}

// The window itself is a no-op success. For other nodes, disabled gives ELEMENTNOTENABLED before a
// missing focus action gives E_INVALIDARG; otherwise the result only says whether QueueAction
// accepted the focus action.
HRESULT CW32UiaProvider::SetFocus()
{
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode& n) -> HRESULT {
        if (n.iParent < 0) return S_OK;
        if (!n.bEnabled) return static_cast<HRESULT>(W32UIA_E_ELEMENTNOTENABLED);
        if (n.aActions[W32UIAACT_FOCUS] == 0) return static_cast<HRESULT>(E_INVALIDARG);
        return bridge.QueueAction(n.iId, W32UIAACT_FOCUS) ? S_OK : E_FAIL;
    });
}

HRESULT CW32UiaProvider::get_FragmentRoot(IRawElementProviderFragmentRoot** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    // The node is looked up only so that a provider whose node left answers with the not-available
    // error; the root is always id 0.
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode&) -> HRESULT {
        if (CW32UiaProvider* root = bridge.Provider(0))
            *pRetVal = static_cast<IRawElementProviderFragmentRoot*>(root);
        return S_OK;
    });
}

// Hit-tests the whole window whichever node this provider stands for; QueryInterface hands this
// interface only to id 0. NodeAt gives -1 outside the window, which yields null with S_OK.
HRESULT CW32UiaProvider::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode&) -> HRESULT {
        const int id = bridge.NodeAt(x, y);
        if (id < 0) return S_OK;
        if (CW32UiaProvider* p = bridge.Provider(id)) *pRetVal = static_cast<IRawElementProviderFragment*>(p);
        return S_OK;
    });
}

HRESULT CW32UiaProvider::GetFocus(IRawElementProviderFragment** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode& root) -> HRESULT {
        // Depth first for the node that holds the keyboard focus.
        std::vector<int> stack(root.vecChildren.rbegin(), root.vecChildren.rend());
        // Children are pushed reversed so the first child is popped first, giving a pre-order
        // walk. Example: root children [1, 2], node 1 children [3, 4]: stack [2, 1], pop 1, push
        // to [2, 4, 3], then visit 3, 4 and 2. The first node flagged focused is the answer.
        while (!stack.empty()) {
            const _tagW32UiaNode* n = bridge.Node(stack.back());
            stack.pop_back();
            // A child id missing from the tree is skipped rather than ending the walk.
            if (n == nullptr) continue;
            if (n->bFocused) {
                if (CW32UiaProvider* p = bridge.Provider(n->iId))
                    *pRetVal = static_cast<IRawElementProviderFragment*>(p);
                return S_OK;
            }
            stack.insert(stack.end(), n->vecChildren.rbegin(), n->vecChildren.rend());
        }
        return S_OK;
    });
}

// Shared by the action patterns. A missing pattern or missing toolkit action gives
// INVALIDOPERATION before the enabled check, so a disabled button that cannot be pressed reports
// invalid operation rather than not-enabled; success only means QueueAction accepted the action.
HRESULT CW32UiaProvider::Act(E_W32UIAACT eAction, unsigned uPattern)
{
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode& n) -> HRESULT {
        if ((n.uPatterns & uPattern) == 0 || n.aActions[eAction] == 0)
            return static_cast<HRESULT>(W32UIA_E_INVALIDOPERATION);
        if (!n.bEnabled) return static_cast<HRESULT>(W32UIA_E_ELEMENTNOTENABLED);
        return bridge.QueueAction(n.iId, eAction) ? S_OK : E_FAIL;
    });
}

HRESULT CW32UiaProvider::Invoke() { return Act(W32UIAACT_INVOKE, W32UIAPAT_INVOKE); }
HRESULT CW32UiaProvider::Toggle() { return Act(W32UIAACT_TOGGLE, W32UIAPAT_TOGGLE); }
HRESULT CW32UiaProvider::Expand() { return Act(W32UIAACT_EXPAND, W32UIAPAT_EXPANDCOLLAPSE); }
HRESULT CW32UiaProvider::Collapse() { return Act(W32UIAACT_COLLAPSE, W32UIAPAT_EXPANDCOLLAPSE); }
HRESULT CW32UiaProvider::Select() { return Act(W32UIAACT_SELECT, W32UIAPAT_SELECTIONITEM); }
// Adding to the selection selects the node; removing from it is refused in every case.
HRESULT CW32UiaProvider::AddToSelection() { return Select(); }
HRESULT CW32UiaProvider::RemoveFromSelection() { return static_cast<HRESULT>(W32UIA_E_INVALIDOPERATION); }

// These pattern getters read the node's fields without checking its pattern bits; clients reach
// them through GetPatternProvider, which does check.
HRESULT CW32UiaProvider::get_ToggleState(W32ToggleState* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        *pRetVal = n.bChecked ? W32Toggle_On : W32Toggle_Off;
        return S_OK;
    });
}

HRESULT CW32UiaProvider::get_ExpandCollapseState(W32ExpandCollapseState* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        *pRetVal = n.bExpanded ? W32Expand_Expanded : W32Expand_Collapsed;
        return S_OK;
    });
}

HRESULT CW32UiaProvider::get_IsSelected(BOOL* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        *pRetVal = n.bSelected ? TRUE : FALSE;
        return S_OK;
    });
}

HRESULT CW32UiaProvider::get_SelectionContainer(IRawElementProviderSimple** pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode& n) -> HRESULT {
        const _tagW32UiaNode* parent = n.iParent >= 0 ? bridge.Node(n.iParent) : nullptr;
        // Only a direct parent of list type counts as the container; an item whose parent is a
        // panel gets null with S_OK.
        if (parent != nullptr && parent->iControlType == W32UIA_LIST)
            if (CW32UiaProvider* p = bridge.Provider(parent->iId))
                *pRetVal = static_cast<IRawElementProviderSimple*>(p);
        return S_OK;
    });
}

HRESULT CW32UiaProvider::SetValue(double)
{
    // Progress bars show a value; nobody sets it from outside.
    return static_cast<HRESULT>(W32UIA_E_INVALIDOPERATION);
}

HRESULT CW32UiaProvider::get_Value(double* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        *pRetVal = n.dValue;
        return S_OK;
    });
}

HRESULT CW32UiaProvider::get_Maximum(double* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        *pRetVal = n.dMax;
        return S_OK;
    });
}

HRESULT CW32UiaProvider::get_Minimum(double* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        *pRetVal = n.dMin;
        return S_OK;
    });
}

// No step sizes are reported: both are 0, since the value cannot be set from outside.
HRESULT CW32UiaProvider::get_LargeChange(double* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = 0;
    return S_OK;
}

HRESULT CW32UiaProvider::get_SmallChange(double* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = 0;
    return S_OK;
}

HRESULT CW32UiaProvider::SetValue(LPCWSTR val)
{
    // Null is rejected before the thread hop; the text is copied into a wstring for SetText. A
    // node without the value pattern, or marked read-only, gives INVALIDOPERATION, which is
    // checked before the enabled flag.
    if (val == nullptr) return E_INVALIDARG;
    const std::wstring text(val);
    return WithNode([&](CW32UiaBridge& bridge, const _tagW32UiaNode& n) -> HRESULT {
        if ((n.uPatterns & W32UIAPAT_VALUE) == 0 || n.bReadOnly)
            return static_cast<HRESULT>(W32UIA_E_INVALIDOPERATION);
        if (!n.bEnabled) return static_cast<HRESULT>(W32UIA_E_ELEMENTNOTENABLED);
        return bridge.SetText(n.iId, text) ? S_OK : E_FAIL;
    });
}

HRESULT CW32UiaProvider::get_Value(BSTR* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    *pRetVal = nullptr;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        *pRetVal = SysAllocStringLen(n.sValue.data(), static_cast<UINT>(n.sValue.size()));
        return *pRetVal != nullptr ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CW32UiaProvider::get_IsReadOnly(BOOL* pRetVal)
{
    if (pRetVal == nullptr) return E_POINTER;
    return WithNode([&](CW32UiaBridge&, const _tagW32UiaNode& n) -> HRESULT {
        *pRetVal = n.bReadOnly ? TRUE : FALSE;
        return S_OK;
    });
}
