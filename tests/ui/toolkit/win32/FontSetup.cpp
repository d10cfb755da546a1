// The Windows toolkit suite draws text with the fonts the built skin ships:
// its resource folder (the test data) has none, and the prefix has no others.
#include "core/TextHelpers.h"
#include "ui/toolkit/d2d/D2DRenderDevice.h"

namespace {

const bool g_bFonts = (CD2DRenderDevice::SetFontFolder(Utf8ToWide(TOOLKIT_TEST_FONTS)), true);

}  // namespace
