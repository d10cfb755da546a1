// CD2DRender: toolkit rectangles, image descriptions and text runs turned
// into the Direct2D canvas's terms.
#include "ui/toolkit/d2d/D2DRender.h"

#include "ui/toolkit/ImagePlacement.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/d2d/D2DRenderDevice.h"

namespace {

// A field-for-field copy with no coordinate change; the canvas applies its origin itself.
TD2DBox Box(const RECT& rc) { return TD2DBox{rc.left, rc.top, rc.right, rc.bottom}; }

// A leading slash or backslash, or a colon as the second character, marks a path as absolute, e.g.
// "C:\a.png" or "/a.png". A path like "img/a.png" is relative.
bool IsAbsolutePath(const std::wstring& sPath)
{
    return (!sPath.empty() && (sPath[0] == L'/' || sPath[0] == L'\\')) || (sPath.size() > 1 && sPath[1] == L':');
}

// DrawText flags map onto the canvas's placement. Wrapping needs DT_WORDBREAK without
// DT_SINGLELINE, and the ellipsis applies only to text that does not wrap, so
// DT_WORDBREAK|DT_END_ELLIPSIS wraps with no ellipsis. DT_CENTER takes precedence over DT_RIGHT,
// and DT_VCENTER over DT_BOTTOM.
TD2DTextPlacement Placement(UINT uStyle)
{
    TD2DTextPlacement placement;
    placement.bWrap = (uStyle & DT_WORDBREAK) && !(uStyle & DT_SINGLELINE);
    placement.bEllipsis = !placement.bWrap && (uStyle & DT_END_ELLIPSIS);
    placement.eHorizontal = (uStyle & DT_CENTER)  ? D2DALIGN_CENTER
                            : (uStyle & DT_RIGHT) ? D2DALIGN_END
                                                  : D2DALIGN_START;
    placement.eVertical = (uStyle & DT_VCENTER)   ? D2DALIGN_CENTER
                          : (uStyle & DT_BOTTOM) ? D2DALIGN_END
                                                 : D2DALIGN_START;
    return placement;
}

}  // namespace

CD2DRender::CD2DRender(ID2D1RenderTarget* pTarget, int iScale) : m_canvas(pTarget, iScale) {}

CD2DRender::CD2DRender(ID2D1RenderTarget* pTarget, int iScale, POINT ptOrigin)
    : m_canvas(pTarget, iScale, ptOrigin.x, ptOrigin.y)
{
}

// The values are listed in TD2DRun's declaration order, so a change to either struct must keep
// them matched.
std::vector<TD2DRun> CD2DRender::ToRuns(const std::vector<TTextRun>& runs)
{
    std::vector<TD2DRun> out;
    out.reserve(runs.size());
    for (const TTextRun& run : runs)
        out.push_back(TD2DRun{run.sText, run.font.sName, run.font.iSize, run.font.bBold, run.font.bItalic,
                              run.font.bUnderline, run.dwColor});
    return out;
}

// An empty setting falls back to "fonts" in the resource folder; D2DSetFontFolder rebuilds only
// when the resulting folder differs.
void CD2DRender::SelectFonts()
{
    std::wstring folder = CD2DRenderDevice::GetFontFolder();
    D2DSetFontFolder(folder.empty() ? CPaintManagerUI::GetResourcePath() + L"fonts" : folder);
}

void CD2DRender::FillRect(const RECT& rc, DWORDCOLOR color) { m_canvas.FillRect(Box(rc), color); }

void CD2DRender::FillRoundRect(const RECT& rc, int radius, DWORDCOLOR color)
{
    m_canvas.FillRoundRect(Box(rc), radius, color);
}

void CD2DRender::DrawRect(const RECT& rc, int size, DWORDCOLOR color) { m_canvas.DrawRect(Box(rc), size, color); }

void CD2DRender::DrawLine(POINT from, POINT to, int size, DWORDCOLOR color)
{
    m_canvas.DrawLine(from.x, from.y, to.x, to.y, size, color);
}

bool CD2DRender::DrawImage(const RECT& rcItem, const std::wstring& sImage)
{
    TImageAttr attr;
    if (!ParseImageAttr(sImage, attr)) return false;
    // A relative file is joined to the resource path with no separator added in between.
    std::wstring path = IsAbsolutePath(attr.sFile) ? attr.sFile : CPaintManagerUI::GetResourcePath() + attr.sFile;
    TD2DSize size;
    if (!m_canvas.PictureSize(path, size)) return false;
    RECT src, dst;
    // When placement leaves nothing to draw, the call still reports success. Only an unparsable
    // description or an undecodable picture returns false.
    if (!PlaceImage(attr, rcItem, size.cx, size.cy, src, dst)) return true;
    return m_canvas.DrawPicture(path, Box(src), Box(dst), attr.iFade);
}

void CD2DRender::DrawBitmap(const RECT& rcDest, const TBitmap32& bitmap, int iAlpha)
{
    // The pixels are checked before a raw pointer is passed on. Each row must span at least iWidth
    // * 4 bytes, and the buffer must hold iStride / 4 words for every row: width 10, stride 48,
    // height 3 needs 36 words.
    if (RectIsEmpty(rcDest) || bitmap.iWidth <= 0 || bitmap.iHeight <= 0 || bitmap.iStride < bitmap.iWidth * 4 ||
        bitmap.pixels.size() < static_cast<size_t>(bitmap.iStride / 4) * static_cast<size_t>(bitmap.iHeight))
        return;
    m_canvas.DrawPixels(Box(rcDest), bitmap.pixels.data(), bitmap.iWidth, bitmap.iHeight, bitmap.iStride, iAlpha);
}

void CD2DRender::DrawText(const RECT& rc, const std::vector<TTextRun>& runs, UINT uStyle)
{
    // The fonts are selected before layout, so a font folder changed since the last call takes
    // effect here.
    SelectFonts();
    m_canvas.DrawParagraph(Box(rc), ToRuns(runs), Placement(uStyle));
}

SIZE CD2DRender::MeasureText(const std::vector<TTextRun>& runs, int iWidth)
{
    SelectFonts();
    TD2DSize size = m_canvas.MeasureText(ToRuns(runs), iWidth);
    return SIZE{size.cx, size.cy};
}

void CD2DRender::DrawFocusRect(const RECT& rc) { m_canvas.DrawFocusRect(Box(rc)); }

void CD2DRender::PushClip(const RECT& rc) { m_canvas.PushClip(Box(rc)); }

void CD2DRender::PopClip() { m_canvas.PopClip(); }
