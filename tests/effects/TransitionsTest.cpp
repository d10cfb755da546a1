// Tests of the transitions through the loaded library: one effect number per
// kind and direction runs on real ticks, and every frame is checked against
// the shape of its kind (a shifted copy, an uncovered part, a scaled picture,
// bands, cells, a circle, scattered pixels), with transparency wherever the
// picture has not arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include "effects/EffectTestHost.h"

using namespace effects_test;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

// Every check below assumes frames of exactly this size, so each RunEffect call here uses these
// two values.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

// Each shape selects one checker in CheckFrame.
enum class EShape { Fade, Slide, Wipe, SoftWipe, Zoom, Blinds, Checker, Circle, Dissolve };
// The side the picture comes from.
enum class EDir { Left, Right, Top, Bottom };

using Pixels = std::vector<uint32_t>;

// Pixels are 0xAARRGGBB words, as MakePicture builds them: alpha is the top byte, and Channel
// takes the byte at shift 0, 8, 16 or 24.
uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }
uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Coordinates along the direction of movement (c, from the side the picture
// comes from) and across it (k).
struct SAxes {
    // dir is the edge the picture enters from.
    EDir dir;
    uint32_t Along() const { return dir == EDir::Left || dir == EDir::Right ? kWidth : kHeight; }
    uint32_t Across() const { return dir == EDir::Left || dir == EDir::Right ? kHeight : kWidth; }
    // For Right, c = 0 and k = 0 is column 319 of row 0, index 319. For Bottom, c = 0 and k = 5 is
    // row 239, index 239 * 320 + 5 = 76485.
    size_t Index(uint32_t c, uint32_t k) const
    {
        switch (dir) {
            case EDir::Left:
                return size_t{k} * kWidth + c;
            case EDir::Right:
                return size_t{k} * kWidth + (kWidth - 1 - c);
            case EDir::Top:
                return size_t{c} * kWidth + k;
            case EDir::Bottom:
                return size_t{kHeight - 1 - c} * kWidth + k;
        }
        // This is reached only for a value outside the four listed.
        return 0;
    }
};

// The number of lines shown from the entering side: lines c with a visible
// pixel at k = 0 (the test picture has no transparent pixel).
uint32_t ShownLines(const SAxes& axes, const Pixels& frame)
{
    // Counting stops at the first line whose pixel at k = 0 is 0. Any shown line past it is left
    // to CheckCut, which expects it clear.
    uint32_t shown = 0;
    while (shown < axes.Along() && frame[axes.Index(shown, 0)] != 0) {
        ++shown;
    }
    return shown;
}

// Slide: the far part of the picture, moved to the entering side.
// Wipe: the near part of the picture in place.
AssertionResult CheckCut(const SAxes& axes, bool moved, const Pixels& target, const Pixels& frame)
{
    // For a left slide with 100 of 320 columns shown, shift is 220, so frame column c holds
    // picture column c + 220, the right-most 100. A wipe (shift 0) holds columns 0 to 99 in place,
    // and every line from shown on must be 0.
    const uint32_t shown = ShownLines(axes, frame);
    const uint32_t shift = moved ? axes.Along() - shown : 0;
    for (uint32_t c = 0; c < axes.Along(); ++c) {
        for (uint32_t k = 0; k < axes.Across(); ++k) {
            const uint32_t expected = c < shown ? target[axes.Index(c + shift, k)] : 0;
            if (frame[axes.Index(c, k)] != expected) {
                return AssertionFailure() << "line " << c << " of " << shown << " shown, across " << k;
            }
        }
    }
    return AssertionSuccess();
}

// The pixel as the picture's pixel scaled by level / 256, within rounding.
bool IsScaled(uint32_t pixel, uint32_t target, uint32_t level)
{
    // All four bytes, alpha included, must lie within 2 of the picture's byte times level / 256,
    // and no colour may exceed the pixel's alpha. For example, picture alpha 200 at level 128
    // expects 100, so 98 to 102 pass.
    for (int shift : {0, 8, 16, 24}) {
        const int expected = static_cast<int>(Channel(target, shift) * level / 256);
        if (std::abs(static_cast<int>(Channel(pixel, shift)) - expected) > 2) {
            return false;
        }
        if (shift < 24 && Channel(pixel, shift) > Alpha(pixel)) {
            return false;  // not premultiplied
        }
    }
    return true;
}

// The picture's alpha is at least 128, so the divisor is never 0. For example, alpha 100 over a
// picture alpha of 200 gives level 128.
uint32_t LevelOf(uint32_t pixel, uint32_t target) { return Alpha(pixel) * 256 / Alpha(target); }

AssertionResult CheckFade(const Pixels& target, const Pixels& frame)
{
    // The level from an opaque pixel of the picture.
    size_t opaque = 0;
    // The picture must hold a pixel of alpha 255, since this search has no bound.
    while (Alpha(target[opaque]) != 255) {
        ++opaque;
    }
    // Dividing by 255 makes a fully opaque pixel level 256, the picture unchanged; alpha 128 gives
    // 128 * 256 / 255 = 128.
    const uint32_t level = Alpha(frame[opaque]) * 256 / 255;
    // Every pixel is checked against that one level, so a pixel out of step with the rest fails
    // the frame.
    for (size_t i = 0; i < frame.size(); ++i) {
        if (!IsScaled(frame[i], target[i], level)) {
            return AssertionFailure() << "pixel " << i << " is not the picture at level " << level;
        }
    }
    return AssertionSuccess();
}

// Full near the entering side, fading over at most an eighth of the picture
// (plus rounding), clear beyond; the same level all across a line.
AssertionResult CheckSoftWipe(const SAxes& axes, const Pixels& target, const Pixels& frame)
{
    // previous starts at 256, so the first line may have any level. Each later line may rise by at
    // most 4 over the one before it.
    uint32_t previous = 256, partial = 0;
    for (uint32_t c = 0; c < axes.Along(); ++c) {
        const uint32_t level = LevelOf(frame[axes.Index(c, 0)], target[axes.Index(c, 0)]);
        for (uint32_t k = 0; k < axes.Across(); ++k) {
            const size_t i = axes.Index(c, k);
            if (!IsScaled(frame[i], target[i], level)) {
                return AssertionFailure() << "line " << c << " is not at one level " << level;
            }
        }
        if (level > previous + 4) {
            return AssertionFailure() << "the level rises at line " << c;
        }
        // Lines strictly between levels 4 and 252 form the soft edge; for a left or right wipe, at
        // most 320 / 8 + 2 = 42 of them may exist.
        partial += level > 4 && level < 252 ? 1 : 0;
        previous = level;
    }
    if (partial > axes.Along() / 8 + 2) {
        return AssertionFailure() << "an edge of " << partial << " lines";
    }
    return AssertionSuccess();
}

// A centred, upright copy of the picture at a smaller size.
AssertionResult CheckZoom(const Pixels& target, const Pixels& frame)
{
    // The box starts inverted, so a frame with no shown pixel leaves left > right.
    uint32_t left = kWidth, right = 0, top = kHeight, bottom = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (frame[size_t{y} * kWidth + x] != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    if (left > right) {
        return AssertionSuccess();  // nothing shows yet
    }
    const uint32_t bw = right - left + 1, bh = bottom - top + 1;
    // Centred means the clear margins on opposite sides differ by at most one pixel.
    if (std::abs(static_cast<int>(left) - static_cast<int>(kWidth - 1 - right)) > 1 ||
        std::abs(static_cast<int>(top) - static_cast<int>(kHeight - 1 - bottom)) > 1) {
        return AssertionFailure() << "not centred: " << left << ".." << right << " x " << top << ".."
                                  << bottom;
    }
    // The aspect holds when bw * 240 and bh * 320 differ by at most 560; a 160 x 120 copy gives
    // 38400 on both sides.
    if (std::abs(static_cast<int>(bw * kHeight) - static_cast<int>(bh * kWidth)) >
        static_cast<int>(kWidth + kHeight)) {
        return AssertionFailure() << "aspect " << bw << " x " << bh;
    }
    for (uint32_t y = top; y <= bottom; ++y) {
        for (uint32_t x = left; x <= right; ++x) {
            // The picture's pixel under this one's centre, or a neighbour.
            const int sx = static_cast<int>((2 * (x - left) + 1) * kWidth / (2 * bw));
            const int sy = static_cast<int>((2 * (y - top) + 1) * kHeight / (2 * bh));
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int tx = sx + dx, ty = sy + dy;
                    // Neighbours outside the picture never match, and the search stops at the
                    // first equal pixel.
                    found = tx >= 0 && ty >= 0 && tx < static_cast<int>(kWidth) &&
                            ty < static_cast<int>(kHeight) &&
                            target[static_cast<size_t>(ty) * kWidth + tx] == frame[size_t{y} * kWidth + x];
                }
            }
            if (!found) {
                return AssertionFailure() << "pixel " << x << "," << y << " is not the picture's scaled";
            }
        }
    }
    return AssertionSuccess();
}

// Every pixel is the picture's or transparent.
AssertionResult CheckPictureOrClear(const Pixels& target, const Pixels& frame)
{
    // Used by checkerboard, circle and dissolve: a shown pixel must be the picture's exact value,
    // with no blend.
    for (size_t i = 0; i < frame.size(); ++i) {
        if (frame[i] != 0 && frame[i] != target[i]) {
            return AssertionFailure() << "pixel " << i << " is neither the picture nor clear";
        }
    }
    return AssertionSuccess();
}

// Whole lines across the direction, shown in equal bands: each band shows
// its first lines.
AssertionResult CheckBlinds(const SAxes& axes, const Pixels& target, const Pixels& frame)
{
    // Each line must be entirely picture or entirely clear, judged from its pixel at k = 0. Runs
    // of shown lines are recorded as start and length.
    std::vector<uint32_t> starts, lengths;
    bool inRun = false;
    for (uint32_t c = 0; c < axes.Along(); ++c) {
        const bool shown = frame[axes.Index(c, 0)] != 0;
        for (uint32_t k = 0; k < axes.Across(); ++k) {
            const size_t i = axes.Index(c, k);
            if (frame[i] != (shown ? target[i] : 0)) {
                return AssertionFailure() << "line " << c << " is not whole";
            }
        }
        if (shown && !inRun) {
            starts.push_back(c);
            lengths.push_back(0);
        }
        if (shown) {
            ++lengths.back();
        }
        inRun = shown;
    }
    // A fully shown frame is one band over all lines and passes.
    if (starts.size() == 1 && lengths[0] == axes.Along()) {
        return AssertionSuccess();
    }
    // A partly shown frame needs at least five bands.
    if (starts.size() < 5) {
        return AssertionFailure() << starts.size() << " bands";
    }
    // Band starts must be evenly spaced, at the gap between the first two. Every band except the
    // last must show as many lines as the first.
    for (size_t i = 1; i < starts.size(); ++i) {
        if (starts[i] - starts[i - 1] != starts[1] - starts[0]) {
            return AssertionFailure() << "band " << i << " starts at " << starts[i];
        }
        if (i + 1 < starts.size() && lengths[i] != lengths[0]) {
            return AssertionFailure() << "band " << i << " shows " << lengths[i] << " lines";
        }
    }
    return AssertionSuccess();
}

// The row holds one flag per column of row y, true where the pixel is not 0.
std::vector<bool> RowPattern(const Pixels& frame, uint32_t y)
{
    std::vector<bool> row(kWidth);
    for (uint32_t x = 0; x < kWidth; ++x) {
        row[x] = frame[size_t{y} * kWidth + x] != 0;
    }
    return row;
}

// Runs counts where a true stretch starts: for 0110100 it returns 2.
int Runs(const std::vector<bool>& row)
{
    int runs = 0;
    for (size_t x = 0; x < row.size(); ++x) {
        runs += row[x] && (x == 0 || !row[x - 1]) ? 1 : 0;
    }
    return runs;
}

AssertionResult CheckChecker(const Pixels& target, const Pixels& frame)
{
    AssertionResult pixels = CheckPictureOrClear(target, frame);
    if (!pixels) {
        return pixels;
    }
    const std::vector<bool> first = RowPattern(frame, 0);
    // A full first row passes, since there are no cells left to see.
    if (std::find(first.begin(), first.end(), false) == first.end()) {
        return AssertionSuccess();  // the first row is full already
    }
    // A partly shown first row needs at least three separate stretches.
    if (Runs(first) < 3) {
        return AssertionFailure() << "the first row has " << Runs(first) << " runs";
    }
    // Any row that differs from row 0 is enough. If all 240 rows match, the pattern is stripes,
    // not cells.
    for (uint32_t y = 1; y < kHeight; ++y) {
        if (RowPattern(frame, y) != first) {
            return AssertionSuccess();
        }
    }
    return AssertionFailure() << "every row is alike: no checkerboard";
}

AssertionResult CheckCircle(const Pixels& target, const Pixels& frame)
{
    AssertionResult pixels = CheckPictureOrClear(target, frame);
    if (!pixels) {
        return pixels;
    }
    auto shown = [&](uint32_t x, uint32_t y) { return frame[size_t{y} * kWidth + x] != 0; };
    // -1 means no row has been measured yet.
    int previousWidth = -1;
    // From the centre row down; the rows above mirror these.
    for (uint32_t y = kHeight / 2; y < kHeight; ++y) {
        // Each row from 120 down must be at most one stretch and no wider than the row before it.
        const std::vector<bool> row = RowPattern(frame, y);
        if (Runs(row) > 1) {
            return AssertionFailure() << "row " << y << " is not one run";
        }
        const int width = static_cast<int>(std::count(row.begin(), row.end(), true));
        if (previousWidth >= 0 && width > previousWidth) {
            return AssertionFailure() << "row " << y << " is wider than the one nearer the centre";
        }
        previousWidth = width;
        // Column x is mirrored against 319 - x and row y against 239 - y, so row 120 is compared
        // with row 119.
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (shown(x, y) != shown(kWidth - 1 - x, y) || shown(x, y) != shown(x, kHeight - 1 - y)) {
                return AssertionFailure() << "not symmetric at " << x << "," << y;
            }
        }
    }
    // A frame with anything shown must include the centre pixel (160, 120).
    if (!IsTransparent(frame) && !shown(kWidth / 2, kHeight / 2)) {
        return AssertionFailure() << "the centre is not shown";
    }
    return AssertionSuccess();
}

// Scattered: each quarter of the picture about as far as the whole, and no
// row filled in one piece.
AssertionResult CheckDissolve(const Pixels& target, const Pixels& frame)
{
    AssertionResult pixels = CheckPictureOrClear(target, frame);
    if (!pixels) {
        return pixels;
    }
    // whole is the fraction of pixels shown in the frame.
    const double whole = static_cast<double>(frame.size() - std::count(frame.begin(), frame.end(), 0u)) /
                         static_cast<double>(frame.size());
    // Below 10% or above 90% shown, the spread is not measured.
    if (whole < 0.1 || whole > 0.9) {
        return AssertionSuccess();
    }
    for (uint32_t quarter = 0; quarter < 4; ++quarter) {
        // Quarters 0 to 3 start at (0, 0), (160, 0), (0, 120) and (160, 120), each 160 x 120.
        const uint32_t x0 = quarter % 2 * kWidth / 2, y0 = quarter / 2 * kHeight / 2;
        size_t shown = 0;
        for (uint32_t y = y0; y < y0 + kHeight / 2; ++y) {
            for (uint32_t x = x0; x < x0 + kWidth / 2; ++x) {
                shown += frame[size_t{y} * kWidth + x] != 0 ? 1 : 0;
            }
        }
        const double part = static_cast<double>(shown) / (kWidth / 2 * kHeight / 2);
        // Each quarter must lie within 0.1 of whole; at half shown, that is 0.4 to 0.6.
        if (part < whole - 0.1 || part > whole + 0.1) {
            return AssertionFailure() << "quarter " << quarter << " shows " << part << " of " << whole;
        }
    }
    // The middle row must break into at least five stretches.
    if (Runs(RowPattern(frame, kHeight / 2)) < 5) {
        return AssertionFailure() << "the middle row is not scattered";
    }
    return AssertionSuccess();
}

// One row of the parameter table.
struct SKindCase {
    const char* name;
    uint32_t effect;
    EShape shape;
    // Only slide, wipe, soft wipe and blinds read dir; the other shapes ignore it.
    EDir dir;
    // The picture does not move: a pixel's alpha only grows, frame by frame.
    bool still;
};

// Names a case in gtest's messages.
void PrintTo(const SKindCase& c, std::ostream* os) { *os << c.name << " (effect " << c.effect << ")"; }

// The axes are built for every case but used only by the directional shapes and blinds.
AssertionResult CheckFrame(const SKindCase& c, const Pixels& target, const Pixels& frame)
{
    const SAxes axes{c.dir};
    switch (c.shape) {
        case EShape::Fade:
            return CheckFade(target, frame);
        case EShape::Slide:
            return CheckCut(axes, true, target, frame);
        case EShape::Wipe:
            return CheckCut(axes, false, target, frame);
        case EShape::SoftWipe:
            return CheckSoftWipe(axes, target, frame);
        case EShape::Zoom:
            return CheckZoom(target, frame);
        case EShape::Blinds:
            return CheckBlinds(axes, target, frame);
        case EShape::Checker:
            return CheckChecker(target, frame);
        case EShape::Circle:
            return CheckCircle(target, frame);
        case EShape::Dissolve:
            return CheckDissolve(target, frame);
    }
    // This is reached only for a shape value outside the enum.
    return AssertionFailure() << "unknown shape";
}

// These are the shapes whose first frame must leave the far edge clear.
bool IsDirectional(EShape shape)
{
    return shape == EShape::Slide || shape == EShape::Wipe || shape == EShape::SoftWipe;
}

// The fixture supplies the loaded library, and each instance gets one SKindCase as its parameter.
class TransitionsTest : public CEffectTest, public ::testing::WithParamInterface<SKindCase> {};

TEST_P(TransitionsTest, EveryFrameHasTheShapeOfItsKind)
{
    const SKindCase& c = GetParam();
    CTestHost host;
    // Events, timing and the final frame are checked first, then the shape of each earlier frame.
    const Pixels target = RunEffect(host, c.effect, kWidth, kHeight);
    ExpectCompleteRun(host, target, c.effect);
    const auto& frames = host.m_vecFrames;
    ASSERT_GE(frames.size(), 3u);

    size_t visiblePrevious = 0;
    // The last frame is skipped because ExpectCompleteRun already required it to equal the
    // picture.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " of " + std::to_string(frames.size()));
        EXPECT_TRUE(CheckFrame(c, target, frames[i]));
        // What shows only grows.
        const size_t visible = frames[i].size() - std::count(frames[i].begin(), frames[i].end(), 0u);
        EXPECT_GE(visible, visiblePrevious);
        visiblePrevious = visible;
        // For still kinds, each pixel's alpha must not drop below the previous frame's. Only the
        // first dropping pixel of a frame is reported.
        if (c.still && i > 0) {
            for (size_t p = 0; p < frames[i].size(); ++p) {
                if (Alpha(frames[i][p]) < Alpha(frames[i - 1][p])) {
                    ADD_FAILURE() << "pixel " << p << " fades out";
                    break;
                }
            }
        }
    }
    if (IsDirectional(c.shape)) {
        // Early on, the far side is still clear for the background to show.
        const SAxes axes{c.dir};
        // The far edge is line Along - 1; for a right slide, that is column 0.
        for (uint32_t k = 0; k < axes.Across(); ++k) {
            ASSERT_EQ(frames[0][axes.Index(axes.Along() - 1, k)], 0u) << "far edge, across " << k;
        }
    }
}

// The repeats check the wrap: 26 = 7 + 19 and 79 = 3 + 4 * 19.
const SKindCase kKinds[] = {
    {"fade", 2, EShape::Fade, EDir::Left, true},
    {"slide_from_left", 3, EShape::Slide, EDir::Left, false},
    {"slide_from_right", 4, EShape::Slide, EDir::Right, false},
    {"slide_from_top", 5, EShape::Slide, EDir::Top, false},
    {"slide_from_bottom", 6, EShape::Slide, EDir::Bottom, false},
    {"wipe_left_to_right", 7, EShape::Wipe, EDir::Left, true},
    {"wipe_top_to_bottom", 8, EShape::Wipe, EDir::Top, true},
    {"wipe_right_to_left", 9, EShape::Wipe, EDir::Right, true},
    {"wipe_bottom_to_top", 10, EShape::Wipe, EDir::Bottom, true},
    {"soft_wipe_left_to_right", 11, EShape::SoftWipe, EDir::Left, true},
    {"soft_wipe_top_to_bottom", 12, EShape::SoftWipe, EDir::Top, true},
    {"soft_wipe_right_to_left", 13, EShape::SoftWipe, EDir::Right, true},
    {"soft_wipe_bottom_to_top", 14, EShape::SoftWipe, EDir::Bottom, true},
    {"zoom", 15, EShape::Zoom, EDir::Left, false},
    {"blinds_horizontal", 16, EShape::Blinds, EDir::Top, true},
    {"blinds_vertical", 17, EShape::Blinds, EDir::Left, true},
    {"checkerboard", 18, EShape::Checker, EDir::Left, true},
    {"circle", 19, EShape::Circle, EDir::Left, true},
    {"dissolve", 20, EShape::Dissolve, EDir::Left, true},
    // The table repeats every 19 numbers.
    {"wipe_left_to_right_again", 26, EShape::Wipe, EDir::Left, true},
    {"slide_from_left_last_number", 79, EShape::Slide, EDir::Left, false},
};

// Test names come from each case's name, so the names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, TransitionsTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<SKindCase>& info) { return info.param.name; });

}  // namespace
