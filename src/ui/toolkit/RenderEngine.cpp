// CRenderEngine: control and window bitmaps and text sizes, drawn by the
// drawing device of the chosen window-system backend.
#include "ui/toolkit/RenderEngine.h"

#include "ui/toolkit/ControlUI.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/TextMarkup.h"
#include "ui/toolkit/WindowShell.h"

bool CRenderEngine::RenderControl(CControlUI* pControl, TBitmap32& bitmap, int iScale)
{
    if (pControl == nullptr || !pControl->IsVisible()) return false;
    // A pending layout pass runs first so that the position and children match what the window
    // would show.
    if (CPaintManagerUI* pm = pControl->GetManager()) pm->UpdateLayout();
    RECT rc = pControl->GetPos();
    // The bitmap spans the control's own rectangle, and DoPaint gets that same rectangle as its
    // paint area.
    return GetUIBackend().GetRenderDevice().RenderToBitmap(
        rc, [&](IUIRender& render) { pControl->DoPaint(render, rc); }, bitmap, iScale);
}

bool CRenderEngine::RenderWindow(CPaintManagerUI* pManager, TBitmap32& bitmap)
{
    if (pManager == nullptr) return false;
    SIZE sz = pManager->GetClientSize();
    // The area starts at 0,0 with the client size, and PaintAll also draws an open pop-up.
    RECT rc{0, 0, sz.cx, sz.cy};
    return GetUIBackend().GetRenderDevice().RenderToBitmap(
        rc, [&](IUIRender& render) { pManager->PaintAll(render, rc); }, bitmap, GetWindowScale());
}

int CRenderEngine::GetWindowScale() { return GetUIBackend().GetWindowScale(); }

SIZE CRenderEngine::GetTextSize(const std::wstring& sText, int iFont)
{
    return GetTextSize(nullptr, sText, iFont);
}

SIZE CRenderEngine::GetTextSize(CPaintManagerUI* pManager, const std::wstring& sText, int iFont)
{
    TFontInfo font =
        pManager != nullptr ? pManager->GetFontInfo(iFont) : CPaintManagerUI::GetSharedFontInfo(iFont);
    // The colour does not change the size; width 0 measures a single unwrapped line.
    return MeasureText(PlainTextRuns(sText, font, 0xFF000000), 0);
}

SIZE CRenderEngine::MeasureText(const std::vector<TTextRun>& runs, int iWidth)
{
    return GetUIBackend().GetRenderDevice().MeasureText(runs, iWidth);
}
