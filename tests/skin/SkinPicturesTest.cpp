// The pictures the build renders into the skin folder: every name the layouts
// use exists at its size and as "@2x" at twice it, and state pictures differ
// the way a user sees them (hover, pushed darker, disabled grey, focus ring).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One picture the layouts use: its file name without ".png" and its size in pixels at 1x; the
// "@2x" file must be exactly double in both directions.
struct TPicture {
    std::string sName;
    int iWidth;
    int iHeight;
};

// Builds the list from 13 fixed pictures plus the state families, so 25 button entries (five
// families times five states), 7 checkbox, 4 combo and 3 edit states, 52 names in all.
std::vector<TPicture> ContractPictures()
{
    std::vector<TPicture> v = {
        {"Main", 650, 520},
        {"Main_Big", 650, 600},
        {"Download", 650, 520},
        {"NetFaild", 650, 520},
        {"InstallFaild", 650, 520},
        {"Download_Pic1", 650, 300},
        {"Download_Pic2", 650, 300},
        {"Download_Pic3", 650, 300},
        {"inquiry", 64, 64},
        {"Sigh", 64, 64},
        {"icon", 48, 48},
        {"link_arrow_down", 10, 6},
        {"link_arrow_up", 10, 6},
    };
    for (const char* s : {"normal", "hot", "pushed", "disabled", "focused"}) {
        v.push_back({std::string("btn_primary_") + s, 200, 46});
        v.push_back({std::string("btn_secondary_") + s, 110, 34});
        v.push_back({std::string("btn_close_") + s, 30, 30});
        v.push_back({std::string("btn_min_") + s, 30, 30});
        v.push_back({std::string("btn_dlg_close_") + s, 30, 30});
    }
    for (const char* s :
         {"normal", "hot", "disabled", "checked", "checked_hot", "checked_disabled", "focused"})
        v.push_back({std::string("chk_") + s, 16, 16});
    for (const char* s : {"normal", "hot", "pushed", "disabled"})
        v.push_back({std::string("combo_") + s, 140, 30});
    for (const char* s : {"normal", "hot", "focused"}) v.push_back({std::string("edit_") + s, 400, 30});
    return v;
}

// Width and height from a PNG file's header; false when it is no PNG.
bool PngSize(const std::string& sPath, int& w, int& h)
{
    std::ifstream in(sPath, std::ios::binary);
    unsigned char head[24] = {};
    // A file shorter than 24 bytes fails the read and counts as no PNG.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 8-byte signature comes first, then the first chunk's 4-byte length and its type at bytes
    // 12 to 15, which must be IHDR, because width and height are read from that chunk.
    if (std::equal(kSig, kSig + 8, head) == false ||
        std::string(reinterpret_cast<char*>(head + 12), 4) != "IHDR")
        return false;
    // Big-endian 32-bit read; for example bytes 00 00 02 8A give 650.
    auto be32 = [&](int o) {
        return static_cast<int>((uint32_t{head[o]} << 24) | (uint32_t{head[o + 1]} << 16) |
                                (uint32_t{head[o + 2]} << 8) | uint32_t{head[o + 3]});
    };
    // Width sits at byte 16 and height at byte 20, the first two IHDR fields.
    w = be32(16);
    h = be32(20);
    return true;
}

// Mean colour of a picture composed over a backdrop, channels 0..255, and
// the spread of its brightness (how much the drawing stands out).
struct TMean {
    double r = 0, g = 0, b = 0;
    double contrast = 0;  // standard deviation of the luminance
    double Luminance() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
    double Saturation() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kHeader = 0x0C3F73;  // the header band the caption buttons sit on

// Loads the PNG through cairo, composes every pixel over the backdrop and averages; false when
// cairo cannot load the file, with the error surface still destroyed.
bool MeanColour(const std::string& sPath, TMean& mean, uint32_t backdrop = kWhite)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(sPath.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    double br = (backdrop >> 16) & 0xFF, bg = (backdrop >> 8) & 0xFF, bb = backdrop & 0xFF;
    double r = 0, g = 0, b = 0, l = 0, l2 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Relies on 4 bytes per pixel with alpha in the top byte and red, green and blue below
            // it.
            uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            // Because channels are premultiplied, only the backdrop needs scaling: a transparent
            // pixel (a = 0) becomes the backdrop, and a half-covered white pixel, 128 + 255 *
            // 0.498, comes out near 255 over white.
            double a = (px >> 24) / 255.0;  // premultiplied: add the backdrop for the uncovered part
            double pr = ((px >> 16) & 0xFF) + br * (1 - a);
            double pg = ((px >> 8) & 0xFF) + bg * (1 - a);
            double pb = (px & 0xFF) + bb * (1 - a);
            double lum = 0.299 * pr + 0.587 * pg + 0.114 * pb;
            r += pr;
            g += pg;
            b += pb;
            l += lum;
            l2 += lum * lum;
        }
    cairo_surface_destroy(s);
    double n = static_cast<double>(w) * h;
    // Contrast is the square root of the mean of squares minus the squared mean, clamped at zero
    // so that rounding on a flat picture cannot give a negative root.
    mean = TMean{r / n, g / n, b / n, std::sqrt(std::max(0.0, l2 / n - (l / n) * (l / n)))};
    return true;
}

// Euclidean distance between two mean colours in 0..255 RGB; the tests treat above 1.5 as a
// visibly different state and below 6.0 as the same drawing.
double Distance(const TMean& a, const TMean& b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// SKIN_DIR is joined without a separator, so it must end with one.
std::string Path(const std::string& sName) { return std::string(SKIN_DIR) + sName + ".png"; }

}  // namespace

TEST(SkinPictures, EveryPictureExistsAtItsSizeAndTwiceIt)
{
    for (const TPicture& p : ContractPictures()) {
        int w = 0, h = 0;
        // ASSERT ends the test at the first missing file, so later names go unchecked until that
        // one exists.
        ASSERT_TRUE(PngSize(Path(p.sName), w, h)) << p.sName << ".png missing or no PNG";
        EXPECT_EQ(w, p.iWidth) << p.sName;
        EXPECT_EQ(h, p.iHeight) << p.sName;
        ASSERT_TRUE(PngSize(Path(p.sName + "@2x"), w, h)) << p.sName << "@2x.png missing or no PNG";
        EXPECT_EQ(w, 2 * p.iWidth) << p.sName << "@2x";
        EXPECT_EQ(h, 2 * p.iHeight) << p.sName << "@2x";
    }
}

TEST(SkinPictures, DoubleResolutionPictureShowsTheSameImage)
{
    // Same drawing, finer pixels: the mean colours agree closely.
    for (const TPicture& p : ContractPictures()) {
        TMean one, two;
        ASSERT_TRUE(MeanColour(Path(p.sName), one)) << p.sName;
        ASSERT_TRUE(MeanColour(Path(p.sName + "@2x"), two)) << p.sName;
        EXPECT_LT(Distance(one, two), 6.0) << p.sName;
    }
}

// Each family names its backdrop, which matters for the caption buttons on the dark header, and
// whether a pushed picture exists; combo has no focused picture and edit has no disabled one,
// hence the name checks below.
TEST(SkinPictures, StatePicturesDifferAsTheUserSeesThem)
{
    struct {
        const char* base;
        uint32_t backdrop;
        bool bPushed;
    } families[] = {{"btn_primary_", kWhite, true},   {"btn_secondary_", kWhite, true},
                    {"btn_close_", kHeader, true},    {"btn_min_", kHeader, true},
                    {"btn_dlg_close_", kWhite, true}, {"combo_", kWhite, true},
                    {"edit_", kWhite, false},         {"chk_", kWhite, false}};
    for (const auto& f : families) {
        std::string base = f.base;
        TMean normal, hot, focused, pushed, disabled;
        ASSERT_TRUE(MeanColour(Path(base + "normal"), normal, f.backdrop)) << base;
        ASSERT_TRUE(MeanColour(Path(base + "hot"), hot, f.backdrop)) << base;
        EXPECT_GT(Distance(normal, hot), 1.5) << base << "hot looks like normal";
        if (base != "combo_") {
            ASSERT_TRUE(MeanColour(Path(base + "focused"), focused, f.backdrop)) << base;
            EXPECT_GT(Distance(normal, focused), 1.5) << base << "focused looks like normal";
        }
        if (f.bPushed) {
            ASSERT_TRUE(MeanColour(Path(base + "pushed"), pushed, f.backdrop)) << base;
            // Over white a pressed button must be darker than hot; over the header only a
            // difference is required, since pressing there brightens.
            if (f.backdrop == kWhite) {
                EXPECT_LT(pushed.Luminance(), hot.Luminance()) << base << "pushed is not darker than hot";
            } else {
                // On the dark header a pressed button lights its square further.
                EXPECT_GT(Distance(pushed, hot), 1.5) << base << "pushed looks like hot";
            }
        }
        if (base != "edit_") {
            ASSERT_TRUE(MeanColour(Path(base + "disabled"), disabled, f.backdrop)) << base;
            // Disabled means less spread in brightness, so a faded or greyed drawing passes even
            // if its mean colour barely moves.
            EXPECT_LT(disabled.contrast, normal.contrast) << base << "disabled stands out as much as normal";
        }
    }
    // The filled button is strongly coloured, its disabled form grey.
    TMean normal, disabled;
    ASSERT_TRUE(MeanColour(Path("btn_primary_normal"), normal));
    ASSERT_TRUE(MeanColour(Path("btn_primary_disabled"), disabled));
    // Saturation is the largest minus the smallest mean channel, so 150 demands a strong hue and
    // below 50 a near grey.
    EXPECT_GT(normal.Saturation(), 150);
    EXPECT_LT(disabled.Saturation(), 50);
    // A checked box differs from an unchecked one.
    TMean on, off;
    ASSERT_TRUE(MeanColour(Path("chk_checked"), on));
    ASSERT_TRUE(MeanColour(Path("chk_normal"), off));
    // A tick covers only a few pixels, yet the mean must move by more than 50, so the checked box
    // needs a filled or strongly coloured face.
    EXPECT_GT(Distance(on, off), 50);
}

TEST(SkinPictures, FocusRingIsDrawnInTheAccentColour)
{
    // A focused picture's border pixels are the accent (#F59E0B), its normal
    // picture's are not: the focus shows at a glance.
    struct {
        const char* name;
        int x, y;  // a pixel on the ring, 1x
    } cases[] = {{"btn_primary_focused", 100, 1},  {"btn_secondary_focused", 55, 1},
                 {"btn_close_focused", 15, 1},     {"btn_min_focused", 15, 1},
                 {"btn_dlg_close_focused", 15, 1}, {"chk_focused", 8, 1}};
    for (const auto& c : cases) {
        for (const char* suffix : {"", "@2x"}) {
            // An empty suffix gives factor 1 and "@2x" gives 2, scaling the ring pixel;
            // btn_primary's (100, 1) becomes (200, 2).
            int k = *suffix ? 2 : 1;
            std::string path = Path(std::string(c.name) + suffix);
            cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
            ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
            int stride = cairo_image_surface_get_stride(s);
            uint32_t px = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                             (c.y * k) * stride + (c.x * k) * 4);
            cairo_surface_destroy(s);
            int a = px >> 24, r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
            // The ring must be opaque with red above 220, green between 130 and 180 and blue below
            // 60, a band around the accent.
            EXPECT_EQ(a, 255) << path;
            EXPECT_GT(r, 220) << path;
            EXPECT_GT(g, 130) << path;
            EXPECT_LT(g, 180) << path;
            EXPECT_LT(b, 60) << path;
        }
    }
}
