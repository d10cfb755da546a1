// CCairoRenderDevice: off-screen drawing and text measuring on cairo image
// surfaces, the drawing device both window-system backends hand out.
#pragma once

#include "ui/toolkit/UIRender.h"

// Stateless apart from a per-thread measuring surface; used on the window thread.
class CCairoRenderDevice : public IUIRenderDevice {
public:
    bool RenderToBitmap(const RECT& rc, const std::function<void(IUIRender&)>& fnPaint, TBitmap32& bitmap,
                        int iScale) override;
    SIZE MeasureText(const std::vector<TTextRun>& runs, int iWidth) override;

    // The one device of the process.
    static CCairoRenderDevice& Instance();
};
