// CD2DCanvas: shapes, pictures, bitmaps, text and clips on a Direct2D target,
// placed as the cairo drawing places them (integer edges stay crisp, strokes
// are centred half a unit in, text is put at whole units).
#include "ui/toolkit/d2d/D2DCanvas.h"

#include <algorithm>
#include <cmath>

#include "ui/toolkit/d2d/D2DSystem.h"

namespace {

// Converts integer edges to Direct2D floats unchanged, so whole-unit edges stay on pixel
// boundaries.
D2D1_RECT_F Rect(const TD2DBox& box)
{
    return D2D1::RectF(static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
                       static_cast<float>(box.bottom));
}

// A zero or negative width or height counts as empty.
bool IsEmpty(const TD2DBox& box) { return box.right <= box.left || box.bottom <= box.top; }

}  // namespace

// Every incoming box is shifted by the origin through Place. The scale is raised to at least 1 and
// picks the picture variant.
CD2DCanvas::CD2DCanvas(ID2D1RenderTarget* pTarget, int iScale, int iOriginX, int iOriginY)
    : m_pTarget(pTarget), m_iScale(iScale < 1 ? 1 : iScale), m_iOriginX(iOriginX), m_iOriginY(iOriginY)
{
}

// Moves a box from caller coordinates to target coordinates. For example, origin (100,50) maps
// (110,60,130,80) to (10,10,30,30).
TD2DBox CD2DCanvas::Place(const TD2DBox& box) const
{
    return TD2DBox{box.left - m_iOriginX, box.top - m_iOriginY, box.right - m_iOriginX, box.bottom - m_iOriginY};
}

// Pops any clip still pushed, so each PushAxisAlignedClip of this canvas has its matching pop on
// the target.
CD2DCanvas::~CD2DCanvas()
{
    while (m_nClipDepth > 0) PopClip();
}

void CD2DCanvas::FillRect(const TD2DBox& boxIn, uint32_t color)
{
    const TD2DBox box = Place(boxIn);
    ComPtr<ID2D1SolidColorBrush> brush;
    // A brush is made on each call; an empty box or a failed brush draws nothing.
    if (IsEmpty(box) || FAILED(m_pTarget->CreateSolidColorBrush(D2DColor(color), &brush))) return;
    m_pTarget->FillRectangle(Rect(box), brush.Get());
}

void CD2DCanvas::FillRoundRect(const TD2DBox& boxIn, int radius, uint32_t color)
{
    const TD2DBox box = Place(boxIn);
    ComPtr<ID2D1SolidColorBrush> brush;
    if (IsEmpty(box) || FAILED(m_pTarget->CreateSolidColorBrush(D2DColor(color), &brush))) return;
    // The same cap as the cairo drawing applies. For example, 40x10 with radius 8 gives r = 5.
    float r = static_cast<float>(std::min(radius, std::min(box.right - box.left, box.bottom - box.top) / 2));
    m_pTarget->FillRoundedRectangle(D2D1::RoundedRect(Rect(box), r, r), brush.Get());
}

void CD2DCanvas::DrawRect(const TD2DBox& boxIn, int size, uint32_t color)
{
    const TD2DBox box = Place(boxIn);
    ComPtr<ID2D1SolidColorBrush> brush;
    if (IsEmpty(box) || size <= 0 || FAILED(m_pTarget->CreateSolidColorBrush(D2DColor(color), &brush))) return;
    // The stroke is inset by half its width so it stays inside the box. For example, size 2 on
    // (0,0,10,10) strokes (1,1,9,9).
    float half = size / 2.0f;
    m_pTarget->DrawRectangle(D2D1::RectF(box.left + half, box.top + half, box.right - half, box.bottom - half),
                             brush.Get(), static_cast<float>(size));
}

void CD2DCanvas::DrawLine(int x0, int y0, int x1, int y1, int size, uint32_t color)
{
    ComPtr<ID2D1SolidColorBrush> brush;
    if (size <= 0 || FAILED(m_pTarget->CreateSolidColorBrush(D2DColor(color), &brush))) return;
    // The two endpoints are packed into a box only so that Place shifts both by the origin:
    // left/top is the start and right/bottom is the end.
    TD2DBox ends = Place(TD2DBox{x0, y0, x1, y1});
    m_pTarget->DrawLine(D2D1::Point2F(ends.left + 0.5f, ends.top + 0.5f),
                        D2D1::Point2F(ends.right + 0.5f, ends.bottom + 0.5f), brush.Get(),
                        static_cast<float>(size));
}

bool CD2DCanvas::PictureSize(const std::wstring& sPath, TD2DSize& size)
{
    // Loading at the canvas scale may return a 2x variant; iPixelsPerUnit says which one was
    // loaded.
    _tagD2DPicture picture = D2DLoadPicture(sPath, m_iScale);
    UINT w = 0, h = 0;
    if (!picture.pBitmap || FAILED(picture.pBitmap->GetSize(&w, &h))) return false;
    // For example, a 64x48 variant with 2 pixels per unit reports 32x24.
    size = TD2DSize{static_cast<int>(w) / picture.iPixelsPerUnit, static_cast<int>(h) / picture.iPixelsPerUnit};
    return true;
}

bool CD2DCanvas::DrawPicture(const std::wstring& sPath, const TD2DBox& source, const TD2DBox& destIn, int iAlpha)
{
    const TD2DBox dest = Place(destIn);
    _tagD2DPicture picture = D2DLoadPicture(sPath, m_iScale);
    // The bitmap's DPI makes one of its DIPs one 1x picture unit, so that the
    // source rectangle is the same for a picture and its 2x variant.
    float dpi = 96.0f * picture.iPixelsPerUnit;
    D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), dpi, dpi);
    ComPtr<ID2D1Bitmap> bitmap;
    // A missing picture or a failed conversion returns false with nothing drawn.
    if (!picture.pBitmap || FAILED(m_pTarget->CreateBitmapFromWicBitmap(picture.pBitmap.Get(), &props, &bitmap)))
        return false;
    D2D1_RECT_F src = Rect(source);
    // PushClip takes the unplaced box because it applies Place itself; passing dest would shift it
    // twice.
    PushClip(destIn);
    // Alpha is clamped to 0..255 and then scaled to a 0..1 opacity.
    m_pTarget->DrawBitmap(bitmap.Get(), Rect(dest), std::clamp(iAlpha, 0, 255) / 255.0f,
                          D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &src);
    PopClip();
    return true;
}

void CD2DCanvas::DrawPixels(const TD2DBox& destIn, const uint32_t* pPixels, int iWidth, int iHeight, int iStride,
                            int iAlpha)
{
    const TD2DBox dest = Place(destIn);
    ComPtr<ID2D1Bitmap> bitmap;
    D2D1_BITMAP_PROPERTIES props =
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    // The pixels are read as premultiplied BGRA, with iStride in bytes. An empty destination or a
    // failed creation draws nothing.
    if (IsEmpty(dest) ||
        FAILED(m_pTarget->CreateBitmap(D2D1::SizeU(static_cast<UINT32>(iWidth), static_cast<UINT32>(iHeight)),
                                       pPixels, static_cast<UINT32>(iStride), props, &bitmap)))
        return;
    PushClip(destIn);
    m_pTarget->DrawBitmap(bitmap.Get(), Rect(dest), std::clamp(iAlpha, 0, 255) / 255.0f,
                          D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    PopClip();
}

void CD2DCanvas::DrawParagraph(const TD2DBox& boxIn, const std::vector<TD2DRun>& runs, const TD2DTextPlacement& placement)
{
    const TD2DBox box = Place(boxIn);
    if (runs.empty() || IsEmpty(box)) return;
    int width = box.right - box.left, height = box.bottom - box.top;
    // Only wrapped or ellipsised text passes the box width as the layout width; other text passes
    // 0.
    bool bounded = placement.bWrap || placement.bEllipsis;
    ComPtr<IDWriteTextLayout> layout =
        D2DMakeTextLayout(runs, bounded ? static_cast<float>(width) : 0.0f, placement, m_pTarget);
    ComPtr<ID2D1SolidColorBrush> brush;
    // The brush uses the first run's colour.
    if (!layout || FAILED(m_pTarget->CreateSolidColorBrush(D2DColor(runs.front().dwColor), &brush))) return;
    TD2DSize size = D2DLayoutSize(layout.Get());
    double x = box.left;
    // Wrapped text is aligned by the layout. Single-line text is placed from its measured size.
    // For example, width 100, size.cx 40 and centre alignment give left + 30.
    if (!placement.bWrap) {
        if (placement.eHorizontal == D2DALIGN_CENTER)
            x = box.left + (width - size.cx) / 2.0;
        else if (placement.eHorizontal == D2DALIGN_END)
            x = box.right - size.cx;
    }
    double y = box.top;
    // For example, height 20, size.cy 14 and centre alignment give top + 3.
    if (placement.eVertical == D2DALIGN_CENTER)
        y = box.top + (height - size.cy) / 2.0;
    else if (placement.eVertical == D2DALIGN_END)
        y = box.bottom - size.cy;
    // The unplaced box is passed here, as PushClip places it itself.
    PushClip(boxIn);
    m_pTarget->DrawTextLayout(D2D1::Point2F(static_cast<float>(std::floor(x)), static_cast<float>(std::floor(y))),
                              layout.Get(), brush.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE);
    PopClip();
}

TD2DSize CD2DCanvas::MeasureText(const std::vector<TD2DRun>& runs, int iWidth)
{
    // Measuring does not use this target, so it gives the same result on any canvas.
    return D2DMeasureText(runs, iWidth);
}

void CD2DCanvas::DrawFocusRect(const TD2DBox& boxIn)
{
    const TD2DBox box = Place(boxIn);
    // A box narrower or shorter than 3 units draws nothing.
    if (box.right - box.left < 3 || box.bottom - box.top < 3) return;
    ComPtr<ID2D1SolidColorBrush> dark, light;
    if (FAILED(m_pTarget->CreateSolidColorBrush(D2D1::ColorF(0.1f, 0.1f, 0.1f, 1.0f), &dark)) ||
        FAILED(m_pTarget->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &light)))
        return;
    // One-unit dots along the edge, dark and light in turn, so that one of the
    // two always shows. Filled one by one: dashed strokes are not drawn
    // everywhere (wine ignores the dash pattern).
    D2D1_ANTIALIAS_MODE mode = m_pTarget->GetAntialiasMode();
    // Aliased fills make each 1x1 dot cover exactly one unit square with no blended edges.
    m_pTarget->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    // n counts dots across all four edges, so the dark and light colours keep alternating around
    // the corners.
    int n = 0;
    auto dot = [&](int x, int y) {
        m_pTarget->FillRectangle(D2D1::RectF(static_cast<float>(x), static_cast<float>(y), x + 1.0f, y + 1.0f),
                                 (n++ % 2 == 0) ? dark.Get() : light.Get());
    };
    // Each edge stops one short of its far corner, which the next edge starts on, so each corner
    // gets exactly one dot. For example, a box from 0 to 4 gives 3 dots per edge, 12 in all.
    for (int x = box.left; x < box.right - 1; ++x) dot(x, box.top);
    for (int y = box.top; y < box.bottom - 1; ++y) dot(box.right - 1, y);
    for (int x = box.right - 1; x > box.left; --x) dot(x, box.bottom - 1);
    for (int y = box.bottom - 1; y > box.top; --y) dot(box.left, y);
    // Puts back the antialias mode the target had before.
    m_pTarget->SetAntialiasMode(mode);
}

void CD2DCanvas::PushClip(const TD2DBox& boxIn)
{
    const TD2DBox box = Place(boxIn);
    TD2DBox clip = box;
    // An inverted box collapses to zero size, hiding all drawing until the clip is popped.
    clip.right = std::max(clip.right, clip.left);
    clip.bottom = std::max(clip.bottom, clip.top);
    // Clips nest by intersection and are popped in reverse order; m_nClipDepth counts only this
    // canvas's pushes.
    m_pTarget->PushAxisAlignedClip(Rect(clip), D2D1_ANTIALIAS_MODE_ALIASED);
    ++m_nClipDepth;
}

void CD2DCanvas::PopClip()
{
    // An extra PopClip does nothing, so it never pops a clip this canvas did not push.
    if (m_nClipDepth == 0) return;
    m_pTarget->PopAxisAlignedClip();
    --m_nClipDepth;
}
