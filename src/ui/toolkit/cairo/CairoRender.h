// CCairoRender: the drawing interface on a cairo context, with pango text and
// a process-wide cache of PNG images (and their "@2x" variants).
#pragma once

#include <cairo.h>

#include "ui/toolkit/UIRender.h"

// Wraps a cairo context it does not own, for one paint pass on the window
// thread. Coordinates are layout units; iScale is the number of device pixels
// per unit of the context's target (its device scale), which picks the
// pictures drawn: at 2, "name@2x.png" in place of "name.png" where it exists.
class CCairoRender : public IUIRender {
public:
    explicit CCairoRender(cairo_t* cr, int iScale = 1);
    ~CCairoRender() override;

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

    // The cached image surface of a file (resource folder unless absolute),
    // or null when it cannot be loaded (reported once on stderr). With iScale
    // 2 or more the file's "@2x" variant (x.png -> x@2x.png) is preferred: its
    // surface carries device scale 2, so it covers the same layout units as
    // the 1x picture; without a variant the 1x surface is returned.
    static cairo_surface_t* LoadImage(const std::wstring& sFile, int iScale = 1);

private:
    cairo_t* m_cr;
    int m_iScale;
    int m_nClipDepth = 0;
};
