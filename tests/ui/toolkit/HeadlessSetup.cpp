// Headless set-up of the toolkit suite: every test of it runs on the headless shell.
#include "ToolkitTestSupport.h"
#include "core/TextHelpers.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

const bool g_bHeadless =
    (UseHeadlessBackend(), CPaintManagerUI::SetResourcePath(Utf8ToWide(TOOLKIT_TEST_DATA)), true);

}  // namespace
