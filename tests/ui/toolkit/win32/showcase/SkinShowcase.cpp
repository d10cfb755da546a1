// Shows one layout of a skin folder in a real window of the Win32 shell for
// a while, so that a screenshot can be taken of how it looks:
//   toolkit_win32_showcase <skin folder> <layout.xml> <seconds> [<second layout.xml>]
// A second layout opens as a dialog owned by the first, beside it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ToolkitTestSupport.h"
#include "core/TextHelpers.h"
#include "ui/toolkit/UIlib.h"
#include "ui/toolkit/d2d/D2DRenderDevice.h"
#include "ui/toolkit/win32/Win32Backend.h"

namespace {

// The suites' test window under a role of its own.
class CShowcaseWindow : public CTestWindow {
public:
    using CTestWindow::CTestWindow;

protected:
    const wchar_t* GetWindowClassName() const override { return L"TarnwickShowcase"; }
};

std::unique_ptr<CShowcaseWindow> Open(const std::wstring& layout, HWND owner, int x, int y)
{
    auto wnd = std::make_unique<CShowcaseWindow>(layout);
    // Made hidden at its layout's size, then shown.
    if (wnd->Create(owner, layout.c_str(), WS_POPUP, 0, x, y, 100, 100) == nullptr) return nullptr;
    SIZE size = wnd->m_pm.GetInitSize();
    if (size.cx > 0 && size.cy > 0) wnd->ResizeClient(size.cx, size.cy);
    wnd->SetIcon(0);
    wnd->ShowWindow(true, true);
    return wnd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <skin folder> <layout.xml> <seconds> [<dialog layout.xml>]\n", argv[0]);
        return 2;
    }
    std::wstring skin = Utf8ToWide(argv[1]);
    if (!skin.empty() && skin.back() != L'\\' && skin.back() != L'/') skin += L'\\';
    UseWin32Backend();
    CPaintManagerUI::SetResourcePath(skin);
    CD2DRenderDevice::SetFontFolder(skin + L"fonts");
    std::unique_ptr<CShowcaseWindow> main = Open(Utf8ToWide(argv[2]), nullptr, 40, 40);
    if (main == nullptr) {
        std::fprintf(stderr, "showcase: the layout could not be shown\n");
        return 1;
    }
    std::unique_ptr<CShowcaseWindow> dialog;
    if (argc > 4) dialog = Open(Utf8ToWide(argv[4]), main->GetHWND(), 720, 80);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    uintptr_t tick = GetUIBackend().AddTimer(100, [] {});
    CWindowWnd::RunLoopUntil([&] { return std::chrono::steady_clock::now() >= end || !main->IsWindow(); });
    GetUIBackend().RemoveTimer(tick);
    if (dialog != nullptr && dialog->IsWindow()) dialog->DestroyWindow();
    if (main->IsWindow()) main->DestroyWindow();
    return 0;
}
