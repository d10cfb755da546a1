// CRenderEngine: off-screen rendering of controls into 32-bit bitmaps and text
// measuring in layout fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/UIDefs.h"

class CControlUI;
class CPaintManagerUI;

// A 32-bit top-down bitmap: pixels[y * (iStride / 4) + x] is 0xAARRGGBB with
// premultiplied alpha (byte order B, G, R, A in memory on this machine).
struct TBitmap32 {
    int iWidth = 0;
    int iHeight = 0;
    int iStride = 0;  // bytes per row
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * (iStride / 4) + static_cast<size_t>(x)]; }
};

// Static helpers; window thread only (they share one measuring surface).
class CRenderEngine {
public:
    // Paints the control (and its items) as it looks now into a bitmap of its
    // rectangle. False for a null or invisible control or an empty rectangle.
    static bool RenderControl(CControlUI* pControl, TBitmap32& bitmap);
    // Paints the whole tree of a paint manager (window contents) into a bitmap.
    static bool RenderWindow(CPaintManagerUI* pManager, TBitmap32& bitmap);

    // Width and height of a whole text in one line in layout font iFont (the
    // fonts of the paint manager, or the shared fonts without one). Markup is
    // not interpreted.
    static SIZE GetTextSize(const std::wstring& sText, int iFont);
    static SIZE GetTextSize(CPaintManagerUI* pManager, const std::wstring& sText, int iFont);
};
