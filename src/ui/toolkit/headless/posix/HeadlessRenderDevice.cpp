// The headless backend draws with cairo and pango, as the GTK backend does.
#include "ui/toolkit/headless/HeadlessRenderDevice.h"

#include "ui/toolkit/cairo/CairoRenderDevice.h"

IUIRenderDevice& HeadlessRenderDevice() { return CCairoRenderDevice::Instance(); }
