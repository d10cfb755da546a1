// The download-window test window, its builder callback and the effect
// library's place in the build.
#include "SlideTestSupport.h"

#include <cwctype>

#include "core/TextHelpers.h"
#include "support/TestFiles.h"

// Builds the headless window of the slide tests. OpenSlideWindow makes a CSlideTestWindow, whose
// WM_CREATE parses the layout text through CSlideTestCallback and attaches the root, then runs one
// layout pass before returning it. The callback makes AnimLayout on the effect manager the test
// passed in and leaves every other class to CDownload's callback. The layout declares fonts 13 and
// 14, which the slide tests measure text with.
const wchar_t* const kSlideLayout =
    L"<Window size=\"650,520\">"
    L"<Font id=\"13\" name=\"Noto Sans\" size=\"22\" bold=\"true\"/>"
    L"<Font id=\"14\" name=\"Noto Sans\" size=\"14\"/>"
    L"<VerticalLayout name=\"VerticalLayout_background\" bkcolor=\"#FF0B2D57\">"
    L"<AnimLayout name=\"AnimLayout\" float=\"true\" pos=\"0,0,650,300\">"
    L"<Text name=\"Download_PageAnima_Title\" float=\"true\" pos=\"358,95,608,125\" font=\"13\" "
    L"textcolor=\"#FFFFFFFF\" valign=\"top\"/>"
    L"<Text name=\"Download_PageAnima_Text\" float=\"true\" pos=\"358,125,608,185\" font=\"14\" "
    L"textcolor=\"#FFC7D7EE\" valign=\"top\" wordbreak=\"true\"/>"
    L"</AnimLayout>"
    L"<DownloadCtrl name=\"DownloadCtrl\" float=\"true\" pos=\"40,350,610,460\" bkcolor=\"#FFF5F7FB\"/>"
    L"</VerticalLayout>"
    L"</Window>";

CControlUI* CSlideTestCallback::CreateControl(const wchar_t* pstrClass)
{
    // A null class name becomes empty, and the name is lowercased, so any spelling case of
    // "AnimLayout" takes the first branch.
    std::wstring name = pstrClass != nullptr ? pstrClass : L"";
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name == L"animlayout") return new AnimLayout(m_manager);
    return m_download.CreateControl(pstrClass);
}

LRESULT CSlideTestWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CREATE) {
        m_pm.Init(GetHWND());
        CDialogBuilder builder;
        CControlUI* root = builder.Create(m_sLayout, nullptr, &m_callback, &m_pm);
        // Returning -1 from WM_CREATE makes Create fail, so OpenSlideWindow returns null for a
        // layout the builder rejects.
        if (root == nullptr) return -1;
        m_pm.AttachDialog(root);
        return 0;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

std::unique_ptr<CSlideTestWindow> OpenSlideWindow(const std::wstring& layout, IUiEffectManagerImpl& manager)
{
    auto wnd = std::make_unique<CSlideTestWindow>(layout, manager);
    // The 650x520 size matches the Window size given in kSlideLayout.
    if (wnd->Create(nullptr, L"slides", WS_POPUP | WS_VISIBLE, 0, 0, 0, 650, 520) == nullptr) return nullptr;
    // One layout pass places the float controls before a test reads their positions.
    wnd->m_pm.UpdateLayout();
    return wnd;
}

std::wstring EffectLibraryPath()
{
#ifdef TARNWICK_TEST_EFFECT_LIBRARY
    // The build's path gets the system's separators and is widened; without the macro the empty
    // result makes the transition test skip.
    return Utf8ToWide(WithSystemSeparators(std::string(TARNWICK_TEST_EFFECT_LIBRARY)));
#else
    return std::wstring();
#endif
}
