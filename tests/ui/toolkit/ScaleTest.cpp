// Drawing at two device pixels per layout unit: bitmap size, "@2x" pictures
// and their 1x fallback, source rectangles in layout units, sharp text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/PictureVariant.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

constexpr uint32_t kBlue = 0xFF0000FFu;    // scale_tone.png
constexpr uint32_t kOrange = 0xFFFF8000u;  // left half of scale_tone@2x.png
constexpr uint32_t kPurple = 0xFF8000FFu;  // right half of scale_tone@2x.png
constexpr uint32_t kGreen = 0xFF00C000u;   // scale_single.png, which has no 2x variant

class ScaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(L"scale.xml", nullptr, nullptr, &m_pm);
        ASSERT_NE(root, nullptr);
        m_pm.AttachDialog(root);
    }
    void TearDown() override { CHeadlessBackend::Current()->SetWindowScale(1); }

    TBitmap32 RenderAt(int iScale)
    {
        CHeadlessBackend::Current()->SetWindowScale(iScale);
        TBitmap32 bmp;
        EXPECT_TRUE(CRenderEngine::RenderWindow(&m_pm, bmp));
        return bmp;
    }

    CPaintManagerUI m_pm;
};

int Luminance(uint32_t px)
{
    return static_cast<int>((((px >> 16) & 0xFF) * 299 + ((px >> 8) & 0xFF) * 587 + (px & 0xFF) * 114) /
                            1000);
}

// Neighbouring pixel pairs (across and down) whose brightness differs by more
// than half the range: hard edges, as opposed to the soft ramps of a blurred
// enlargement.
int HardEdges(const TBitmap32& bmp)
{
    int n = 0;
    for (int y = 0; y < bmp.iHeight; ++y)
        for (int x = 0; x < bmp.iWidth; ++x) {
            int l = Luminance(bmp.At(x, y));
            if (x + 1 < bmp.iWidth && std::abs(l - Luminance(bmp.At(x + 1, y))) > 128) ++n;
            if (y + 1 < bmp.iHeight && std::abs(l - Luminance(bmp.At(x, y + 1))) > 128) ++n;
        }
    return n;
}

// The box around every pixel darker than mid-grey.
RECT InkBox(const TBitmap32& bmp)
{
    RECT rc{bmp.iWidth, bmp.iHeight, -1, -1};
    for (int y = 0; y < bmp.iHeight; ++y)
        for (int x = 0; x < bmp.iWidth; ++x)
            if (Luminance(bmp.At(x, y)) < 128) {
                rc.left = std::min(rc.left, x);
                rc.top = std::min(rc.top, y);
                rc.right = std::max(rc.right, x + 1);
                rc.bottom = std::max(rc.bottom, y + 1);
            }
    return rc;
}

}  // namespace

TEST_F(ScaleTest, WindowBitmapFollowsTheWindowScale)
{
    struct {
        int iScale;
        int iWidth, iHeight;
    } cases[] = {{1, 200, 120}, {2, 400, 240}, {0, 200, 120}};
    for (const auto& c : cases) {
        TBitmap32 bmp = RenderAt(c.iScale);
        EXPECT_EQ(CRenderEngine::GetWindowScale(), c.iScale < 1 ? 1 : c.iScale);
        EXPECT_EQ(bmp.iWidth, c.iWidth) << "scale " << c.iScale;
        EXPECT_EQ(bmp.iHeight, c.iHeight) << "scale " << c.iScale;
        EXPECT_EQ(bmp.iStride, c.iWidth * 4);
    }
}

TEST_F(ScaleTest, DoubledWindowDrawsTheDoubleResolutionPicture)
{
    // At 1x the plain picture fills the control.
    TBitmap32 one = RenderAt(1);
    EXPECT_EQ(one.At(0, 0), kBlue);
    EXPECT_EQ(one.At(99, 49), kBlue);
    EXPECT_EQ(one.At(100, 0), kGreen);

    // At 2x the variant covers the same layout area, 200x100 device pixels:
    // its left half (orange) on the control's left half, purple on the right
    // (the enlargement blends the two within a few pixels of x 100).
    TBitmap32 two = RenderAt(2);
    struct {
        int x, y;
        uint32_t px;
    } cases[] = {{0, 0, kOrange},    {90, 50, kOrange},  {60, 99, kOrange}, {110, 0, kPurple},
                 {199, 99, kPurple}, {150, 40, kPurple}, {200, 0, kGreen}};
    for (const auto& c : cases) EXPECT_EQ(two.At(c.x, c.y), c.px) << "at " << c.x << "," << c.y;
    for (uint32_t px : two.pixels) ASSERT_NE(px, kBlue) << "the 1x picture was drawn at scale 2";
}

TEST_F(ScaleTest, PictureWithoutVariantIsEnlargedOverTheSameArea)
{
    TBitmap32 two = RenderAt(2);
    // scale_single.png (10x10, no @2x file) stretched over 100x50 layout units.
    struct {
        int x, y;
    } inside[] = {{200, 0}, {399, 0}, {200, 99}, {399, 99}, {300, 50}};
    for (const auto& c : inside) EXPECT_EQ(two.At(c.x, c.y), kGreen) << "at " << c.x << "," << c.y;
    EXPECT_NE(two.At(300, 100), kGreen);  // the control ends at layout y 50
}

TEST_F(ScaleTest, SourceRectangleStaysInLayoutUnits)
{
    // source='0,0,5,10' is the left half of the 10x10 picture; at scale 2 it
    // selects the left half of the 20x20 variant, all orange (the last few
    // pixels blend with the purple just outside the source rectangle).
    TBitmap32 one = RenderAt(1);
    TBitmap32 two = RenderAt(2);
    EXPECT_NE(two.At(80, 110), kOrange);  // the control ends at layout x 40
    for (int x = 0; x < 36; ++x) {
        EXPECT_EQ(one.At(x, 55), kBlue) << x;
        EXPECT_EQ(two.At(2 * x, 110), kOrange) << x;
        EXPECT_EQ(two.At(2 * x + 1, 119), kOrange) << x;
    }
}

TEST_F(ScaleTest, TextIsDrawnAtDeviceResolution)
{
    CControlUI* text = m_pm.FindControl(L"text");
    ASSERT_NE(text, nullptr);
    m_pm.UpdateLayout();
    TBitmap32 one, sharp, enlarged;
    ASSERT_TRUE(CRenderEngine::RenderControl(text, one));
    ASSERT_TRUE(CRenderEngine::RenderControl(text, sharp, 2));
    ASSERT_EQ(sharp.iWidth, 2 * one.iWidth);
    ASSERT_EQ(sharp.iHeight, 2 * one.iHeight);
    // The 1x rendering shown on a doubled surface, as a window without
    // device-resolution drawing would show it.
    RECT rc = text->GetPos();
    ASSERT_TRUE(GetUIBackend().GetRenderDevice().RenderToBitmap(
        rc, [&](IUIRender& render) { render.DrawBitmap(rc, one); }, enlarged, 2));
    ASSERT_EQ(enlarged.iWidth, sharp.iWidth);

    // Same place: the ink of the 2x text covers twice the 1x ink box.
    RECT ink1 = InkBox(one), ink2 = InkBox(sharp);
    ASSERT_GT(ink1.right, ink1.left);
    EXPECT_NEAR(ink2.left, 2 * ink1.left, 3);
    EXPECT_NEAR(ink2.right, 2 * ink1.right, 3);
    EXPECT_NEAR(ink2.top, 2 * ink1.top, 3);
    EXPECT_NEAR(ink2.bottom, 2 * ink1.bottom, 3);

    // Sharper: glyph outlines rasterised at 2x have many more hard edges than
    // the enlarged 1x text, whose edges are soft two-pixel ramps.
    int hard2 = HardEdges(sharp), hardEnlarged = HardEdges(enlarged);
    EXPECT_GT(hard2, 100);
    EXPECT_GT(hard2, hardEnlarged * 3 / 2) << hard2 << " vs " << hardEnlarged;
}

TEST(ScaleNames, HighResolutionVariantName)
{
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"Main.png", L"Main@2x.png"},   {L"/skin/btn_close_hot.png", L"/skin/btn_close_hot@2x.png"},
        {L"/a.b/icon", L"/a.b/icon@2x"}, {L"archive.tar.png", L"archive.tar@2x.png"},
        {L"noext", L"noext@2x"},
    };
    for (const auto& c : cases) EXPECT_EQ(HighResolutionName(c.in), c.out) << Narrow(c.in);
}
