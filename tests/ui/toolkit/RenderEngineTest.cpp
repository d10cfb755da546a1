// Off-screen rendering and text measuring: colours, images with alpha, text
// pixels, state images, missing images and font sizes.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"

namespace {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(L"all.xml", nullptr, nullptr, &m_pm);
        ASSERT_NE(root, nullptr);
        m_pm.AttachDialog(root);
    }
    CPaintManagerUI m_pm;
};

}  // namespace

TEST_F(RenderTest, ControlsPaintTheirColoursImagesAndTexts)
{
    TBitmap32 bmp;
    ASSERT_TRUE(CRenderEngine::RenderWindow(&m_pm, bmp));
    ASSERT_EQ(bmp.iWidth, 300);
    ASSERT_EQ(bmp.iHeight, 200);
    EXPECT_EQ(bmp.iStride, 300 * 4);
    EXPECT_EQ(bmp.At(20, 50), 0xFFFF0000u);    // red box
    EXPECT_EQ(bmp.At(250, 190), 0xFF2878C8u);  // background image, rgb(40,120,200)
    EXPECT_EQ(bmp.At(5, 2), 0xFF202020u);      // title bar colour (above the text)
    EXPECT_EQ(bmp.At(255, 15), 0xFF0A0A0Au);   // minbtn normal image
    EXPECT_EQ(bmp.At(208, 78), 0xFF00A000u);   // check box, selected image
    EXPECT_EQ(bmp.At(15, 175), 0xFF00FF00u);   // progress: the first quarter is filled
    EXPECT_EQ(bmp.At(150, 175), 0xFF000000u);

    // Text: some pixels inside the label differ from the plain title bar colour.
    int textPixels = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) textPixels += bmp.At(x, y) != 0xFF202020u;
    EXPECT_GT(textPixels, 20);
    // The green "Big" in markup paints green pixels inside text1.
    int green = 0;
    for (int y = 35; y < 58; ++y)
        for (int x = 40; x < 100; ++x) {
            uint32_t p = bmp.At(x, y);
            green += ((p >> 8) & 0xFF) > 180 && ((p >> 16) & 0xFF) < 120 && (p & 0xFF) < 120;
        }
    EXPECT_GT(green, 10);
}

TEST_F(RenderTest, SingleControlBitmapsAndStateChanges)
{
    TBitmap32 bmp;
    CControlUI* red = m_pm.FindControl(L"redbox");
    ASSERT_TRUE(CRenderEngine::RenderControl(red, bmp));
    EXPECT_EQ(bmp.iWidth, 20);
    EXPECT_EQ(bmp.iHeight, 20);
    for (uint32_t px : bmp.pixels) ASSERT_EQ(px, 0xFFFF0000u);

    auto* chk = static_cast<CCheckBoxUI*>(m_pm.FindControl(L"chk"));
    chk->SetCheck(false);
    ASSERT_TRUE(CRenderEngine::RenderControl(chk, bmp));
    EXPECT_EQ(bmp.At(8, 8), 0xFFA00000u);  // normal (unchecked) image

    auto* btn = static_cast<CButtonUI*>(m_pm.FindControl(L"minbtn"));
    btn->SetEnabled(false);
    ASSERT_TRUE(CRenderEngine::RenderControl(btn, bmp));
    EXPECT_EQ(bmp.At(15, 15), 0xFF808080u);

    // An image with alpha keeps it (premultiplied).
    red->SetBkColor(0);
    red->SetBkImage(L"file='halfgreen.png'");
    ASSERT_TRUE(CRenderEngine::RenderControl(red, bmp));
    uint32_t px = bmp.At(5, 5);
    EXPECT_NEAR(static_cast<int>(px >> 24), 128, 2);
    EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), 128, 2);
    EXPECT_EQ(px & 0x00FF00FFu, 0u);

    // A missing image draws nothing and breaks nothing.
    red->SetBkImage(L"file='does-not-exist.png'");
    ASSERT_TRUE(CRenderEngine::RenderControl(red, bmp));
    EXPECT_EQ(bmp.At(5, 5), 0u);
    red->SetBkImage(L"file='broken");  // unparsable description
    ASSERT_TRUE(CRenderEngine::RenderControl(red, bmp));

    // A control that is hidden or has no area renders nothing.
    red->SetVisible(false);
    EXPECT_FALSE(CRenderEngine::RenderControl(red, bmp));
    EXPECT_FALSE(CRenderEngine::RenderControl(nullptr, bmp));
    CControlUI loose;
    EXPECT_FALSE(CRenderEngine::RenderControl(&loose, bmp));
}

TEST_F(RenderTest, TextSizesFollowTextAndFont)
{
    SIZE one = CRenderEngine::GetTextSize(&m_pm, L"W", 1);
    SIZE four = CRenderEngine::GetTextSize(&m_pm, L"WWWW", 1);
    SIZE big = CRenderEngine::GetTextSize(&m_pm, L"W", 2);
    EXPECT_GT(one.cx, 0);
    EXPECT_GT(one.cy, 0);
    // Each size is rounded up to whole pixels, so four letters may come to
    // up to four pixels less than four times one.
    EXPECT_NEAR(four.cx, 4 * one.cx, 4);
    EXPECT_EQ(four.cy, one.cy);
    EXPECT_GT(big.cx, one.cx);
    EXPECT_GT(big.cy, one.cy);
    EXPECT_EQ(CRenderEngine::GetTextSize(&m_pm, L"", 1).cx, 0);
    // The shared table knows the fonts of every layout built so far.
    SIZE shared = CRenderEngine::GetTextSize(L"W", 2);
    EXPECT_EQ(shared.cx, big.cx);
    EXPECT_EQ(shared.cy, big.cy);
}

namespace {

// Paints a captured bitmap over its rectangle instead of itself, as a slide
// transition does while it runs.
class CSnapshotLayout : public CVerticalLayoutUI {
public:
    TBitmap32 m_bmp;
    bool m_bShowSnapshot = false;
    int m_iAlpha = 255;
    void DoPaint(IUIRender& render, const RECT& rcPaint) override
    {
        if (m_bShowSnapshot)
            render.DrawBitmap(m_rcItem, m_bmp, m_iAlpha);
        else
            CVerticalLayoutUI::DoPaint(render, rcPaint);
    }
};

}  // namespace

TEST_F(RenderTest, CapturedBitmapsPaintBackWithAlpha)
{
    auto* snap = new CSnapshotLayout;
    snap->SetFloat(true);
    snap->SetAttribute(L"pos", L"100,100,140,120");
    snap->SetBkColor(0xFF0000FF);
    auto* body = static_cast<CContainerUI*>(m_pm.FindControl(L"body"));
    ASSERT_TRUE(body->Add(snap));

    ASSERT_TRUE(CRenderEngine::RenderControl(m_pm.FindControl(L"progress"), snap->m_bmp));
    EXPECT_EQ(snap->m_bmp.iWidth, 200);
    snap->m_bShowSnapshot = true;
    TBitmap32 out;
    ASSERT_TRUE(CRenderEngine::RenderControl(snap, out));
    ASSERT_EQ(out.iWidth, 40);
    // The 200-pixel bar squeezed into 40: its filled quarter covers the first ten.
    EXPECT_EQ(out.At(2, 10), 0xFF00FF00u);
    EXPECT_EQ(out.At(35, 10), 0xFF000000u);

    snap->m_iAlpha = 128;
    ASSERT_TRUE(CRenderEngine::RenderControl(snap, out));
    EXPECT_NEAR(static_cast<int>(out.At(2, 10) >> 24), 128, 1);

    // A bitmap whose pixel count does not match its size is not read.
    snap->m_bmp.pixels.resize(10);
    snap->m_iAlpha = 255;
    ASSERT_TRUE(CRenderEngine::RenderControl(snap, out));
    EXPECT_EQ(out.At(2, 10), 0u);
}
