// A GTK window on a doubled display (GDK_SCALE=2) under Xvfb: it covers twice
// its layout size on the screen, shows the "@2x" pictures and draws its text
// at screen resolution. Its own executable: GTK takes the scale when it opens
// the display, once per process.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ToolkitTestSupport.h"
#include "XvfbSupport.h"
#include "core/TextHelpers.h"
#include "support/ScopedEnv.h"
#include "ui/toolkit/UIlib.h"
#include "ui/toolkit/gtk/GtkBackend.h"

namespace {

constexpr uint32_t kBlue = 0x0000FFu;    // scale_tone.png
constexpr uint32_t kOrange = 0xFF8000u;  // left half of scale_tone@2x.png
constexpr uint32_t kPurple = 0x8000FFu;  // right half of scale_tone@2x.png
constexpr uint32_t kGreen = 0x00C000u;   // scale_single.png, no 2x variant

int Luminance(uint32_t px)
{
    return static_cast<int>((((px >> 16) & 0xFF) * 299 + ((px >> 8) & 0xFF) * 587 + (px & 0xFF) * 114) /
                            1000);
}

class XvfbScaleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_import = FindProgram("import");
        s_xvfb = new CXvfbServer();
        if (!s_xvfb->Start(1024, 768, s_skip, s_error)) return;
        // Both stay set for the whole run: GTK reads them when it opens the display.
        s_displayEnv = new CScopedEnv("DISPLAY", s_xvfb->Name().c_str());
        s_scaleEnv = new CScopedEnv("GDK_SCALE", "2");
        UseGtkBackend();
        CPaintManagerUI::SetResourcePath(Utf8ToWide(TOOLKIT_TEST_DATA));
    }

    static void TearDownTestSuite()
    {
        delete s_xvfb;  // stops the server; the display connection is not used again
        s_xvfb = nullptr;
        delete s_scaleEnv;
        s_scaleEnv = nullptr;
        delete s_displayEnv;
        s_displayEnv = nullptr;
    }

    void SetUp() override
    {
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
        ASSERT_TRUE(s_error.empty()) << s_error;
        ASSERT_FALSE(GetUIBackend().IsHeadless()) << "the GTK shell did not open display " << s_xvfb->Name();
        ASSERT_FALSE(s_import.empty()) << "ImageMagick import is needed for screenshots";
        ASSERT_NE(m_wnd.Create(nullptr, L"scale test", WS_POPUP | WS_VISIBLE, 0, kLeft, kTop, 200, 120),
                  nullptr);
        ASSERT_TRUE(PumpUntil([this] { return m_wnd.IsWindowVisible(); }, 3000));
        Pump(300);
    }

    void TearDown() override
    {
        if (m_wnd.IsWindow()) m_wnd.DestroyWindow();
        Pump(50);
    }

    // A screenshot once the window has painted (its first picture shows).
    bool ShootPainted(TShot& shot)
    {
        bool taken = false;
        WaitUntil(
            [&] {
                taken = TakeScreenshot(s_import, s_xvfb->Name(), TARNWICK_TEST_TMP, shot);
                if (taken && shot.At(2 * kLeft + 20, 2 * kTop + 20) == kOrange) return true;
                Pump(200);
                return false;
            },
            10000, 0);
        return taken;
    }

    // Layout positions are in layout units; the screen has two pixels per unit.
    static constexpr int kLeft = 60;
    static constexpr int kTop = 50;
    static std::string s_skip;
    static std::string s_error;
    static std::string s_import;
    static CXvfbServer* s_xvfb;
    static CScopedEnv* s_displayEnv;
    static CScopedEnv* s_scaleEnv;
    CTestWindow m_wnd{L"scale.xml"};
};

std::string XvfbScaleTest::s_skip;
std::string XvfbScaleTest::s_error;
std::string XvfbScaleTest::s_import;
CXvfbServer* XvfbScaleTest::s_xvfb = nullptr;
CScopedEnv* XvfbScaleTest::s_displayEnv = nullptr;
CScopedEnv* XvfbScaleTest::s_scaleEnv = nullptr;

}  // namespace

TEST_F(XvfbScaleTest, WindowCoversTwiceItsLayoutSizeWithDoubleResolutionPictures)
{
    EXPECT_EQ(GetUIBackend().GetWindowScale(), 2);
    // The window keeps its layout geometry.
    RECT rc = m_wnd.GetWindowRect();
    EXPECT_EQ(RectWidth(rc), 200);
    EXPECT_EQ(RectHeight(rc), 120);

    TShot shot;
    ASSERT_TRUE(ShootPainted(shot));
    const int x0 = 2 * kLeft, y0 = 2 * kTop;  // the window's top-left screen pixel
    struct {
        int x, y;  // screen pixels from the window's corner
        uint32_t px;
    } cases
        [] =
            {
                {0, 0, kOrange},       {90, 50, kOrange}, {110, 0, kPurple}, {199, 99, kPurple},
                {200, 0, kGreen},      {399, 99, kGreen}, {0, 110, kOrange}, {70, 118, kOrange},
                {300, 239, 0xFFFFFFu},  // white label background, bottom row of the window
            };
    for (const auto& c : cases) EXPECT_EQ(shot.At(x0 + c.x, y0 + c.y), c.px) << "at " << c.x << "," << c.y;
    // Nothing of the window beyond 400x240, and nowhere the 1x picture.
    EXPECT_NE(shot.At(x0 + 420, y0 + 20), kGreen);
    EXPECT_NE(shot.At(x0 + 300, y0 + 250), 0xFFFFFFu);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) ASSERT_NE(shot.At(x0 + x, y0 + y), kBlue) << x << "," << y;
}

TEST_F(XvfbScaleTest, TextIsDrawnAtScreenResolution)
{
    TShot shot;
    ASSERT_TRUE(ShootPainted(shot));
    // The label (layout 0,60 - 200,120) in screen pixels: its glyph outlines
    // have hard edges, which an enlarged 1x drawing (soft two-pixel ramps)
    // would not have.
    const int x0 = 2 * kLeft, y0 = 2 * kTop + 120;
    int hard = 0, ink = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 400; ++x) {
            int l = Luminance(shot.At(x0 + x, y0 + y));
            ink += l < 128;
            if (x + 1 < 400 && std::abs(l - Luminance(shot.At(x0 + x + 1, y0 + y))) > 128) ++hard;
            if (y + 1 < 120 && std::abs(l - Luminance(shot.At(x0 + x, y0 + y + 1))) > 128) ++hard;
        }
    EXPECT_GT(ink, 500) << "no text on the screen";
    EXPECT_GT(hard, 100);
}
