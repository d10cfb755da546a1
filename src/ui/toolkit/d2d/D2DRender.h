// CD2DRender: the drawing interface on a Direct2D render target, with
// DirectWrite text from the skin's own fonts and WIC pictures.
#pragma once

#include "ui/toolkit/UIRender.h"
#include "ui/toolkit/d2d/D2DCanvas.h"

// Wraps a render target it does not own, for one paint pass between the
// target's BeginDraw and EndDraw, on the thread that owns the target (the
// window thread); destroy it before EndDraw. Coordinates are layout units:
// the caller gives the target a DPI of 96 * iScale (ID2D1RenderTarget::SetDpi),
// so that Direct2D rasterises at device resolution. iScale also picks the
// pictures drawn: at 2, "name@2x.png" in place of "name.png" where it exists.
//
// A Win32 window paints with it so:
//   target->BeginDraw(); target->SetDpi(96.0f * scale, 96.0f * scale);
//   { CD2DRender render(target, scale); paintManager.Paint(render, rcDirty); }
//   target->EndDraw();
class CD2DRender : public IUIRender {
public:
    CD2DRender(ID2D1RenderTarget* pTarget, int iScale);
    // Drawing with the layout point ptOrigin at the target's top left (an
    // off-screen bitmap of part of a window).
    CD2DRender(ID2D1RenderTarget* pTarget, int iScale, POINT ptOrigin);

    void FillRect(const RECT& rc, DWORDCOLOR color) override;
    void FillRoundRect(const RECT& rc, int radius, DWORDCOLOR color) override;
    void DrawRect(const RECT& rc, int size, DWORDCOLOR color) override;
    void DrawLine(POINT from, POINT to, int size, DWORDCOLOR color) override;
    bool DrawImage(const RECT& rcItem, const std::wstring& sImage) override;
    void DrawBitmap(const RECT& rcDest, const TBitmap32& bitmap, int iAlpha) override;
    void DrawText(const RECT& rc, const std::vector<TTextRun>& runs, UINT uStyle) override;
    SIZE MeasureText(const std::vector<TTextRun>& runs, int iWidth) override;
    void DrawFocusRect(const RECT& rc) override;
    void PushClip(const RECT& rc) override;
    void PopClip() override;

    // Runs in the drawing's own terms; used by the render device too.
    static std::vector<TD2DRun> ToRuns(const std::vector<TTextRun>& runs);
    // Where text is drawn from: the font folder set with
    // CD2DRenderDevice::SetFontFolder, else "fonts" in the resource folder.
    static void SelectFonts();

private:
    CD2DCanvas m_canvas;
};
