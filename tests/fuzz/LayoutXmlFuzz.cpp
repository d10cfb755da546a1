// Fuzz target: layout text through the dialog builder on the headless shell;
// a tree that builds is attached to a paint manager, laid out and painted
// off-screen, so that every parsed attribute value is used once.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/TextHelpers.h"
#include "ui/toolkit/RenderEngine.h"
#include "ui/toolkit/UIlib.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady =
        (UseHeadlessBackend(), CPaintManagerUI::SetResourcePath(Utf8ToWide(TOOLKIT_TEST_DATA)), true);
    (void)s_bReady;

    // The builder takes text starting with '<' as the layout itself; anything
    // else would name a file.
    std::wstring layout = fuzz::AsWide(data, size);
    if (layout.empty() || layout[0] != L'<') layout.insert(layout.begin(), L'<');

    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, nullptr, nullptr, &pm);
    if (root == nullptr) return 0;
    pm.AttachDialog(root);
    root->SetPos(RECT{0, 0, 96, 64});
    pm.FindControl(POINT{10, 10});
    TBitmap32 bitmap;
    CRenderEngine::RenderControl(root, bitmap);
    return 0;
}
