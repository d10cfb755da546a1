// CCairoRender: the drawing interface on a cairo context, with pango text and
// a process-wide cache of PNG images.
#pragma once

#include <cairo.h>

#include "ui/toolkit/UIRender.h"

// Wraps a cairo context it does not own, for one paint pass on the window thread.
class CCairoRender : public IUIRender {
public:
    explicit CCairoRender(cairo_t* cr);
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
    // or null when it cannot be loaded (reported once on stderr).
    static cairo_surface_t* LoadImage(const std::wstring& sFile);

private:
    cairo_t* m_cr;
    int m_nClipDepth = 0;
};
