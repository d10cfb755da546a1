// Slide switching: the process-wide counter and the pictures it picks, the
// placing and wrapping of the slide texts, windows without the slide parts,
// a tick during a running transition and a show without the effect library.
#include <gtest/gtest.h>

#include <string>

#include "SlideTestSupport.h"
#include "UiTestSupport.h"
#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "ui/SlideShow.h"
#include "ui/toolkit/TextMarkup.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

struct TSlideTexts {
    const wchar_t* title;
    const wchar_t* text;
};

const TSlideTexts kExpected[] = {
    {L"Powerful Data Recovery",
     L"Powerful data recovery software to rescue all lost files from hard drives or removable devices."},
    {L"Easy To Use", L"Only 3 steps to retrieve your lost or deleted files. Select, scan and recover."},
    {L"Preview Files", L"Preview files before recovery to ensure you are selecting the desired files."},
};

class SlideShowTest : public testing::Test {
protected:
    void TearDown() override { Close(); }
    void Open(const std::wstring& layout, IUiEffectManagerImpl& effects)
    {
        m_wnd = OpenSlideWindow(layout, effects);
        ASSERT_NE(m_wnd, nullptr);
    }
    void Close()
    {
        if (m_wnd != nullptr) m_wnd->DestroyWindow();
        m_wnd.reset();
    }
    CControlUI* Find(const wchar_t* name) { return m_wnd->m_pm.FindControl(name); }
    SIZE Measure(const std::wstring& text, int font)
    {
        return CRenderEngine::GetTextSize(&m_wnd->m_pm, text, font);
    }
    // The counter after n more slides, from its value c.
    static int After(int c, int n) { return (c + n - 1) % 3 + 1; }

    CUiTest m_env;
    IUiEffectManagerImpl m_noLibrary{L"/nonexistent/libUiFeatureEffect.so"};
    std::unique_ptr<IUiEffectManagerImpl> m_pLibrary;
    std::unique_ptr<CSlideTestWindow> m_wnd;
};

// The slide layout without one of its parts.
std::wstring LayoutWithout(const std::wstring& name)
{
    std::wstring layout = kSlideLayout;
    const size_t at = layout.find(L"name=\"" + name + L"\"");
    if (at == std::wstring::npos) return layout;
    const size_t start = layout.rfind(L'<', at);
    const size_t end = layout.find(L"/>", at);
    return layout.erase(start, end + 2 - start);
}

}  // namespace

TEST_F(SlideShowTest, CounterRunsOneTwoThreeAndPicksThePictures)
{
    Open(kSlideLayout, m_noLibrary);
    CControlUI* slides = Find(L"AnimLayout");
    ASSERT_NE(slides, nullptr);
    const int start = GetSlideCounter();
    ASSERT_GE(start, 0);
    ASSERT_LE(start, 3);
    for (int n = 1; n <= 7; ++n) {
        ShowNextSlide(m_wnd->m_pm);
        const int expected = After(start, n);
        ASSERT_EQ(GetSlideCounter(), expected) << "after " << n;
        EXPECT_EQ(slides->GetBkImage(), L"file='Download_Pic" + std::to_wstring(expected) + L".png'");
        EXPECT_EQ(Find(L"Download_PageAnima_Title")->GetText(), kExpected[expected - 1].title);
        EXPECT_EQ(Find(L"Download_PageAnima_Text")->GetText(), kExpected[expected - 1].text);
    }
}

TEST_F(SlideShowTest, TextsArePlacedUnderEachOtherAtTheRightEdge)
{
    for (const char* code : {"en", "ja"}) {
        SCOPED_TRACE(code);
        SelectTestLanguage(code);
        Open(kSlideLayout, m_noLibrary);
        const CLanguageText& texts = Singleton<CLanguageText>::Instance();
        CControlUI* title = Find(L"Download_PageAnima_Title");
        CControlUI* text = Find(L"Download_PageAnima_Text");
        // Every slide once, whatever the counter was.
        for (int i = 0; i < 3; ++i) {
            ShowNextSlide(m_wnd->m_pm);
            SCOPED_TRACE(GetSlideCounter());
            const TSlideTexts& slide = kExpected[GetSlideCounter() - 1];
            EXPECT_EQ(title->GetText(), texts.Translate(slide.title));
            EXPECT_EQ(text->GetText(), texts.Translate(slide.text));
            if (std::string(code) == "ja") {
                EXPECT_NE(text->GetText(), slide.text);
            }

            // A title wider than its control wraps: it is as high as its lines.
            const SIZE titleSize = CRenderEngine::MeasureText(
                PlainTextRuns(title->GetText(), m_wnd->m_pm.GetFontInfo(13), 0), 250);
            const SIZE textSize = Measure(text->GetText(), 14);
            EXPECT_EQ(title->GetPos().right, 608);
            EXPECT_EQ(title->GetWidth(), 250);
            EXPECT_EQ(title->GetPos().top, 95);
            EXPECT_EQ(title->GetHeight(), titleSize.cy);
            EXPECT_EQ(text->GetPos().right, 608);
            EXPECT_EQ(text->GetWidth(), 250);
            EXPECT_EQ(text->GetPos().top, 95 + 30 + titleSize.cy);
            EXPECT_EQ(text->GetHeight() % textSize.cy, 0);
            // Room for every line the wrapped text takes.
            EXPECT_GE(text->GetHeight(),
                      CRenderEngine::MeasureText(
                          PlainTextRuns(text->GetText(), m_wnd->m_pm.GetFontInfo(14), 0), 250)
                          .cy);
            // The place survives a layout pass, and the text stays in the slide.
            m_wnd->m_pm.NeedUpdate();
            m_wnd->m_pm.UpdateLayout();
            EXPECT_EQ(text->GetPos().top, 95 + 30 + titleSize.cy);
            EXPECT_LE(text->GetPos().bottom, 300);
        }
        Close();
    }
}

TEST_F(SlideShowTest, TextLinesFromItsMeasuredWidth)
{
    Open(kSlideLayout, m_noLibrary);
    CControlUI* text = Find(L"Download_PageAnima_Text");
    // Message ids without a translation are shown as they are.
    std::wstring sample = L"Recover photos, documents and videos";
    // A width that halves and thirds exactly: letters of other widths added.
    const std::wstring pads = L"ilmao.";
    for (size_t i = 0; i < 200 && Measure(sample, 14).cx % 6 != 0; ++i) sample += pads[i % pads.size()];
    const SIZE size = Measure(sample, 14);
    ASSERT_EQ(size.cx % 6, 0);
    const SIZE titleSize = Measure(L"Title", 13);
    struct {
        const char* what;
        int width;
        int lines;
    } cases[] = {
        {"exactly twice the width", size.cx / 2, 3},
        {"one and a half widths", size.cx * 2 / 3, 3},
        {"exactly the width", size.cx, 2},
        {"shorter than the width", size.cx + 40, 2},
        {"three widths", size.cx / 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        text->SetPos(RECT{100, 0, 100 + c.width, 20});
        PlaceSlideTexts(m_wnd->m_pm, L"Title", sample, 500, 40);
        EXPECT_EQ(text->GetText(), sample);
        EXPECT_EQ(text->GetWidth(), c.width);
        EXPECT_EQ(text->GetPos().right, 500);
        EXPECT_EQ(text->GetPos().top, 40 + 30 + titleSize.cy);
        EXPECT_EQ(text->GetHeight(), size.cy * c.lines);
    }
}

TEST_F(SlideShowTest, MissingTextControlsAreSkipped)
{
    Open(LayoutWithout(L"Download_PageAnima_Title"), m_noLibrary);
    ASSERT_EQ(Find(L"Download_PageAnima_Title"), nullptr);
    PlaceSlideTexts(m_wnd->m_pm, L"Title", L"Text", 608, 95);
    CControlUI* text = Find(L"Download_PageAnima_Text");
    EXPECT_EQ(text->GetText(), L"Text");
    // Without a title the text sits just the fixed offset below the top.
    EXPECT_EQ(text->GetPos().top, 95 + 30);
    Close();

    Open(LayoutWithout(L"Download_PageAnima_Text"), m_noLibrary);
    ASSERT_EQ(Find(L"Download_PageAnima_Text"), nullptr);
    PlaceSlideTexts(m_wnd->m_pm, L"Title", L"Text", 608, 95);
    EXPECT_EQ(Find(L"Download_PageAnima_Title")->GetText(), L"Title");
    EXPECT_EQ(Find(L"Download_PageAnima_Title")->GetPos().top, 95);
}

TEST_F(SlideShowTest, WindowsWithoutTheBackgroundAreLeftAlone)
{
    Open(
        L"<Window size=\"650,520\"><VerticalLayout name=\"other\">"
        L"<AnimLayout name=\"AnimLayout\" float=\"true\" pos=\"0,0,650,300\"/>"
        L"<Text name=\"Download_PageAnima_Title\" float=\"true\" pos=\"358,95,608,125\"/>"
        L"</VerticalLayout></Window>",
        m_noLibrary);
    const int before = GetSlideCounter();
    ShowNextSlide(m_wnd->m_pm);
    EXPECT_EQ(GetSlideCounter(), before);
    EXPECT_EQ(Find(L"AnimLayout")->GetBkImage(), L"");
    EXPECT_EQ(Find(L"Download_PageAnima_Title")->GetText(), L"");
}

TEST_F(SlideShowTest, WithoutTheLibraryTheSlidesStillChange)
{
    Open(kSlideLayout, m_noLibrary);
    auto* slides = m_wnd->Find<AnimLayout>(L"AnimLayout");
    ASSERT_NE(slides, nullptr);
    const int start = GetSlideCounter();
    for (int n = 1; n <= 3; ++n) {
        ShowNextSlide(m_wnd->m_pm);
        EXPECT_FALSE(slides->IsEffectRunning());
        EXPECT_EQ(slides->GetBkImage(), L"file='Download_Pic" + std::to_wstring(After(start, n)) + L".png'");
        // The new picture shows at once.
        CRecordingRender render;
        slides->DoPaint(render, slides->GetPos());
        EXPECT_TRUE(render.m_bitmaps.empty());
    }
}

TEST_F(SlideShowTest, TickDuringATransitionChangesTheSlideButStartsNoEffect)
{
    if (EffectLibraryPath().empty()) GTEST_SKIP() << "this build has no effect library";
    // Held by the fixture, so that it outlives the window even when an
    // assertion ends the test early.
    m_pLibrary = std::make_unique<IUiEffectManagerImpl>(EffectLibraryPath());
    IUiEffectManagerImpl& library = *m_pLibrary;
    ASSERT_TRUE(library.IsLoaded()) << library.GetLoadError();
    Open(kSlideLayout, library);
    // The library keeps time by the steady clock: the loop runs in real time.
    CHeadlessBackend::Current()->SetVirtualClock(false);
    auto* slides = m_wnd->Find<AnimLayout>(L"AnimLayout");
    ASSERT_NE(slides, nullptr);
    const int start = GetSlideCounter();
    ShowNextSlide(m_wnd->m_pm);
    ASSERT_TRUE(slides->IsEffectRunning());
    const TBitmap32* bitmap = slides->GetEffectBitmap();
    ASSERT_NE(bitmap, nullptr);

    ShowNextSlide(m_wnd->m_pm);
    const int second = After(start, 2);
    EXPECT_EQ(GetSlideCounter(), second);
    EXPECT_EQ(slides->GetBkImage(), L"file='Download_Pic" + std::to_wstring(second) + L".png'");
    EXPECT_EQ(Find(L"Download_PageAnima_Title")->GetText(), kExpected[second - 1].title);
    // Still the first transition: the same surface, no new rendering.
    EXPECT_TRUE(slides->IsEffectRunning());
    EXPECT_EQ(slides->GetEffectBitmap(), bitmap);

    ASSERT_TRUE(ServeUntil([&] { return !slides->IsEffectRunning(); }));
    // Once it is over the next tick animates again.
    ShowNextSlide(m_wnd->m_pm);
    EXPECT_TRUE(slides->IsEffectRunning());
    ASSERT_TRUE(ServeUntil([&] { return !slides->IsEffectRunning(); }));
    Close();
}
