// CD2DRenderDevice: off-screen drawing and text measuring with Direct2D,
// DirectWrite and WIC, the drawing device the Windows backends hand out.
#pragma once

#include <string>

#include "ui/toolkit/UIRender.h"

// Stateless apart from the font folder; used on the window thread. Bitmaps
// come out as the cairo device makes them: premultiplied 0xAARRGGBB, top-down,
// rows of width * 4 bytes.
class CD2DRenderDevice : public IUIRenderDevice {
public:
    bool RenderToBitmap(const RECT& rc, const std::function<void(IUIRender&)>& fnPaint, TBitmap32& bitmap,
                        int iScale) override;
    SIZE MeasureText(const std::vector<TTextRun>& runs, int iWidth) override;

    // The folder of the font files text is drawn with (its own collection,
    // not the system's); empty (the default): "fonts" in the resource folder.
    static void SetFontFolder(const std::wstring& sFolder);
    static std::wstring GetFontFolder();

    // The one device of the process.
    static CD2DRenderDevice& Instance();
};
