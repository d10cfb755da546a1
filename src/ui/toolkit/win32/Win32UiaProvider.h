// CW32UiaProvider: the UI Automation provider of one node of a window's
// tree (the window itself is the fragment root), with the control patterns
// its node offers. System side.
#pragma once

#include <atomic>

#include "ui/toolkit/win32/Win32UiaBridge.h"

// Reference counted; its methods run on any thread and do their work on the
// window thread. Once its node leaves the tree or the window goes, every
// method answers UIA_E_ELEMENTNOTAVAILABLE.
class CW32UiaProvider : public IRawElementProviderSimple,
                        public IRawElementProviderFragment,
                        public IRawElementProviderFragmentRoot,
                        public IW32InvokeProvider,
                        public IW32ToggleProvider,
                        public IW32ExpandCollapseProvider,
                        public IW32SelectionItemProvider,
                        public IW32RangeValueProvider,
                        public IW32ValueProvider {
public:
    CW32UiaProvider(std::shared_ptr<_tagW32UiaLink> pLink, int iId) : m_pLink(std::move(pLink)), m_iId(iId) {}
    int GetId() const { return m_iId; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* pRetVal) override;
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID patternId, IUnknown** pRetVal) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID propertyId, VARIANT* pRetVal) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** pRetVal) override;
    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                       IRawElementProviderFragment** pRetVal) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** pRetVal) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* pRetVal) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** pRetVal) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** pRetVal) override;
    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                       IRawElementProviderFragment** pRetVal) override;
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** pRetVal) override;
    // Patterns
    HRESULT STDMETHODCALLTYPE Invoke() override;
    HRESULT STDMETHODCALLTYPE Toggle() override;
    HRESULT STDMETHODCALLTYPE get_ToggleState(W32ToggleState* pRetVal) override;
    HRESULT STDMETHODCALLTYPE Expand() override;
    HRESULT STDMETHODCALLTYPE Collapse() override;
    HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(W32ExpandCollapseState* pRetVal) override;
    HRESULT STDMETHODCALLTYPE Select() override;
    HRESULT STDMETHODCALLTYPE AddToSelection() override;
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override;
    HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* pRetVal) override;
    HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** pRetVal) override;
    HRESULT STDMETHODCALLTYPE SetValue(double val) override;
    HRESULT STDMETHODCALLTYPE get_Value(double* pRetVal) override;
    HRESULT STDMETHODCALLTYPE get_Maximum(double* pRetVal) override;
    HRESULT STDMETHODCALLTYPE get_Minimum(double* pRetVal) override;
    HRESULT STDMETHODCALLTYPE get_LargeChange(double* pRetVal) override;
    HRESULT STDMETHODCALLTYPE get_SmallChange(double* pRetVal) override;
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR val) override;
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* pRetVal) override;
    // Shared by the range and the value pattern: both say read-only alike.
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* pRetVal) override;

private:
    virtual ~CW32UiaProvider() = default;
    // Runs fn on the window thread with the node, when it still is in the tree.
    HRESULT WithNode(const std::function<HRESULT(CW32UiaBridge&, const _tagW32UiaNode&)>& fn);
    HRESULT Act(E_W32UIAACT eAction, unsigned uPattern);

    std::atomic<LONG> m_cRef{1};
    std::shared_ptr<_tagW32UiaLink> m_pLink;
    const int m_iId;
};

// A property of a node as UI Automation reads it (VT_EMPTY when the node has none).
HRESULT W32UiaPropertyOf(CW32UiaBridge& bridge, const _tagW32UiaNode& node, PROPERTYID id, VARIANT* pValue);
