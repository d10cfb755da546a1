// The headless backend draws with Direct2D and DirectWrite, as the Win32 shell does.
#include "ui/toolkit/headless/HeadlessRenderDevice.h"

#include "ui/toolkit/d2d/D2DRenderDevice.h"

IUIRenderDevice& HeadlessRenderDevice() { return CD2DRenderDevice::Instance(); }
