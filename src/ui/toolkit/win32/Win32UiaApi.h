// UI Automation's provider-side ABI that the cross headers lack (the control
// pattern interfaces, control type and event ids) and its functions, taken
// from uiautomationcore.dll at run time: the toolchain ships no import
// library for it. System side only.
#pragma once

#include <ole2.h>

#include "platform/SystemHeaders.h"
// Not <uiautomation.h>: its API header names a parameter "new" and so does
// not compile as C++.
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include "ui/toolkit/win32/Win32UiaTypes.h"

// Results and ids of the API header left out above.
constexpr HRESULT W32UIA_E_ELEMENTNOTAVAILABLE = static_cast<HRESULT>(0x80040201);
constexpr HRESULT W32UIA_E_ELEMENTNOTENABLED = static_cast<HRESULT>(0x80040200);
constexpr HRESULT W32UIA_E_INVALIDOPERATION = static_cast<HRESULT>(0x80131509);
constexpr int W32UIA_APPEND_RUNTIME_ID = 3;
constexpr LONG W32UIA_ROOT_OBJECT_ID = -25;

// Events.
enum : int {
    W32UIA_EVENT_PROPERTY_CHANGED = 20004,
    W32UIA_EVENT_FOCUS_CHANGED = 20005,
};

enum W32ToggleState { W32Toggle_Off = 0, W32Toggle_On = 1, W32Toggle_Indeterminate = 2 };
enum W32ExpandCollapseState {
    W32Expand_Collapsed = 0,
    W32Expand_Expanded = 1,
    W32Expand_PartiallyExpanded = 2,
    W32Expand_LeafNode = 3,
};

MIDL_INTERFACE("54fcb24b-e18e-47a2-b4d3-eccbe77599a2")
IW32InvokeProvider : public IUnknown { virtual HRESULT STDMETHODCALLTYPE Invoke() = 0; };

MIDL_INTERFACE("56d00bd0-c4f4-433c-a836-1a52a57e0892")
IW32ToggleProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState(W32ToggleState * pRetVal) = 0;
};

MIDL_INTERFACE("d847d3a5-cab0-4a98-8c32-ecb45c59ad24")
IW32ExpandCollapseProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Expand() = 0;
    virtual HRESULT STDMETHODCALLTYPE Collapse() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(W32ExpandCollapseState * pRetVal) = 0;
};

MIDL_INTERFACE("2acad808-b2d4-452d-a407-91ff1ad167b2")
IW32SelectionItemProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL * pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple * *pRetVal) = 0;
};

MIDL_INTERFACE("36dc7aef-33e6-4691-afe1-2be7274b3d33")
IW32RangeValueProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue(double val) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(double* pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Maximum(double* pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Minimum(double* pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double* pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double* pRetVal) = 0;
};

MIDL_INTERFACE("c7935180-6fb3-4201-b174-7df73adbf64a")
IW32ValueProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR val) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR * pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * pRetVal) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IW32InvokeProvider, 0x54fcb24b, 0xe18e, 0x47a2, 0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99,
                0xa2)
__CRT_UUID_DECL(IW32ToggleProvider, 0x56d00bd0, 0xc4f4, 0x433c, 0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08,
                0x92)
__CRT_UUID_DECL(IW32ExpandCollapseProvider, 0xd847d3a5, 0xcab0, 0x4a98, 0x8c, 0x32, 0xec, 0xb4, 0x5c, 0x59,
                0xad, 0x24)
__CRT_UUID_DECL(IW32SelectionItemProvider, 0x2acad808, 0xb2d4, 0x452d, 0xa4, 0x07, 0x91, 0xff, 0x1a, 0xd1,
                0x67, 0xb2)
__CRT_UUID_DECL(IW32RangeValueProvider, 0x36dc7aef, 0x33e6, 0x4691, 0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d,
                0x33)
__CRT_UUID_DECL(IW32ValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a)
#endif

// The provider-side functions of uiautomationcore.dll, loaded on first use
// (any thread). Each is null when the system lacks it; callers treat that as
// "no client listens".
struct _tagW32UiaImports {
    LRESULT(WINAPI* ReturnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* HostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* RaiseAutomationEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
    HRESULT(WINAPI* RaisePropertyChangedEvent)
    (IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
    BOOL(WINAPI* ClientsAreListening)() = nullptr;
    HRESULT(WINAPI* DisconnectProvider)(IRawElementProviderSimple*) = nullptr;
};
const _tagW32UiaImports& W32UiaImports();
