// CCairoRenderDevice: paints into a transparent cairo image surface (at 1 or 2
// pixels per layout unit) and copies its pixels out; measures text on a small
// surface kept per thread.
#include "ui/toolkit/cairo/CairoRenderDevice.h"

#include <cstring>

#include "ui/toolkit/cairo/CairoRender.h"

namespace {

// One small surface for measuring, made on first use by the calling thread
// and kept for its life.
cairo_t* MeasureContext()
{
    thread_local cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    thread_local cairo_t* cr = cairo_create(surface);
    return cr;
}

}  // namespace

CCairoRenderDevice& CCairoRenderDevice::Instance()
{
    static CCairoRenderDevice s_device;
    return s_device;
}

bool CCairoRenderDevice::RenderToBitmap(const RECT& rc, const std::function<void(IUIRender&)>& fnPaint,
                                        TBitmap32& bitmap, int iScale)
{
    if (RectWidth(rc) <= 0 || RectHeight(rc) <= 0) return false;
    if (iScale < 1) iScale = 1;
    // The surface has device pixels; its device scale lets fnPaint draw in
    // layout units while cairo and pango rasterise at full resolution.
    int w = RectWidth(rc) * iScale, h = RectHeight(rc) * iScale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_set_device_scale(surface, iScale, iScale);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -rc.left, -rc.top);
    {
        CCairoRender render(cr, iScale);
        fnPaint(render);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    bitmap.iWidth = w;
    bitmap.iHeight = h;
    bitmap.iStride = w * 4;
    bitmap.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(&bitmap.pixels[static_cast<size_t>(y) * static_cast<size_t>(w)],
                    data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    cairo_surface_destroy(surface);
    return true;
}

SIZE CCairoRenderDevice::MeasureText(const std::vector<TTextRun>& runs, int iWidth)
{
    CCairoRender render(MeasureContext());
    return render.MeasureText(runs, iWidth);
}
