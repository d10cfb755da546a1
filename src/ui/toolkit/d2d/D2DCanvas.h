// CD2DCanvas: drawing on a Direct2D render target with plain types only, so
// that the toolkit's side (whose RECT and message names clash with windows.h)
// never includes a system header and this side never includes the toolkit's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ID2D1RenderTarget;

// A rectangle in layout units (the target's device-independent pixels).
struct TD2DBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// One piece of text in one font and colour (0xAARRGGBB).
struct TD2DRun {
    std::wstring sText;
    std::wstring sFamily;
    int iSize = 12;  // em size in layout units
    bool bBold = false;
    bool bItalic = false;
    bool bUnderline = false;
    uint32_t dwColor = 0xFF000000;
};

enum E_D2DALIGN { D2DALIGN_START = 0, D2DALIGN_CENTER, D2DALIGN_END };

// How a paragraph is placed in its box.
struct TD2DTextPlacement {
    E_D2DALIGN eHorizontal = D2DALIGN_START;
    E_D2DALIGN eVertical = D2DALIGN_START;
    bool bWrap = false;      // wrapped at the box's width
    bool bEllipsis = false;  // one line, cut with "..." at the box's width
};

struct TD2DSize {
    int cx = 0;
    int cy = 0;
};


// Draws on a render target it does not own, for one paint pass, on the
// thread that owns the target. The target's DPI maps layout units to device
// pixels (96 * iScale), so coordinates here are layout units, the point
// (iOriginX, iOriginY) at the target's top left; iScale also picks "@2x"
// pictures. Clips pushed and not popped are popped when the canvas goes
// away, which must happen before the target's EndDraw.
class CD2DCanvas {
public:
    CD2DCanvas(ID2D1RenderTarget* pTarget, int iScale, int iOriginX = 0, int iOriginY = 0);
    ~CD2DCanvas();
    CD2DCanvas(const CD2DCanvas&) = delete;
    CD2DCanvas& operator=(const CD2DCanvas&) = delete;

    void FillRect(const TD2DBox& box, uint32_t color);
    void FillRoundRect(const TD2DBox& box, int radius, uint32_t color);
    void DrawRect(const TD2DBox& box, int size, uint32_t color);
    void DrawLine(int x0, int y0, int x1, int y1, int size, uint32_t color);

    // Size of a picture file in 1x picture units (a 2x variant counts half),
    // loading it (and at scale 2 its "@2x" variant) on first use. False when
    // the file cannot be decoded (reported once on stderr).
    bool PictureSize(const std::wstring& sPath, TD2DSize& size);
    // Draws the part source (1x picture units) of a picture over dest, with
    // opacity iAlpha (0..255), dest clipped to itself.
    bool DrawPicture(const std::wstring& sPath, const TD2DBox& source, const TD2DBox& dest, int iAlpha);
    // Draws premultiplied 0xAARRGGBB pixels stretched over dest.
    void DrawPixels(const TD2DBox& dest, const uint32_t* pPixels, int iWidth, int iHeight, int iStride,
                    int iAlpha);

    void DrawParagraph(const TD2DBox& box, const std::vector<TD2DRun>& runs, const TD2DTextPlacement& placement);
    TD2DSize MeasureText(const std::vector<TD2DRun>& runs, int iWidth);

    void DrawFocusRect(const TD2DBox& box);
    void PushClip(const TD2DBox& box);
    void PopClip();

private:
    // The box moved so that the origin is at the target's top left. The
    // canvas moves coordinates itself: wine applies a render target's
    // transform in device pixels, not in DIPs as Windows does.
    TD2DBox Place(const TD2DBox& box) const;

    ID2D1RenderTarget* m_pTarget;
    int m_iScale;
    int m_iOriginX;
    int m_iOriginY;
    int m_nClipDepth = 0;
};

// Paints with fnPaint into a transparent off-screen bitmap of iWidth x
// iHeight layout units at iScale device pixels per unit (the target's DPI is
// 96 * iScale), and copies the premultiplied 0xAARRGGBB pixels out (rows of iWidth * iScale).
// False when the system refuses a surface. Each call makes its own target.
bool D2DRenderOffscreen(int iWidth, int iHeight, int iScale,
                        const std::function<void(ID2D1RenderTarget*)>& fnPaint, std::vector<uint32_t>& pixels);

// Size of the runs as one line (or wrapped to iWidth when iWidth > 0), in
// layout units, without a render target.
TD2DSize D2DMeasureText(const std::vector<TD2DRun>& runs, int iWidth);

// The folder whose font files (.ttf, .ttc, .otf) form the private collection
// text is drawn with; a family the collection lacks is drawn with its first
// family, and characters its fonts lack fall back to the other fonts of the
// folder (CJK first). Read when text is first laid out after a change; with
// no font in the folder the system's fonts are used. Any thread.
void D2DSetFontFolder(const std::wstring& sFolder);
