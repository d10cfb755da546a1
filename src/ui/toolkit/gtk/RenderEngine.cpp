// CRenderEngine on cairo image surfaces: control and window bitmaps, text sizes.
#include "ui/toolkit/RenderEngine.h"

#include <cstring>

#include "ui/toolkit/ControlUI.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/TextMarkup.h"
#include "ui/toolkit/gtk/CairoRender.h"

namespace {

// Paints with fnPaint into a fresh transparent surface of w x h whose origin is
// (ox, oy) in window coordinates, and copies the pixels out.
template <typename F>
bool RenderInto(int ox, int oy, int w, int h, TBitmap32& bitmap, F fnPaint)
{
    // A zero or negative size fails before any surface is made. A control with an empty rect gives
    // false, not an empty bitmap.
    if (w <= 0 || h <= 0) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // On failure cairo hands back an error surface rather than null, and that surface must still
    // be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    // Shifting the origin lets the painter use window coordinates. A control at (40, 10) that
    // paints its own rect lands at surface (0, 0).
    cairo_translate(cr, -ox, -oy);
    {
        // The render sits in its own scope so it is gone before cairo_destroy frees the context it
        // draws through.
        CCairoRender render(cr);
        fnPaint(render);
    }
    cairo_destroy(cr);
    // The flush makes pending drawing reach the pixel data before it is read.
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    bitmap.iWidth = w;
    bitmap.iHeight = h;
    // The bitmap rows are packed at w*4 bytes, while cairo's stride may differ. That is why rows
    // are copied one at a time, each from its own stride offset: with w = 5, each copy takes 20
    // bytes.
    bitmap.iStride = w * 4;
    bitmap.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(&bitmap.pixels[static_cast<size_t>(y) * static_cast<size_t>(w)],
                    data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    cairo_surface_destroy(surface);
    return true;
}

// One small surface for measuring, made on first use by the window thread.
cairo_t* MeasureContext()
{
    // Each thread gets its own 1x1 surface and context on its first call. They are kept for later
    // calls and not destroyed here.
    thread_local cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    thread_local cairo_t* cr = cairo_create(surface);
    return cr;
}

}  // namespace

bool CRenderEngine::RenderControl(CControlUI* pControl, TBitmap32& bitmap)
{
    if (pControl == nullptr || !pControl->IsVisible()) return false;
    // The layout is brought up to date first, so GetPos gives the control's current place.
    if (CPaintManagerUI* pm = pControl->GetManager()) pm->UpdateLayout();
    RECT rc = pControl->GetPos();
    return RenderInto(rc.left, rc.top, RectWidth(rc), RectHeight(rc), bitmap,
                      [&](IUIRender& render) { pControl->DoPaint(render, rc); });
}

bool CRenderEngine::RenderWindow(CPaintManagerUI* pManager, TBitmap32& bitmap)
{
    if (pManager == nullptr) return false;
    SIZE sz = pManager->GetClientSize();
    RECT rc{0, 0, sz.cx, sz.cy};
    // The whole client area starts at (0, 0), so no shift is needed.
    return RenderInto(0, 0, sz.cx, sz.cy, bitmap, [&](IUIRender& render) { pManager->PaintAll(render, rc); });
}

SIZE CRenderEngine::GetTextSize(const std::wstring& sText, int iFont)
{
    // Without a manager, the font comes from the shared font table.
    return GetTextSize(nullptr, sText, iFont);
}

SIZE CRenderEngine::GetTextSize(CPaintManagerUI* pManager, const std::wstring& sText, int iFont)
{
    TFontInfo font =
        pManager != nullptr ? pManager->GetFontInfo(iFont) : CPaintManagerUI::GetSharedFontInfo(iFont);
    CCairoRender render(MeasureContext());
    // Only the extent of the text as plain runs in the chosen font is measured. Nothing is drawn
    // to the surface.
    return render.MeasureText(PlainTextRuns(sText, font, 0xFF000000), 0);
}
