// What the UI Automation tests ask as a client would, with plain types: the
// system's client functions (node from window, properties, navigation,
// runtime ids) and direct calls of a provider's interfaces where the
// system's client cannot reach them.
#pragma once

#include <string>
#include <vector>

#include "Win32Probe.h"

struct TUiaProbeElement {
    int iDepth = 0;
    int iControlType = 0;
    std::wstring sName;
    std::wstring sAutomationId;
    bool bEnabled = false;
    int iRuntimeIdLength = 0;
};

// The window's element and every element below it, depth first, read
// through the system's client functions. Call it off the window thread
// while the window thread serves messages. False when the window gave none.
bool ProbeUiaReadTree(void* hWnd, std::vector<TUiaProbeElement>& out);

// A provider of the window's tree (an IRawElementProviderFragment held by
// the caller; ProbeUiaRelease lets it go). pRoot: CW32Window::GetUiaRoot's.
void* ProbeUiaFind(void* pRoot, const std::wstring& sAutomationId);
void ProbeUiaRelease(void* pProvider);
// Calls of the provider's interfaces; each returns the HRESULT.
long ProbeUiaName(void* pProvider, std::wstring& sName);
long ProbeUiaToggle(void* pProvider);
long ProbeUiaToggleState(void* pProvider, int& iState);
long ProbeUiaInvoke(void* pProvider);
long ProbeUiaRange(void* pProvider, double& dValue, double& dMax, bool& bReadOnly);
long ProbeUiaBounds(void* pProvider, TProbeBox& box);
// Whether the provider offers a pattern (UI Automation's pattern id).
bool ProbeUiaHasPattern(void* pProvider, int iPattern);
// The system's client area origin of a window, in screen pixels.
void ProbeClientOrigin(void* hWnd, int& x, int& y);
