// CRenderEngine: off-screen rendering of controls into 32-bit bitmaps and text
// measuring in layout fonts.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/Bitmap32.h"
#include "ui/toolkit/UIDefs.h"
#include "ui/toolkit/UIRender.h"

class CControlUI;
class CPaintManagerUI;

// Static helpers; window thread only (they share one measuring surface).
class CRenderEngine {
public:
    // Paints the control (and its items) as it looks now into a bitmap of its
    // rectangle, one pixel per layout unit, or iScale pixels per unit (the
    // bitmap is then iScale times larger). False for a null or invisible
    // control or an empty rectangle.
    static bool RenderControl(CControlUI* pControl, TBitmap32& bitmap, int iScale = 1);
    // Paints the whole tree of a paint manager (window contents) into a bitmap
    // as the window shows it: at the window scale, so a window at scale 2
    // gives a bitmap twice its client size.
    static bool RenderWindow(CPaintManagerUI* pManager, TBitmap32& bitmap);
    // Device pixels per layout unit of the windows (GetUIBackend's scale).
    static int GetWindowScale();

    // Width and height of a whole text in one line in layout font iFont (the
    // fonts of the paint manager, or the shared fonts without one). Markup is
    // not interpreted.
    static SIZE GetTextSize(const std::wstring& sText, int iFont);
    static SIZE GetTextSize(CPaintManagerUI* pManager, const std::wstring& sText, int iFont);
    // Size of text runs as one line (or wrapped to iWidth when iWidth > 0).
    static SIZE MeasureText(const std::vector<TTextRun>& runs, int iWidth);
};
