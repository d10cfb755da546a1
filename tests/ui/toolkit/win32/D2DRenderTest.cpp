// The Direct2D drawing's pixels: shapes, pictures (and their 2x variants),
// bitmaps, clips and the focus mark, and DirectWrite text from the skin's
// fonts (colour, alignment, Japanese glyphs, measuring and wrapping).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/ToolkitTestSupport.h"
#include "ui/toolkit/d2d/D2DRender.h"
#include "ui/toolkit/d2d/D2DRenderDevice.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;    // scale_tone.png
constexpr uint32_t kOrange = 0xFFFF8000u;  // left half of scale_tone@2x.png

// These helpers take the 0xAARRGGBB layout apart: alpha in the top byte, blue in the lowest.
int Alpha(uint32_t px) { return static_cast<int>(px >> 24); }
int Red(uint32_t px) { return static_cast<int>((px >> 16) & 0xFF); }
int Green(uint32_t px) { return static_cast<int>((px >> 8) & 0xFF); }
int Blue(uint32_t px) { return static_cast<int>(px & 0xFF); }

// Every channel, alpha included, may differ by up to the tolerance, which allows for small
// rounding in the drawn pixels.
bool Near(uint32_t a, uint32_t b, int tolerance = 3)
{
    return std::abs(Alpha(a) - Alpha(b)) <= tolerance && std::abs(Red(a) - Red(b)) <= tolerance &&
           std::abs(Green(a) - Green(b)) <= tolerance && std::abs(Blue(a) - Blue(b)) <= tolerance;
}

// Gives eight uppercase hex digits, used in failure messages.
std::string Hex(uint32_t px)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", px);
    return text;
}

// Writes the bitmap as a PAM file (RGBA, straight alpha) under the folder in
// TARNWICK_D2D_DUMP, for a look with an image viewer; nothing without it.
void Dump(const TBitmap32& bmp, const std::string& name)
{
    const char* folder = std::getenv("TARNWICK_D2D_DUMP");
    if (folder == nullptr) return;
    FILE* f = std::fopen((std::string(folder) + "/" + name + ".pam").c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", bmp.iWidth,
                 bmp.iHeight);
    for (int y = 0; y < bmp.iHeight; ++y)
        for (int x = 0; x < bmp.iWidth; ++x) {
            uint32_t px = bmp.At(x, y);
            int a = Alpha(px);
            // Undoes premultiplication, capped at 255. For 0x80800000, a = 128 and red gives 128 *
            // 255 / 128 = 255. Fully clear pixels come out as 0.
            auto straight = [a](int c) { return a == 0 ? 0 : std::min(255, c * 255 / a); };
            unsigned char rgba[4] = {static_cast<unsigned char>(straight(Red(px))),
                                     static_cast<unsigned char>(straight(Green(px))),
                                     static_cast<unsigned char>(straight(Blue(px))), static_cast<unsigned char>(a)};
            std::fwrite(rgba, 1, 4, f);
        }
    std::fclose(f);
}

// The bitmap covers cx*scale by cy*scale pixels. A failed render is recorded but still returns the
// bitmap.
TBitmap32 Render(int cx, int cy, int iScale, const std::function<void(IUIRender&)>& fnPaint)
{
    TBitmap32 bmp;
    EXPECT_TRUE(CD2DRenderDevice::Instance().RenderToBitmap(RECT{0, 0, cx, cy}, fnPaint, bmp, iScale));
    return bmp;
}

// Builds a single Noto Sans run. The defaults are 16-pixel black text that is not bold.
std::vector<TTextRun> Runs(const std::wstring& text, DWORDCOLOR color = 0xFF000000, int iSize = 16, bool bBold = false)
{
    TTextRun run;
    run.sText = text;
    run.font.sName = L"Noto Sans";
    run.font.iSize = iSize;
    run.font.bBold = bBold;
    run.dwColor = color;
    return {run};
}

// The box around every pixel with alpha above a trace, and how many there are.
struct TInk {
    // These start values are replaced by the first inked pixel. right and bottom are exclusive.
    // With no ink, count stays 0 and the box stays inverted.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
};

TInk Ink(const TBitmap32& bmp)
{
    TInk ink;
    for (int y = 0; y < bmp.iHeight; ++y)
        for (int x = 0; x < bmp.iWidth; ++x)
            if (Alpha(bmp.At(x, y)) > 16) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink;
}

struct TProbe {
    int x, y;
    uint32_t color;
};

struct TShapeCase {
    const char* name;
    int cx, cy, scale;
    std::function<void(IUIRender&)> paint;
    // Probe positions are in bitmap pixels, so at scale 2 they are doubled logical positions.
    std::vector<TProbe> probes;  // bitmap pixels
};

TEST(D2DRenderTest, ShapesPicturesAndClipsLandOnTheirPixels)
{
    // 2 pixels * 4 bytes = a stride of 8.
    TBitmap32 half;  // 2x2 opaque green, drawn at half strength
    half.iWidth = half.iHeight = 2;
    half.iStride = 8;
    half.pixels.assign(4, 0xFF00FF00u);
    // Scale 2 turns the logical fill 2..8 into pixels 4..15, so (3,4) and (16,10) stay clear. A
    // fill of 0x80FF0000 is stored premultiplied: 255 * 128 / 255 gives red 128, so 0x80800000. A
    // 2-pixel frame covers columns 0-1 and 8-9 and leaves (2,5) clear.
    const std::vector<TShapeCase> cases = {
        {"fill", 10, 10, 1, [](IUIRender& r) { r.FillRect(RECT{2, 2, 8, 8}, kRed); },
         {{5, 5, kRed}, {2, 2, kRed}, {7, 7, kRed}, {1, 5, 0}, {8, 5, 0}, {5, 8, 0}}},
        {"fill at scale 2", 10, 10, 2, [](IUIRender& r) { r.FillRect(RECT{2, 2, 8, 8}, kRed); },
         {{4, 4, kRed}, {15, 15, kRed}, {3, 4, 0}, {16, 10, 0}}},
        {"whole-bitmap fill at scale 2 reaches every edge", 10, 10, 2,
         [](IUIRender& r) { r.FillRect(RECT{0, 0, 10, 10}, kRed); },
         {{0, 0, kRed}, {19, 0, kRed}, {0, 19, kRed}, {19, 19, kRed}}},
        {"translucent fill is premultiplied", 4, 4, 1, [](IUIRender& r) { r.FillRect(RECT{0, 0, 4, 4}, 0x80FF0000u); },
         {{1, 1, 0x80800000u}}},
        {"round corners", 20, 20, 1, [](IUIRender& r) { r.FillRoundRect(RECT{0, 0, 20, 20}, 6, kBlue); },
         {{0, 0, 0}, {19, 0, 0}, {0, 19, 0}, {19, 19, 0}, {10, 0, kBlue}, {0, 10, kBlue}, {10, 10, kBlue}}},
        {"frame", 10, 10, 1, [](IUIRender& r) { r.DrawRect(RECT{0, 0, 10, 10}, 2, kRed); },
         {{0, 5, kRed}, {1, 5, kRed}, {9, 5, kRed}, {5, 8, kRed}, {2, 5, 0}, {5, 5, 0}}},
        {"line", 10, 10, 1, [](IUIRender& r) { r.DrawLine(POINT{0, 4}, POINT{9, 4}, 1, kBlue); },
         {{5, 4, kBlue}, {5, 3, 0}, {5, 5, 0}}},
        {"picture", 30, 30, 1, [](IUIRender& r) { EXPECT_TRUE(r.DrawImage(RECT{5, 5, 25, 25}, L"red.png")); },
         {{5, 5, kRed}, {24, 24, kRed}, {4, 5, 0}, {25, 25, 0}}},
        {"picture dest", 30, 30, 1,
         [](IUIRender& r) { EXPECT_TRUE(r.DrawImage(RECT{0, 0, 30, 30}, L"file='red.png' dest='10,10,20,20'")); },
         {{10, 10, kRed}, {19, 19, kRed}, {9, 9, 0}, {20, 20, 0}}},
        {"picture faded", 10, 10, 1,
         [](IUIRender& r) { EXPECT_TRUE(r.DrawImage(RECT{0, 0, 10, 10}, L"file='red.png' fade='128'")); },
         {{5, 5, 0x80800000u}}},
        {"1x picture at scale 1", 10, 10, 1,
         [](IUIRender& r) { EXPECT_TRUE(r.DrawImage(RECT{0, 0, 10, 10}, L"scale_tone.png")); },
         {{2, 5, kBlue}, {8, 5, kBlue}}},
        {"2x variant at scale 2", 10, 10, 2,
         [](IUIRender& r) { EXPECT_TRUE(r.DrawImage(RECT{0, 0, 10, 10}, L"scale_tone.png")); },
         {{4, 10, kOrange}, {15, 10, 0xFF8000FFu}}},
        {"2x variant source in 1x units", 10, 10, 2,
         [](IUIRender& r) {
             // The source '0,0,5,10' is in 1x units: the left half of the picture, even when the
             // 2x file is used. It is stretched over the whole bitmap, so both (2,10) and (17,10)
             // are orange.
             EXPECT_TRUE(r.DrawImage(RECT{0, 0, 10, 10}, L"file='scale_tone.png' source='0,0,5,10'"));
         },
         {{2, 10, kOrange}, {17, 10, kOrange}}},
        {"bitmap with alpha", 4, 4, 1, [&half](IUIRender& r) { r.DrawBitmap(RECT{0, 0, 4, 4}, half, 128); },
         {{1, 1, 0x80008000u}, {3, 3, 0x80008000u}}},
        {"clip stack", 10, 10, 1,
         [](IUIRender& r) {
             // While both clips hold, only 0..5 by 0..5 is drawable, so red appears at (2,2) but
             // not at (7,2) or (2,7). After one pop only x < 5 is clipped, so blue lands at (2,9)
             // and not at (7,9).
             r.PushClip(RECT{0, 0, 5, 10});
             r.PushClip(RECT{0, 0, 10, 5});
             r.FillRect(RECT{0, 0, 10, 10}, kRed);
             r.PopClip();
             r.FillRect(RECT{0, 8, 10, 10}, kBlue);
             r.PopClip();
         },
         {{2, 2, kRed}, {7, 2, 0}, {2, 7, 0}, {2, 9, kBlue}, {7, 9, 0}}},
    };
    // For every case, width and height are the logical size times the scale, and the stride is
    // exactly 4 bytes per pixel.
    for (const TShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 bmp = Render(c.cx, c.cy, c.scale, c.paint);
        ASSERT_EQ(bmp.iWidth, c.cx * c.scale);
        ASSERT_EQ(bmp.iHeight, c.cy * c.scale);
        ASSERT_EQ(bmp.iStride, bmp.iWidth * 4);
        for (const TProbe& p : c.probes)
            EXPECT_TRUE(Near(bmp.At(p.x, p.y), p.color))
                << "(" << p.x << "," << p.y << ") is " << Hex(bmp.At(p.x, p.y)) << ", expected " << Hex(p.color);
    }
}

// A bitmap of part of a window: its rectangle's top left is the bitmap's.
TEST(D2DRenderTest, OffsetRectangleDrawsFromItsOrigin)
{
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        TBitmap32 bmp;
        // The rectangle's corner (100,60) becomes pixel (0,0). The red fill covers logical x
        // 100..105, so pixel 5*scale must be exactly 0.
        ASSERT_TRUE(CD2DRenderDevice::Instance().RenderToBitmap(
            RECT{100, 60, 110, 70}, [](IUIRender& r) { r.FillRect(RECT{100, 60, 105, 70}, kRed); }, bmp, scale));
        EXPECT_TRUE(Near(bmp.At(0, 0), kRed)) << Hex(bmp.At(0, 0));
        EXPECT_TRUE(Near(bmp.At(5 * scale - 1, 10 * scale - 1), kRed));
        EXPECT_EQ(bmp.At(5 * scale, 0), 0u);
    }
}

TEST(D2DRenderTest, MissingPictureFailsAndDrawsNothing)
{
    // A missing file makes DrawImage return false, and not one pixel gets ink.
    TBitmap32 bmp = Render(10, 10, 1, [](IUIRender& r) { EXPECT_FALSE(r.DrawImage(RECT{0, 0, 10, 10}, L"none.png")); });
    EXPECT_EQ(Ink(bmp).count, 0);
}

TEST(D2DRenderTest, FocusMarkAlternatesDarkAndLightDots)
{
    // Along the top row every pixel is opaque, and neighbours alternate dark and light. At least 8
    // of each kind appear among the 20.
    TBitmap32 bmp = Render(20, 10, 1, [](IUIRender& r) { r.DrawFocusRect(RECT{0, 0, 20, 10}); });
    int dark = 0, light = 0;
    for (int x = 0; x < 20; ++x) {
        uint32_t px = bmp.At(x, 0);
        EXPECT_EQ(Alpha(px), 255) << x;
        if (Red(px) < 64) ++dark;
        if (Red(px) > 192) ++light;
        if (x > 0) {
            EXPECT_NE(Red(px) < 128, Red(bmp.At(x - 1, 0)) < 128) << "neighbours alike at " << x;
        }
    }
    EXPECT_GE(dark, 8);
    EXPECT_GE(light, 8);
    EXPECT_EQ(Alpha(bmp.At(10, 5)), 0) << "inside stays clear";
}

TEST(D2DRenderTest, TextDrawsInItsColourInsideItsRectangle)
{
    const RECT rc{10, 10, 190, 50};
    TBitmap32 bmp = Render(200, 60, 1, [&](IUIRender& r) { r.DrawText(rc, Runs(L"Hello, world", kRed, 20), DT_LEFT); });
    Dump(bmp, "text-red");
    TInk ink = Ink(bmp);
    ASSERT_GT(ink.count, 50);
    EXPECT_GE(ink.left, rc.left);
    EXPECT_GE(ink.top, rc.top);
    EXPECT_LE(ink.right, rc.right);
    EXPECT_LE(ink.bottom, rc.bottom);
    // Every solid pixel must be red: premultiplied red within 8 of alpha, and green plus blue at
    // most 16.
    for (int y = 0; y < bmp.iHeight; ++y)
        for (int x = 0; x < bmp.iWidth; ++x) {
            uint32_t px = bmp.At(x, y);
            if (Alpha(px) < 128) continue;
            ASSERT_GE(Red(px), Alpha(px) - 8) << x << "," << y << " " << Hex(px);
            ASSERT_LE(Green(px) + Blue(px), 16) << x << "," << y << " " << Hex(px);
        }
}

TEST(D2DRenderTest, AlignmentFlagsMoveTheText)
{
    const RECT rc{0, 0, 300, 80};
    struct TCase {
        UINT style;
        const char* name;
    };
    const TCase cases[] = {{DT_LEFT, "left"},   {DT_CENTER, "centre"},          {DT_RIGHT, "right"},
                           {DT_VCENTER, "middle"}, {DT_BOTTOM, "bottom"}, {DT_CENTER | DT_WORDBREAK, "wrapped centre"}};
    std::vector<TInk> inks;
    for (const TCase& c : cases) {
        // Each style is rendered on its own bitmap, and its ink box is kept in the same order as
        // the cases.
        TBitmap32 bmp = Render(300, 80, 1, [&](IUIRender& r) { r.DrawText(rc, Runs(L"Install"), c.style); });
        Dump(bmp, std::string("align-") + c.name);
        inks.push_back(Ink(bmp));
        ASSERT_GT(inks.back().count, 20) << c.name;
    }
    const TInk &left = inks[0], &centre = inks[1], &right = inks[2], &middle = inks[3], &bottom = inks[4];
    int width = left.right - left.left;
    EXPECT_LT(left.left, 5);
    // Centred text starts about (300 - width) / 2 from the left, within 4 pixels. Right-aligned
    // text ends past 295.
    EXPECT_NEAR(centre.left, (300 - width) / 2, 4);
    EXPECT_GT(right.right, 295);
    EXPECT_NEAR(inks[5].left, centre.left, 2) << "wrapped text centres within its lines";
    // Top-aligned text ends above 30. Middle text centres near 80 / 2 = 40. Bottom-aligned text
    // ends below 70.
    EXPECT_LT(left.bottom, 30);
    EXPECT_NEAR((middle.top + middle.bottom) / 2, 40, 6);
    EXPECT_GT(bottom.bottom, 70);
    // Alignment moves the text without changing its width.
    EXPECT_EQ(width, centre.right - centre.left);
}

// Japanese text drawn from the folder's CJK fonts: ink, and distinct shapes
// for distinct characters (missing glyphs would all be the same box).
TEST(D2DRenderTest, JapaneseTextHasRealGlyphs)
{
    // Each character is drawn at 28 pixels in a 40 by 40 bitmap. It needs more than 30 inked
    // pixels, and each pair of bitmaps must differ.
    auto glyph = [](const wchar_t* text) {
        return Render(40, 40, 1, [&](IUIRender& r) { r.DrawText(RECT{0, 0, 40, 40}, Runs(text, 0xFF000000, 28), 0); });
    };
    const wchar_t* chars[] = {L"日", L"本", L"語", L"あ", L"ア"};
    std::vector<TBitmap32> bitmaps;
    for (const wchar_t* c : chars) {
        bitmaps.push_back(glyph(c));
        EXPECT_GT(Ink(bitmaps.back()).count, 30);
    }
    for (size_t i = 0; i < bitmaps.size(); ++i)
        for (size_t j = i + 1; j < bitmaps.size(); ++j) EXPECT_NE(bitmaps[i].pixels, bitmaps[j].pixels) << i << "," << j;
    // Kana, Latin and kanji in one line must together give more than 200 inked pixels.
    TBitmap32 line = Render(300, 40, 1, [](IUIRender& r) {
        r.DrawText(RECT{0, 0, 300, 40}, Runs(L"インストール Install 日本語"), DT_VCENTER);
    });
    Dump(line, "japanese");
    EXPECT_GT(Ink(line).count, 200);
}

TEST(D2DRenderTest, MeasuringGrowsWithTextAndWraps)
{
    CD2DRenderDevice& device = CD2DRenderDevice::Instance();
    SIZE one = device.MeasureText(Runs(L"Install"), 0);
    SIZE two = device.MeasureText(Runs(L"Install Install"), 0);
    SIZE bold = device.MeasureText(Runs(L"Install", 0xFF000000, 16, true), 0);
    SIZE big = device.MeasureText(Runs(L"Install", 0xFF000000, 32), 0);
    EXPECT_GT(one.cx, 20);
    EXPECT_GT(one.cy, 14);
    // Two words measure more than twice one word minus 4 pixels, at the same height. Bold is
    // wider, and 32 pixels is more than half again as wide and as tall as 16.
    EXPECT_GT(two.cx, one.cx * 2 - 4);
    EXPECT_EQ(two.cy, one.cy);
    EXPECT_GT(bold.cx, one.cx);
    EXPECT_GT(big.cx, one.cx * 3 / 2);
    EXPECT_GT(big.cy, one.cy * 3 / 2);
    // With an 80-pixel limit, the four words wrap to no wider than 80 and at least three lines
    // high. Empty runs measure 0 wide.
    SIZE wrapped = device.MeasureText(Runs(L"Install Install Install Install"), 80);
    EXPECT_LE(wrapped.cx, 80);
    EXPECT_GE(wrapped.cy, one.cy * 3);
    EXPECT_EQ(device.MeasureText({}, 0).cx, 0);
    // The same answer from a paint pass as from the device.
    SIZE inPaint;
    // Measuring inside a paint pass must give the same size as the device gives outside one.
    Render(10, 10, 1, [&](IUIRender& r) { inPaint = r.MeasureText(Runs(L"Install Install"), 0); });
    EXPECT_EQ(inPaint.cx, two.cx);
    EXPECT_EQ(inPaint.cy, two.cy);
}

TEST(D2DRenderTest, TextAtScale2IsLaidOutAtDeviceResolution)
{
    const RECT rc{0, 0, 100, 30};
    TBitmap32 one = Render(100, 30, 1, [&](IUIRender& r) { r.DrawText(rc, Runs(L"Install"), 0); });
    TBitmap32 two = Render(100, 30, 2, [&](IUIRender& r) { r.DrawText(rc, Runs(L"Install"), 0); });
    Dump(two, "text-scale2");
    TInk a = Ink(one), b = Ink(two);
    // At scale 2 the ink is about twice as wide, within 3 pixels, and has more than three times
    // the inked pixels.
    EXPECT_NEAR(b.right - b.left, 2 * (a.right - a.left), 3);
    EXPECT_GT(b.count, a.count * 3);
}

TEST(D2DRenderTest, EllipsisKeepsOneLineInsideTheWidth)
{
    // The text box is 60 wide inside a 200-wide bitmap. The cut line must stay within 60 and still
    // reach past 40.
    const RECT rc{0, 0, 60, 30};
    TBitmap32 bmp = Render(200, 30, 1, [&](IUIRender& r) {
        r.DrawText(rc, Runs(L"A very long line of text that cannot fit"), DT_END_ELLIPSIS | DT_SINGLELINE);
    });
    Dump(bmp, "ellipsis");
    TInk ink = Ink(bmp);
    EXPECT_GT(ink.count, 20);
    EXPECT_LE(ink.right, 60);
    EXPECT_GT(ink.right, 40) << "the cut line fills the width";
}

}  // namespace
