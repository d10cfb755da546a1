// The slide table, the process-wide slide counter and the placing of the
// slide texts.
#include "ui/SlideShow.h"

#include <cwchar>

#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "ui/AnimLayout.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/RenderEngine.h"
#include "ui/toolkit/TextMarkup.h"

namespace {

struct TSlide {
    const wchar_t* title;
    const wchar_t* text;
};

// Picture N is Download_Pic<N>.png. The show wraps after the third slide, so
// the fourth is never shown.
const TSlide kSlides[] = {
    {L"Powerful Data Recovery",
     L"Powerful data recovery software to rescue all lost files from hard drives or removable devices."},
    {L"Easy To Use", L"Only 3 steps to retrieve your lost or deleted files. Select, scan and recover."},
    {L"Preview Files", L"Preview files before recovery to ensure you are selecting the desired files."},
    {L"Quick Scan", L"Quickly scan and detect any type of file on the selected drive for you to recover."},
};
constexpr int kShownSlides = 3;
constexpr int kTextRight = 608;
constexpr int kTextTop = 95;
constexpr int kTitleFont = 13;
constexpr int kTextFont = 14;
// Space above the text besides the title's own height.
constexpr int kTextOffset = 30;

int g_nSlideCounter = 0;

}  // namespace

int GetSlideCounter() { return g_nSlideCounter; }

void PlaceSlideTexts(CPaintManagerUI& manager, const std::wstring& titleKey, const std::wstring& textKey,
                     int right, int top)
{
    const CLanguageText& texts = Singleton<CLanguageText>::Instance();
    int offset = kTextOffset;
    if (CControlUI* title = manager.FindControl(L"Download_PageAnima_Title")) {
        const std::wstring text = texts.Translate(titleKey);
        const int width = title->GetWidth();
        // A title longer than the control's width wraps: it is as high as its
        // lines at that width.
        const SIZE size = CRenderEngine::MeasureText(
            PlainTextRuns(text, manager.GetFontInfo(kTitleFont), 0xFF000000), width);
        title->SetPos(RECT{right - width, top, right, top + size.cy});
        title->SetText(text);
        offset += title->GetHeight();
    }
    if (CControlUI* body = manager.FindControl(L"Download_PageAnima_Text")) {
        const std::wstring text = texts.Translate(textKey);
        const SIZE size = CRenderEngine::GetTextSize(&manager, text, kTextFont);
        const int width = body->GetWidth();
        // One line more than whole widths of text, and one for a part width;
        // a control without width cannot wrap.
        int lines = 1;
        if (width > 0) lines = size.cx / width + 1 + (size.cx % width != 0 ? 1 : 0);
        body->SetPos(RECT{right - width, top + offset, right, top + offset + size.cy * lines});
        body->SetText(text);
    }
}

void ShowNextSlide(CPaintManagerUI& manager)
{
    if (manager.FindControl(L"VerticalLayout_background") == nullptr) return;
    if (++g_nSlideCounter > kShownSlides) g_nSlideCounter = 1;
    const TSlide& slide = kSlides[g_nSlideCounter - 1];
    PlaceSlideTexts(manager, slide.title, slide.text, kTextRight, kTextTop);

    wchar_t picture[64];
    std::swprintf(picture, sizeof(picture) / sizeof(picture[0]), L"Download_Pic%d.png", g_nSlideCounter);
    const std::wstring image = std::wstring(L"file='") + picture + L"'";
    if (CControlUI* area = manager.FindControl(L"AnimLayout")) {
        area->SetBkImage(image);
        if (auto* anim = dynamic_cast<AnimLayout*>(area->GetInterface(L"AnimLayout"))) anim->StartEffect();
    }
}
