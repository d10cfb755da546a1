// CD2DRenderDevice: toolkit paints into the canvas's off-screen bitmaps, and
// text measured without a target.
#include "ui/toolkit/d2d/D2DRenderDevice.h"

#include <mutex>

#include "ui/toolkit/d2d/D2DRender.h"

namespace {

// SetFontFolder and GetFontFolder both lock g_mtxFonts, so a reader never sees a string that is
// half written.
std::mutex g_mtxFonts;
std::wstring g_sFontFolder;

}  // namespace

CD2DRenderDevice& CD2DRenderDevice::Instance()
{
    static CD2DRenderDevice s_device;
    return s_device;
}

void CD2DRenderDevice::SetFontFolder(const std::wstring& sFolder)
{
    std::lock_guard<std::mutex> lock(g_mtxFonts);
    g_sFontFolder = sFolder;
}

std::wstring CD2DRenderDevice::GetFontFolder()
{
    std::lock_guard<std::mutex> lock(g_mtxFonts);
    return g_sFontFolder;
}

bool CD2DRenderDevice::RenderToBitmap(const RECT& rc, const std::function<void(IUIRender&)>& fnPaint,
                                      TBitmap32& bitmap, int iScale)
{
    // An empty or inverted rect fails before any target is made.
    if (RectWidth(rc) <= 0 || RectHeight(rc) <= 0) return false;
    if (iScale < 1) iScale = 1;
    CD2DRender::SelectFonts();
    std::vector<uint32_t> pixels;
    bool ok = D2DRenderOffscreen(RectWidth(rc), RectHeight(rc), iScale,
                                 [&](ID2D1RenderTarget* pTarget) {
                                     // Using rc's top left as the origin puts the layout point
                                     // (rc.left, rc.top) at the bitmap's pixel (0, 0).
                                     CD2DRender render(pTarget, iScale, POINT{rc.left, rc.top});
                                     fnPaint(render);
                                 },
                                 pixels);
    if (!ok) return false;
    // The sizes are in device pixels, matching D2DRenderOffscreen's rows: a 100 x 40 rect at scale
    // 2 gives 200 x 80 pixels and a stride of 800 bytes.
    bitmap.iWidth = RectWidth(rc) * iScale;
    bitmap.iHeight = RectHeight(rc) * iScale;
    bitmap.iStride = bitmap.iWidth * 4;
    bitmap.pixels = std::move(pixels);
    return true;
}

SIZE CD2DRenderDevice::MeasureText(const std::vector<TTextRun>& runs, int iWidth)
{
    // Empty runs give 0 x 0 without selecting fonts or making a layout.
    if (runs.empty()) return SIZE{};
    CD2DRender::SelectFonts();
    TD2DSize size = D2DMeasureText(CD2DRender::ToRuns(runs), iWidth);
    return SIZE{size.cx, size.cy};
}
