// The drawing interfaces that controls paint and measure through; the
// cairo/pango drawing library implements them, so the control tree never sees it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/Bitmap32.h"
#include "ui/toolkit/UIDefs.h"

// A layout font: <Font id="1" name="DejaVu Sans" size="12" bold="true"/>.
struct TFontInfo {
    std::wstring sName = L"DejaVu Sans";
    int iSize = 12;  // pixels
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
};

// One piece of text in one font and colour, after markup was resolved.
struct TTextRun {
    std::wstring sText;
    TFontInfo font;
    DWORDCOLOR dwColor = 0xFF000000;
};

// Drawing surface of one paint pass. Created by a backend for one window
// paint or one off-screen bitmap; used on the window thread only.
class IUIRender {
public:
    virtual ~IUIRender() = default;

    virtual void FillRect(const RECT& rc, DWORDCOLOR color) = 0;
    virtual void FillRoundRect(const RECT& rc, int radius, DWORDCOLOR color) = 0;
    virtual void DrawRect(const RECT& rc, int size, DWORDCOLOR color) = 0;
    virtual void DrawLine(POINT from, POINT to, int size, DWORDCOLOR color) = 0;

    // Draws an image description ("file='x.png' dest='..' source='..' fade='..'"
    // or a bare file name) into rcItem. False when the file cannot be loaded.
    virtual bool DrawImage(const RECT& rcItem, const std::wstring& sImage) = 0;

    // Draws a bitmap stretched over rcDest, blended source-over with its own
    // alpha times iAlpha (0..255).
    virtual void DrawBitmap(const RECT& rcDest, const TBitmap32& bitmap, int iAlpha = 255) = 0;

    // Draws runs laid out as one paragraph inside rc (DT_* alignment flags).
    virtual void DrawText(const RECT& rc, const std::vector<TTextRun>& runs, UINT uStyle) = 0;

    // Size of the runs as one line (or wrapped to iWidth when iWidth > 0).
    virtual SIZE MeasureText(const std::vector<TTextRun>& runs, int iWidth) = 0;

    // The keyboard focus mark: a 1px dotted rectangle just inside rc whose dots
    // alternate dark and light, so that it shows on any background.
    virtual void DrawFocusRect(const RECT& rc) = 0;

    virtual void PushClip(const RECT& rc) = 0;
    virtual void PopClip() = 0;
};

// Drawing outside a window paint: off-screen bitmaps and text measuring. One
// per process, made by the drawing library and handed out by the window-system
// backend; window thread only.
class IUIRenderDevice {
public:
    virtual ~IUIRenderDevice() = default;
    // Paints with fnPaint into a fresh transparent bitmap covering rc (window
    // coordinates) at iScale bitmap pixels per layout unit (1 or 2; below 1
    // counts as 1): fnPaint draws in layout units, the bitmap is iScale times
    // the size of rc, text is laid out at bitmap resolution and pictures with
    // an "@2x" variant use it at scale 2. False for an empty rectangle or a
    // failed surface.
    virtual bool RenderToBitmap(const RECT& rc, const std::function<void(IUIRender&)>& fnPaint,
                                TBitmap32& bitmap, int iScale) = 0;
    // Size of the runs as one line (or wrapped to iWidth when iWidth > 0).
    virtual SIZE MeasureText(const std::vector<TTextRun>& runs, int iWidth) = 0;
};
