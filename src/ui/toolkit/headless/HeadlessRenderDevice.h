// The drawing device the headless backend hands out: each system's own
// drawing library (one file per system, picked by the build).
#pragma once

#include "ui/toolkit/UIRender.h"

// The process's off-screen drawing device; window thread only.
IUIRenderDevice& HeadlessRenderDevice();
