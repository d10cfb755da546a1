// The slide area: class and interfaces, the transition numbers, the paths
// without the effect library, and transitions run by the real library on the
// headless loop (frames painted as a blended bitmap, the end by itself).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>

#include "SlideTestSupport.h"
#include "UiTestSupport.h"
#include "core/TextHelpers.h"
#include "support/TestFiles.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

// Compares all four edges. Used to check that a frame's bitmap covers exactly the control's
// position.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Records each frame the library reports and what a paint pass draws then.
class CFrameRecorder : public AnimLayout {
public:
    using AnimLayout::AnimLayout;
    // Counts the starts and keeps the latest frame count and effect number, then hands on to the
    // base so that it still sets up the transition.
    void OnEffectBegin(uint32_t effect, uint32_t frames) override
    {
        ++m_nBegins;
        m_nFrames = frames;
        m_nEffect = effect;
        AnimLayout::OnEffectBegin(effect, frames);
    }
    // The base runs first, so the paint below sees the frame just drawn. Each paint goes into a
    // fresh CRecordingRender and is moved into the list, one per frame.
    void OnEffectDraw() override
    {
        AnimLayout::OnEffectDraw();
        CRecordingRender render;
        DoPaint(render, GetPos());
        m_vecPaints.push_back(std::move(render));
    }
    // Records every flag, zero included, before the base acts on it.
    void OnEffectEnd(int32_t flag, uint32_t effect) override
    {
        m_vecEnds.push_back(flag);
        AnimLayout::OnEffectEnd(flag, effect);
    }
    // TransitionPaintsBlendedFramesAndEndsByItself expects exactly 1 start;
    // NothingToRenderStartsNothing expects 0.
    int m_nBegins = 0;
    // Frame count from the latest start; MidTransitionRenderDiffersFromTheFinalOne waits for half
    // of it in paints.
    uint32_t m_nFrames = 0;
    uint32_t m_nEffect = 0;
    std::vector<CRecordingRender> m_vecPaints;
    // The flags the library passed to OnEffectEnd, in order.
    std::vector<int32_t> m_vecEnds;
};

// Makes the builder create the recorder wherever the layout names AnimLayout, and returns null for
// every other class.
class CRecorderCallback : public IDialogBuilderCallback {
public:
    explicit CRecorderCallback(IUiEffectManagerImpl& manager) : m_manager(manager) {}
    CControlUI* CreateControl(const wchar_t* pstrClass) override
    {
        return std::wstring(pstrClass) == L"AnimLayout" ? new CFrameRecorder(m_manager) : nullptr;
    }

private:
    // Referenced, not owned: the manager must outlive this callback. In AnimLayoutTest, m_wnd is
    // declared after m_pLibrary, so it is destroyed first.
    IUiEffectManagerImpl& m_manager;
};

// The slide area alone in a window, built with the recording control.
class CRecorderWindow : public CWindowWnd {
public:
    explicit CRecorderWindow(IUiEffectManagerImpl& manager) : m_callback(manager) {}
    CPaintManagerUI m_pm;
    // Null until WM_CREATE has built the layout, or if the control found there is not a recorder.
    CFrameRecorder* Slides() { return dynamic_cast<CFrameRecorder*>(m_pm.FindControl(L"AnimLayout")); }

protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        // The paint manager is bound to the new handle before building, because the builder takes
        // it. The layout puts one floating 650 by 300 slide area at the top of a 650 by 520
        // window.
        if (uMsg == WM_CREATE) {
            m_pm.Init(GetHWND());
            CDialogBuilder builder;
            CControlUI* root = builder.Create(
                L"<Window size=\"650,520\"><VerticalLayout bkcolor=\"#FF0B2D57\">"
                L"<AnimLayout name=\"AnimLayout\" float=\"true\" pos=\"0,0,650,300\" bkcolor=\"#FF204060\" "
                L"bkimage=\"file='Download_Pic1.png'\">"
                L"<Text name=\"t\" float=\"true\" pos=\"358,95,608,125\" text=\"Slide\" "
                L"textcolor=\"#FFFFFFFF\"/>"
                L"</AnimLayout></VerticalLayout></Window>",
                nullptr, &m_callback, &m_pm);
            // -1 from WM_CREATE refuses the window when the layout could not be built.
            if (root == nullptr) return -1;
            m_pm.AttachDialog(root);
            return 0;
        }
        LRESULT lRes = 0;
        // The paint manager sees each message first; only those it does not handle reach the
        // default handling.
        if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

private:
    CRecorderCallback m_callback;
};

class AnimLayoutTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The window is destroyed before its object is freed. The backend is shared, so the scale
        // set by EffectBitmapFollowsTheWindowScale is reset to 1.
        if (m_wnd != nullptr) m_wnd->DestroyWindow();
        m_wnd.reset();
        CHeadlessBackend::Current()->SetWindowScale(1);
    }
    // A window whose slide area runs on the real library; skips without it.
    void OpenWithLibrary()
    {
        // GTEST_SKIP only returns from this helper, so each caller checks IsSkipped.
        if (EffectLibraryPath().empty()) GTEST_SKIP() << "this build has no effect library";
        m_pLibrary = std::make_unique<IUiEffectManagerImpl>(EffectLibraryPath());
        ASSERT_TRUE(m_pLibrary->IsLoaded()) << m_pLibrary->GetLoadError();
        m_wnd = std::make_unique<CRecorderWindow>(*m_pLibrary);
        ASSERT_NE(m_wnd->Create(nullptr, L"slides", WS_POPUP | WS_VISIBLE, 0, 0, 0, 650, 520), nullptr);
        m_wnd->m_pm.UpdateLayout();
        m_pSlides = m_wnd->Slides();
        ASSERT_NE(m_pSlides, nullptr);
        ASSERT_TRUE(m_pSlides->HasAnimation());
        // The library keeps time by the steady clock: the loop runs in real time.
        CHeadlessBackend::Current()->SetVirtualClock(false);
    }
    // Serves the loop until the effect stops; false if ServeUntil gives up first.
    bool ServeUntilEnded()
    {
        return ServeUntil([this] { return !m_pSlides->IsEffectRunning(); });
    }

    CUiTest m_env;
    std::unique_ptr<IUiEffectManagerImpl> m_pLibrary;
    std::unique_ptr<CRecorderWindow> m_wnd;
    // Points into m_wnd's control tree and is invalid once m_wnd is reset, which only the destroy
    // tests do, as their last steps.
    CFrameRecorder* m_pSlides = nullptr;
};

}  // namespace

TEST_F(AnimLayoutTest, ClassInterfacesAndAttributes)
{
    // An empty path gives a manager with nothing loaded, which is enough to build the control.
    IUiEffectManagerImpl none(L"");
    AnimLayout slides(none);
    // The class name ends in UI, but GetInterface answers only to the exact names AnimLayout,
    // VerticalLayout, Container and Control. Case matters, and the class name itself gets null.
    EXPECT_EQ(slides.GetClass(), L"AnimLayoutUI");
    for (const wchar_t* name : {L"AnimLayout", L"VerticalLayout", L"Container", L"Control"})
        EXPECT_EQ(slides.GetInterface(name), &slides) << WideToUtf8(name);
    for (const wchar_t* name : {L"animlayout", L"AnimLayoutUI", L"HorizontalLayout", L"Button"})
        EXPECT_EQ(slides.GetInterface(name), nullptr) << WideToUtf8(name);
    EXPECT_TRUE(slides.SetAttribute(L"bkimage", L"file='Download_Pic2.png'"));
    EXPECT_EQ(slides.GetBkImage(), L"file='Download_Pic2.png'");
    EXPECT_TRUE(slides.SetAttribute(L"inset", L"1,2,3,4"));
    // effect is refused as an attribute, so the markup cannot set the transition number.
    EXPECT_FALSE(slides.SetAttribute(L"effect", L"3"));
    EXPECT_FALSE(slides.IsEffectRunning());
}

TEST_F(AnimLayoutTest, EffectNumbersCoverTwoToSeventyNineExceptThree)
{
    std::set<int> seen;
    // 20000 draws check each number's bounds. The set's final size then checks that every allowed
    // number appeared.
    for (int i = 0; i < 20000; ++i) {
        const int n = AnimLayout::DrawEffectNumber();
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 79);
        ASSERT_NE(n, 25);
        ASSERT_NE(n, 77);
        ASSERT_NE(n, 78);
        seen.insert(n);
    }
    // 2..79 is 78 numbers; three are never drawn.
    EXPECT_EQ(seen.size(), 75u);
}

TEST_F(AnimLayoutTest, WithoutTheLibraryNothingAnimates)
{
    const std::wstring fileName = IUiEffectManagerImpl::LibraryFileName();
    const std::wstring missingFolder = Widen(WithSystemSeparators(m_env.m_dir.File("nonexistent/")));
    // Three failing paths: empty, the right file name in a folder that does not exist, and the
    // bare file name.
    for (const std::wstring& path : {std::wstring(), missingFolder + fileName, fileName}) {
        SCOPED_TRACE(WideToUtf8(path));
        IUiEffectManagerImpl missing(path);
        EXPECT_FALSE(missing.IsLoaded());
        EXPECT_FALSE(missing.GetLoadError().empty());
        EXPECT_EQ(missing.GetAnimation(), nullptr);
        EXPECT_TRUE(missing.GetSupportedTypes().empty());
        UiEffectAnimation* none = nullptr;
        // Releasing a null animation through a manager with nothing loaded reports false.
        EXPECT_FALSE(missing.ReleaseAnimation(&none));

        auto wnd = OpenSlideWindow(kSlideLayout, missing);
        ASSERT_NE(wnd, nullptr);
        AnimLayout* slides = wnd->Find<AnimLayout>(L"AnimLayout");
        ASSERT_NE(slides, nullptr);
        EXPECT_FALSE(slides->HasAnimation());
        // Even with a new background to move to, StartEffect refuses without the library.
        slides->SetBkImage(L"file='Download_Pic2.png'");
        EXPECT_FALSE(slides->StartEffect());
        EXPECT_FALSE(slides->IsEffectRunning());
        EXPECT_EQ(slides->GetEffectBitmap(), nullptr);
        // It paints as a container: its background, no bitmap.
        CRecordingRender render;
        slides->DoPaint(render, slides->GetPos());
        EXPECT_TRUE(render.m_bitmaps.empty());
        EXPECT_GT(render.m_nOtherDraws, 0);
        wnd->DestroyWindow();
    }
}

TEST_F(AnimLayoutTest, ALibraryWithoutTheExportsStaysUnloaded)
{
    // It loads (the manager gets past the load) but is not the effect library.
    IUiEffectManagerImpl other(Widen(WithSystemSeparators(std::string(TARNWICK_TEST_PLAIN_LIBRARY))));
    EXPECT_FALSE(other.IsLoaded());
    // The exact error text set when the library loads but lacks the export.
    EXPECT_EQ(other.GetLoadError(), "the library lacks an export");
    EXPECT_EQ(other.GetAnimation(), nullptr);
    EXPECT_TRUE(other.GetSupportedTypes().empty());
}

TEST_F(AnimLayoutTest, TheRealLibraryLoads)
{
    if (EffectLibraryPath().empty()) GTEST_SKIP() << "this build has no effect library";
    // The name the installer looks for beside itself is the one the build gives the file.
    EXPECT_EQ(FileNameFromPath(EffectLibraryPath()), IUiEffectManagerImpl::LibraryFileName());
    IUiEffectManagerImpl library(EffectLibraryPath());
    ASSERT_TRUE(library.IsLoaded()) << library.GetLoadError();
    EXPECT_TRUE(library.GetLoadError().empty());
    EXPECT_FALSE(library.GetSupportedTypes().empty());
    UiEffectAnimation* animation = library.GetAnimation();
    ASSERT_NE(animation, nullptr);
    // Takes the pointer's address so it can clear it: the caller's pointer must be null
    // afterwards.
    EXPECT_TRUE(library.ReleaseAnimation(&animation));
    EXPECT_EQ(animation, nullptr);
}

TEST_F(AnimLayoutTest, TransitionPaintsBlendedFramesAndEndsByItself)
{
    OpenWithLibrary();
    if (IsSkipped()) return;
    CRecordingRender plain;
    // Before any start, a paint draws no bitmap.
    m_pSlides->DoPaint(plain, m_pSlides->GetPos());
    ASSERT_TRUE(plain.m_bitmaps.empty());

    ASSERT_TRUE(m_pSlides->StartEffect());
    // The transition runs from here on (rendering the control came before).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_pSlides->IsEffectRunning());
    const TBitmap32* bitmap = m_pSlides->GetEffectBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->iWidth, 650);
    EXPECT_EQ(bitmap->iHeight, 300);
    // Four bytes a pixel with no row padding: 650 wide gives a stride of 2600.
    EXPECT_EQ(bitmap->iStride, 650 * 4);
    // A second start while it runs is refused and changes nothing.
    EXPECT_FALSE(m_pSlides->StartEffect());
    EXPECT_EQ(m_pSlides->GetEffectBitmap(), bitmap);

    ASSERT_TRUE(ServeUntilEnded());
    // Real time on the steady clock: the whole transition must finish within one second of the
    // start.
    EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(m_pSlides->m_nBegins, 1);
    EXPECT_GE(m_pSlides->m_nEffect, 2u);
    EXPECT_LE(m_pSlides->m_nEffect, 79u);
    ASSERT_EQ(m_pSlides->m_vecEnds.size(), 1u);
    // A nonzero flag is what ends the effect; EndFlagZeroChangesNothingNonZeroEnds covers flag 0.
    EXPECT_NE(m_pSlides->m_vecEnds[0], 0);
    EXPECT_FALSE(m_pSlides->IsFrameTimerArmed());

    // Every frame reached the paint as the effect's bitmap over the whole
    // control, at full constant alpha; the frames change as it runs.
    const auto& paints = m_pSlides->m_vecPaints;
    ASSERT_GE(paints.size(), 2u);
    std::set<std::vector<uint32_t>> distinct;
    for (const CRecordingRender& paint : paints) {
        // Each frame's paint is the effect bitmap and nothing else: no background and no child
        // text.
        ASSERT_EQ(paint.m_bitmaps.size(), 1u);
        const auto& draw = paint.m_bitmaps[0];
        EXPECT_TRUE(SameRect(draw.rcDest, m_pSlides->GetPos()));
        EXPECT_EQ(draw.iAlpha, 255);
        EXPECT_EQ(draw.pBitmap, bitmap);
        EXPECT_EQ(paint.m_nOtherDraws, 0);
        // Frames are told apart by their pixels, so at least two distinct sets show that the
        // picture changed.
        distinct.insert(draw.pixels);
    }
    EXPECT_GE(distinct.size(), 2u);

    // Over: the surface is freed and the control paints as a container again.
    EXPECT_EQ(m_pSlides->GetEffectBitmap(), nullptr);
    CRecordingRender after;
    m_pSlides->DoPaint(after, m_pSlides->GetPos());
    EXPECT_TRUE(after.m_bitmaps.empty());
    EXPECT_GT(after.m_nOtherDraws, 0);
}

TEST_F(AnimLayoutTest, MidTransitionRenderDiffersFromTheFinalOne)
{
    OpenWithLibrary();
    if (IsSkipped()) return;
    // A second background is set before the start, since the final render must differ from a mid
    // one.
    m_pSlides->SetBkImage(L"file='Download_Pic2.png'");
    ASSERT_TRUE(m_pSlides->StartEffect());
    const uint32_t frames = m_pSlides->m_nFrames;
    ASSERT_GE(frames, 2u);
    // Waits until half the reported frames, rounded down, have been painted. For example, 30
    // frames means waiting for 15 paints, so the capture lands mid-way.
    ASSERT_TRUE(ServeUntil([&] { return m_pSlides->m_vecPaints.size() >= frames / 2; }));
    ASSERT_TRUE(m_pSlides->IsEffectRunning());
    TBitmap32 mid;
    ASSERT_TRUE(CRenderEngine::RenderControl(m_pSlides, mid));
    ASSERT_TRUE(ServeUntilEnded());
    TBitmap32 last;
    ASSERT_TRUE(CRenderEngine::RenderControl(m_pSlides, last));
    ASSERT_EQ(mid.pixels.size(), last.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < mid.pixels.size(); ++i) differing += mid.pixels[i] != last.pixels[i];
    // More than one pixel in twenty must differ: for the 650 by 300 control at scale 1, that is
    // over 9750 of 195000.
    EXPECT_GT(differing, mid.pixels.size() / 20);
}

TEST_F(AnimLayoutTest, EffectBitmapFollowsTheWindowScale)
{
    OpenWithLibrary();
    if (IsSkipped()) return;
    // Scale 2 doubles the 650 by 300 control into a 1300 by 600 bitmap.
    CHeadlessBackend::Current()->SetWindowScale(2);
    ASSERT_TRUE(m_pSlides->StartEffect());
    ASSERT_NE(m_pSlides->GetEffectBitmap(), nullptr);
    EXPECT_EQ(m_pSlides->GetEffectBitmap()->iWidth, 1300);
    EXPECT_EQ(m_pSlides->GetEffectBitmap()->iHeight, 600);
    ASSERT_TRUE(ServeUntilEnded());
}

TEST_F(AnimLayoutTest, EndFlagZeroChangesNothingNonZeroEnds)
{
    OpenWithLibrary();
    if (IsSkipped()) return;
    ASSERT_TRUE(m_pSlides->StartEffect());
    const TBitmap32* bitmap = m_pSlides->GetEffectBitmap();
    // Calls the base directly, bypassing the recorder. Flag 0 must leave the effect running, keep
    // its bitmap, and still paint it. The 5 is just an effect number passed along.
    m_pSlides->AnimLayout::OnEffectEnd(0, 5);
    EXPECT_TRUE(m_pSlides->IsEffectRunning());
    EXPECT_EQ(m_pSlides->GetEffectBitmap(), bitmap);
    CRecordingRender running;
    m_pSlides->DoPaint(running, m_pSlides->GetPos());
    EXPECT_EQ(running.m_bitmaps.size(), 1u);

    // Flag 1 ends it: the bitmap is freed and painting falls back to the container.
    m_pSlides->AnimLayout::OnEffectEnd(1, 5);
    EXPECT_FALSE(m_pSlides->IsEffectRunning());
    EXPECT_EQ(m_pSlides->GetEffectBitmap(), nullptr);
    CRecordingRender ended;
    m_pSlides->DoPaint(ended, m_pSlides->GetPos());
    EXPECT_TRUE(ended.m_bitmaps.empty());
    // The library still holds the job: the window goes before the loop runs
    // again, and the control clears it on the way out.
    m_wnd->DestroyWindow();
    m_wnd.reset();
}

TEST_F(AnimLayoutTest, DestroyedWhileRunningStopsTheClock)
{
    OpenWithLibrary();
    if (IsSkipped()) return;
    ASSERT_TRUE(m_pSlides->StartEffect());
    // Waits for one painted frame, so the window is destroyed mid-transition.
    ASSERT_TRUE(ServeUntil([&] { return !m_pSlides->m_vecPaints.empty(); }));
    ASSERT_TRUE(m_pSlides->IsEffectRunning());
    m_wnd->DestroyWindow();
    m_wnd.reset();
    // Nothing of the control is called any more (ASan would see it).
    int rounds = 0;
    // Serves the loop with the control gone; the lambda ends it on round 51, and the result is not
    // checked.
    ServeUntil([&] { return ++rounds > 50; });
}

TEST_F(AnimLayoutTest, NothingToRenderStartsNothing)
{
    OpenWithLibrary();
    if (IsSkipped()) return;
    // Hidden at full size, zero width, zero height: each must refuse to start, leaving no bitmap
    // and no begin.
    struct {
        const char* what;
        RECT rc;
        bool visible;
    } cases[] = {
        {"hidden", RECT{0, 0, 650, 300}, false},
        {"no width", RECT{0, 0, 0, 300}, true},
        {"no height", RECT{0, 0, 650, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_pSlides->SetPos(c.rc);
        m_pSlides->SetVisible(c.visible);
        EXPECT_FALSE(m_pSlides->StartEffect());
        EXPECT_FALSE(m_pSlides->IsEffectRunning());
        EXPECT_EQ(m_pSlides->GetEffectBitmap(), nullptr);
        EXPECT_EQ(m_pSlides->m_nBegins, 0);
    }
    // Shown again at its size it animates.
    m_pSlides->SetVisible(true);
    m_pSlides->SetPos(RECT{0, 0, 650, 300});
    EXPECT_TRUE(m_pSlides->StartEffect());
    ASSERT_TRUE(ServeUntilEnded());
}
