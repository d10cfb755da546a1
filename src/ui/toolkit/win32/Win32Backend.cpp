// CWin32Backend: the backend interface over the Win32 loop functions.
#include "ui/toolkit/win32/Win32Backend.h"

#include <cstdio>

#include "ui/toolkit/d2d/D2DRenderDevice.h"
#include "ui/toolkit/win32/Win32Shell.h"
#include "ui/toolkit/win32/Win32Window.h"

namespace {

IUIBackend* MakeWin32Backend() { return new CWin32Backend(); }

}  // namespace

bool UseWin32Backend() { return SetUIBackendFactory(&MakeWin32Backend); }

// m_bLoop holds W32Init's result. It is set in the initializer list so the check below sees it.
CWin32Backend::CWin32Backend() : m_bLoop(W32Init(&RunPostedMessageDrain))
{
    // Without the hidden window no wake or timer arrives: windows would wait forever.
    if (!m_bLoop) std::fprintf(stderr, "toolkit: the Win32 message loop could not be set up; windows cannot be shown\n");
}

std::unique_ptr<IWindowShell> CWin32Backend::CreateShell(IWindowShellSink* pSink)
{
    // Without the loop, no shells are handed out, so window creation fails instead of showing a
    // window that gets no events.
    if (!m_bLoop) return nullptr;
    return std::make_unique<CWin32Shell>(pSink);
}

void CWin32Backend::Iterate(bool bBlock) { W32Iterate(bBlock); }

void CWin32Backend::Wake() { W32Wake(); }

uintptr_t CWin32Backend::AddTimer(UINT uElapse, std::function<void()> fn) { return W32AddTimer(uElapse, std::move(fn)); }

void CWin32Backend::RemoveTimer(uintptr_t id) { W32RemoveTimer(id); }

RECT CWin32Backend::GetWorkArea()
{
    TD2DBox box = W32PrimaryWorkArea();
    // The work area is copied field by field from TD2DBox into a RECT.
    return RECT{box.left, box.top, box.right, box.bottom};
}

std::wstring CWin32Backend::PickFolder(IWindowShell* pOwner, const std::wstring& sTitle)
{
    auto* shell = dynamic_cast<CWin32Shell*>(pOwner);
    // Only a Win32 shell can own the picker. A null or other owner passes null, giving an unowned
    // dialog.
    return W32PickFolder(shell != nullptr ? &shell->GetWindow() : nullptr, sTitle);
}

void CWin32Backend::SetClipboardText(const std::wstring& sText) { W32SetClipboardText(sText); }

std::wstring CWin32Backend::GetClipboardText() { return W32GetClipboardText(); }

IUIRenderDevice& CWin32Backend::GetRenderDevice() { return CD2DRenderDevice::Instance(); }

// Returns the primary monitor's scale.
int CWin32Backend::GetWindowScale() { return W32PrimaryScale(); }
