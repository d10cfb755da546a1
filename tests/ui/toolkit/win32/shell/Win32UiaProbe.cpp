// The UI Automation tests' client: uiautomationcore's node functions looked
// up at run time (the toolchain has no import library), and a provider's
// own interfaces called directly.
#include "Win32UiaProbe.h"

#include "ui/toolkit/win32/Win32UiaApi.h"

namespace {

DECLARE_HANDLE(HPROBENODE);
struct TCondition {
    int iType;  // 0: true
};
struct TCacheRequest {
    TCondition* pViewCondition;
    int iScope;  // 1: the element
    PROPERTYID* pProperties;
    int cProperties;
    PATTERNID* pPatterns;
    int cPatterns;
    int iMode;  // 1: full
};

struct TClient {
    HRESULT(WINAPI* NodeFromHandle)(HWND, HPROBENODE*) = nullptr;
    HRESULT(WINAPI* GetPropertyValue)(HPROBENODE, PROPERTYID, VARIANT*) = nullptr;
    HRESULT(WINAPI* Navigate)(HPROBENODE, int, TCondition*, TCacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
    HRESULT(WINAPI* GetRuntimeId)(HPROBENODE, SAFEARRAY**) = nullptr;
    HRESULT(WINAPI* NodeFromVariant)(VARIANT*, HPROBENODE*) = nullptr;
    BOOL(WINAPI* NodeRelease)(HPROBENODE) = nullptr;
};

const TClient& Client()
{
    static const TClient client = [] {
        TClient c;
        HMODULE m = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (m == nullptr) return c;
        auto take = [m](const char* name, auto& fn) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                reinterpret_cast<void*>(GetProcAddress(m, name)));
        };
        take("UiaNodeFromHandle", c.NodeFromHandle);
        take("UiaGetPropertyValue", c.GetPropertyValue);
        take("UiaNavigate", c.Navigate);
        take("UiaGetRuntimeId", c.GetRuntimeId);
        take("UiaHUiaNodeFromVariant", c.NodeFromVariant);
        take("UiaNodeRelease", c.NodeRelease);
        return c;
    }();
    return client;
}

int IntProperty(HPROBENODE node, PROPERTYID id, int iDefault)
{
    VARIANT v;
    VariantInit(&v);
    int result = iDefault;
    if (SUCCEEDED(Client().GetPropertyValue(node, id, &v))) {
        if (v.vt == VT_I4) result = v.lVal;
        if (v.vt == VT_BOOL) result = v.boolVal != VARIANT_FALSE ? 1 : 0;
    }
    VariantClear(&v);
    return result;
}

std::wstring StringProperty(HPROBENODE node, PROPERTYID id)
{
    VARIANT v;
    VariantInit(&v);
    std::wstring result;
    if (SUCCEEDED(Client().GetPropertyValue(node, id, &v)) && v.vt == VT_BSTR && v.bstrVal != nullptr)
        result.assign(v.bstrVal, SysStringLen(v.bstrVal));
    VariantClear(&v);
    return result;
}

// The node in a direction, or null.
HPROBENODE Step(HPROBENODE node, int direction)
{
    // The always-true condition filters the navigation and also serves as the cache request's view
    // condition; the request asks for no properties and no patterns, since the pointers are null
    // and the counts zero.
    TCondition condition{0};
    TCacheRequest request{&condition, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* data = nullptr;
    BSTR tree = nullptr;
    HPROBENODE next = nullptr;
    // On success, element [0][0] of the two-dimensional array holds the found node as a VARIANT,
    // and NodeFromVariant turns it into a handle that the caller must release with NodeRelease.
    // The array and the BSTR are freed on every path, and SysFreeString accepts null.
    if (SUCCEEDED(Client().Navigate(node, direction, &condition, &request, &data, &tree)) &&
        data != nullptr) {
        LONG index[2] = {0, 0};
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(SafeArrayGetElement(data, index, &v))) Client().NodeFromVariant(&v, &next);
        VariantClear(&v);
        SafeArrayDestroy(data);
    }
    SysFreeString(tree);
    return next;
}

// Pre-order: each node's record is appended before its children, each child at depth + 1, so out
// lists every parent ahead of its descendants. Properties that fail to read come out as 0 or an
// empty string.
void ReadNode(HPROBENODE node, int depth, std::vector<TUiaProbeElement>& out)
{
    TUiaProbeElement e;
    e.iDepth = depth;
    e.iControlType = IntProperty(node, UIA_ControlTypePropertyId, 0);
    e.sName = StringProperty(node, UIA_NamePropertyId);
    e.sAutomationId = StringProperty(node, UIA_AutomationIdPropertyId);
    e.bEnabled = IntProperty(node, UIA_IsEnabledPropertyId, 0) != 0;
    SAFEARRAY* id = nullptr;
    if (SUCCEEDED(Client().GetRuntimeId(node, &id)) && id != nullptr) {
        // Starting lo at 0 and hi at -1 gives a length of 0 if the bound calls fail; bounds 0..3
        // give 4.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(id, 1, &lo);
        SafeArrayGetUBound(id, 1, &hi);
        e.iRuntimeIdLength = static_cast<int>(hi - lo + 1);
        SafeArrayDestroy(id);
    }
    out.push_back(e);
    // A child is released only after its next sibling has been fetched from it; the node passed in
    // stays owned by the caller.
    for (HPROBENODE child = Step(node, NavigateDirection_FirstChild); child != nullptr;) {
        ReadNode(child, depth + 1, out);
        HPROBENODE next = Step(child, NavigateDirection_NextSibling);
        Client().NodeRelease(child);
        child = next;
    }
}

// Reinterprets the opaque pointer without QueryInterface; callers pass the fragments that
// ProbeUiaFind returns.
IRawElementProviderFragment* Fragment(void* p) { return static_cast<IRawElementProviderFragment*>(p); }

// QueryInterface for T on the provider. The result carries its own reference for the caller to
// release, and it is null when T is not supported.
template <typename T>
T* Pattern(void* p)
{
    T* pattern = nullptr;
    Fragment(p)->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&pattern));
    return pattern;
}

// Depth first through the fragments for an automation id.
IRawElementProviderFragment* FindIn(IRawElementProviderFragment* node, const std::wstring& sId)
{
    // Pre-order: a child is tested before its subtree and before its next sibling. A match is
    // returned with the reference Navigate gave it, so the caller owns one reference; every child
    // passed over is released. A child whose id can't be read is still searched.
    IRawElementProviderFragment* child = nullptr;
    node->Navigate(NavigateDirection_FirstChild, &child);
    while (child != nullptr) {
        IRawElementProviderSimple* simple = nullptr;
        child->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&simple));
        VARIANT v;
        VariantInit(&v);
        bool match = simple != nullptr &&
                     SUCCEEDED(simple->GetPropertyValue(UIA_AutomationIdPropertyId, &v)) && v.vt == VT_BSTR &&
                     sId == v.bstrVal;
        VariantClear(&v);
        if (simple != nullptr) simple->Release();
        if (match) return child;
        if (IRawElementProviderFragment* inner = FindIn(child, sId)) {
            child->Release();
            return inner;
        }
        IRawElementProviderFragment* next = nullptr;
        child->Navigate(NavigateDirection_NextSibling, &next);
        child->Release();
        child = next;
    }
    return nullptr;
}

}  // namespace

bool ProbeUiaReadTree(void* hWnd, std::vector<TUiaProbeElement>& out)
{
    const TClient& c = Client();
    // Returns false before touching COM when either export is missing.
    if (c.NodeFromHandle == nullptr || c.Navigate == nullptr) return false;
    // COM is entered for this call only, in the multithreaded apartment, and left after the tree
    // is read.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HPROBENODE root = nullptr;
    const bool ok = SUCCEEDED(c.NodeFromHandle(static_cast<HWND>(hWnd), &root)) && root != nullptr;
    if (ok) {
        ReadNode(root, 0, out);
        c.NodeRelease(root);
    }
    CoUninitialize();
    return ok;
}

void* ProbeUiaFind(void* pRoot, const std::wstring& sAutomationId)
{
    if (pRoot == nullptr) return nullptr;
    IRawElementProviderFragment* root = nullptr;
    // pRoot is queried rather than cast. That temporary reference is released after the search,
    // while a found fragment keeps its own reference for ProbeUiaRelease.
    static_cast<IUnknown*>(pRoot)->QueryInterface(__uuidof(IRawElementProviderFragment),
                                                  reinterpret_cast<void**>(&root));
    if (root == nullptr) return nullptr;
    IRawElementProviderFragment* found = FindIn(root, sAutomationId);
    root->Release();
    return found;
}

void ProbeUiaRelease(void* pProvider)
{
    if (pProvider != nullptr) static_cast<IUnknown*>(pProvider)->Release();
}

long ProbeUiaName(void* pProvider, std::wstring& sName)
{
    IRawElementProviderSimple* simple = Pattern<IRawElementProviderSimple>(pProvider);
    if (simple == nullptr) return E_NOINTERFACE;
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = simple->GetPropertyValue(UIA_NamePropertyId, &v);
    // Once the interface is found, sName is set on every path, empty when the value is not a
    // string. The provider's HRESULT is returned as it came.
    sName = v.vt == VT_BSTR && v.bstrVal != nullptr ? std::wstring(v.bstrVal) : std::wstring();
    VariantClear(&v);
    simple->Release();
    return hr;
}

long ProbeUiaToggle(void* pProvider)
{
    auto* p = Pattern<IW32ToggleProvider>(pProvider);
    if (p == nullptr) return E_NOINTERFACE;
    HRESULT hr = p->Toggle();
    p->Release();
    return hr;
}

long ProbeUiaToggleState(void* pProvider, int& iState)
{
    auto* p = Pattern<IW32ToggleProvider>(pProvider);
    if (p == nullptr) return E_NOINTERFACE;
    // Starting from Indeterminate gives iState a value even when get_ToggleState fails.
    W32ToggleState state = W32Toggle_Indeterminate;
    HRESULT hr = p->get_ToggleState(&state);
    iState = state;
    p->Release();
    return hr;
}

long ProbeUiaInvoke(void* pProvider)
{
    auto* p = Pattern<IW32InvokeProvider>(pProvider);
    if (p == nullptr) return E_NOINTERFACE;
    HRESULT hr = p->Invoke();
    p->Release();
    return hr;
}

long ProbeUiaRange(void* pProvider, double& dValue, double& dMax, bool& bReadOnly)
{
    auto* p = Pattern<IW32RangeValueProvider>(pProvider);
    if (p == nullptr) return E_NOINTERFACE;
    BOOL readOnly = FALSE;
    // The reads stop at the first failure, leaving later outputs as they were; bReadOnly is
    // written on every path, false unless IsReadOnly succeeded.
    HRESULT hr = p->get_Value(&dValue);
    if (SUCCEEDED(hr)) hr = p->get_Maximum(&dMax);
    if (SUCCEEDED(hr)) hr = p->get_IsReadOnly(&readOnly);
    bReadOnly = readOnly != FALSE;
    p->Release();
    return hr;
}

long ProbeUiaBounds(void* pProvider, TProbeBox& box)
{
    // UiaRect holds left, top, width and height; right and bottom are sums, so left 10 and width
    // 80 give right 90. box is written even when the call fails, from the zeroed rect.
    UiaRect rc{};
    HRESULT hr = Fragment(pProvider)->get_BoundingRectangle(&rc);
    box = TProbeBox{static_cast<int>(rc.left), static_cast<int>(rc.top), static_cast<int>(rc.left + rc.width),
                    static_cast<int>(rc.top + rc.height)};
    return hr;
}

bool ProbeUiaHasPattern(void* pProvider, int iPattern)
{
    auto* simple = Pattern<IRawElementProviderSimple>(pProvider);
    if (simple == nullptr) return false;
    IUnknown* pattern = nullptr;
    // The HRESULT is ignored, and only a non-null pattern object counts; it is released at once.
    simple->GetPatternProvider(iPattern, &pattern);
    simple->Release();
    if (pattern == nullptr) return false;
    pattern->Release();
    return true;
}

void ProbeClientOrigin(void* hWnd, int& x, int& y)
{
    // Converting client point (0,0) gives the top-left of the client area in screen coordinates.
    POINT pt{0, 0};
    ClientToScreen(static_cast<HWND>(hWnd), &pt);
    x = pt.x;
    y = pt.y;
}
