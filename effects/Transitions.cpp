// Frame drawing of the transitions: whole rows and runs are copied with
// memcpy and cleared with memset; only fades, soft edges, zoom and dissolve
// touch single pixels, with integer arithmetic.
#include "Transitions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace effects {

namespace {

// The variant table: effect number n draws kVariants[(n - 2) % count].
constexpr STransition kVariants[] = {
    {EKind::Fade, EDirection::FromLeft},       {EKind::Slide, EDirection::FromLeft},
    {EKind::Slide, EDirection::FromRight},     {EKind::Slide, EDirection::FromTop},
    {EKind::Slide, EDirection::FromBottom},    {EKind::Wipe, EDirection::FromLeft},
    {EKind::Wipe, EDirection::FromTop},        {EKind::Wipe, EDirection::FromRight},
    {EKind::Wipe, EDirection::FromBottom},     {EKind::SoftWipe, EDirection::FromLeft},
    {EKind::SoftWipe, EDirection::FromTop},    {EKind::SoftWipe, EDirection::FromRight},
    {EKind::SoftWipe, EDirection::FromBottom}, {EKind::Zoom, EDirection::FromLeft},
    {EKind::Blinds, EDirection::FromTop},      {EKind::Blinds, EDirection::FromLeft},
    {EKind::Checker, EDirection::FromLeft},    {EKind::Circle, EDirection::FromLeft},
    {EKind::Dissolve, EDirection::FromLeft},
};
// Nineteen entries; TransitionForEffect wraps effect numbers over this count, so effect 21 starts
// the table again at fade.
constexpr uint32_t kVariantCount = sizeof(kVariants) / sizeof(kVariants[0]);

// Blinds split the extent along their direction into at most this many bands, each of the length
// BlindBand computes.
constexpr uint32_t kBlindBands = 10;
// The longer side of the picture holds at most this many checker cells.
constexpr uint32_t kCheckerCells = 8;
// The soft wipe's fading edge spans an eighth of the extent, never less than one pixel.
constexpr uint32_t kSoftEdgeDivisor = 8;

bool IsHorizontal(EDirection direction)
{
    return direction == EDirection::FromLeft || direction == EDirection::FromRight;
}

// Length of the picture along the direction of movement.
uint32_t Extent(EDirection direction, uint32_t width, uint32_t height)
{
    // FromTop and FromBottom move along the rows, so their extent is the height.
    return IsHorizontal(direction) ? width : height;
}

uint32_t SoftEdge(uint32_t extent) { return std::max<uint32_t>(1, extent / kSoftEdgeDivisor); }

uint32_t BlindBand(EDirection direction, uint32_t width, uint32_t height)
{
    const uint32_t extent = Extent(direction, width, height);
    // Rounds up so the bands cover the whole extent: an extent of 95 gives bands of 10, the last
    // one only 5 long.
    return std::max<uint32_t>(1, (extent + kBlindBands - 1) / kBlindBands);
}

uint32_t CheckerCell(uint32_t width, uint32_t height)
{
    // Rounded up and square, so cells on the shorter side may be cut off at the edge: 200 x 100
    // gives cells of 25.
    return std::max<uint32_t>(1, (std::max(width, height) + kCheckerCells - 1) / kCheckerCells);
}

// The smallest radius, in half pixels, whose circle about the picture's
// centre holds every pixel centre strictly inside.
uint32_t CircleRadius(uint32_t width, uint32_t height)
{
    // In doubled coordinates the corner pixel's centre is (width - 1, height - 1) from the centre,
    // the largest squared distance of any pixel.
    const uint64_t w = width - 1, h = height - 1;
    const uint64_t farthest = w * w + h * h;
    auto root = static_cast<uint64_t>(std::sqrt(static_cast<double>(farthest)));
    while (root * root > farthest) {
        --root;
    }
    while ((root + 1) * (root + 1) <= farthest) {
        ++root;
    }
    // One more than the floor root makes radius squared exceed the farthest distance; 4 x 3 gives
    // farthest 13, root 3, radius 4.
    return static_cast<uint32_t>(root + 1);
}

// Largest m with m * m <= value.
int64_t IntegerSqrt(int64_t value)
{
    if (value <= 0) {
        return 0;
    }
    // The double's root can be one off for large values; the two loops correct it to the exact
    // integer floor.
    auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(value)));
    while (root * root > value) {
        --root;
    }
    while ((root + 1) * (root + 1) <= value) {
        ++root;
    }
    return root;
}

uint32_t Scaled(uint32_t length, uint32_t eased)
{
    // Maps eased progress 0..kProgressOne onto 0..length; 800 at half progress (32768) gives 400,
    // and only kProgressOne gives the whole length.
    return static_cast<uint32_t>((static_cast<uint64_t>(length) * eased) >> 16);
}

// A premultiplied pixel with all four channels scaled by level / 256
// (level 0 to 256), two channels per multiplication.
inline uint32_t ScalePixel(uint32_t pixel, uint32_t level)
{
    // Red and blue sit 16 bits apart, and 255 * 256 fits in 16 bits, so neither product carries
    // into the other; level 256 leaves 255 unchanged.
    const uint32_t rb = (((pixel & 0x00FF00FFu) * level) >> 8) & 0x00FF00FFu;
    // Alpha and green are moved down 8 bits, multiplied, and the mask keeps each product's high
    // byte in place, so no shift back is needed; 0x80FF4020 at level 128 becomes 0x407F2010.
    const uint32_t ag = (((pixel >> 8) & 0x00FF00FFu) * level) & 0xFF00FF00u;
    return rb | ag;
}

void ScaleRun(const uint32_t* source, uint32_t* out, uint32_t count, uint32_t level)
{
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = ScalePixel(source[i], level);
    }
}

void Copy(const uint32_t* source, uint32_t* out, size_t count)
{
    // Runs of zero length are frequent at the first and last states; they make no library call.
    if (count > 0) {
        std::memcpy(out, source, count * sizeof(uint32_t));
    }
}

void Clear(uint32_t* out, size_t count)
{
    if (count > 0) {
        std::memset(out, 0, count * sizeof(uint32_t));
    }
}

// The dissolve order: a fixed pseudo-random rank 0..255 per pixel of a
// 64 x 64 tile, made once; each band of 64 rows shifts the tile sideways so
// that the repetition does not line up.
constexpr uint32_t kDissolveTile = 64;

uint32_t HashRank(uint32_t x, uint32_t y)
{
    // Mixes both coordinates with multiply and xor-shift steps so that neighbouring pixels get
    // unrelated ranks.
    uint32_t h = x * 0x9E3779B1u ^ (y * 0x85EBCA77u + 0x165667B1u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The top byte of the mixed value is the rank, 0 to 255.
    return h >> 24;
}

const uint8_t* DissolveTile()
{
    // A function-local static, built on the first call and shared by every later dissolve frame.
    static const std::array<uint8_t, kDissolveTile* kDissolveTile> tile = [] {
        std::array<uint8_t, kDissolveTile * kDissolveTile> ranks{};
        for (uint32_t y = 0; y < kDissolveTile; ++y) {
            for (uint32_t x = 0; x < kDissolveTile; ++x) {
                ranks[y * kDissolveTile + x] = static_cast<uint8_t>(HashRank(x, y));
            }
        }
        return ranks;
    }();
    return tile.data();
}

void DrawFade(const uint32_t* target, uint32_t* out, size_t count, uint32_t level)
{
    for (size_t i = 0; i < count; ++i) {
        out[i] = ScalePixel(target[i], level);
    }
}

void DrawSlide(EDirection direction, const uint32_t* target, uint32_t* out, uint32_t width, uint32_t height,
               uint32_t shown)
{
    // DrawFrame calls the drawing helpers only with states below FinalState, so shown is less than
    // the extent here and in the other helpers.
    const size_t w = width;
    switch (direction) {
        case EDirection::FromLeft:
            // The picture's right part is at the left edge.
            for (size_t y = 0; y < height; ++y) {
                // With width 100 and shown 30, target columns 70..99 land in out columns 0..29 and
                // columns 30..99 are cleared.
                Copy(target + y * w + (width - shown), out + y * w, shown);
                Clear(out + y * w + shown, width - shown);
            }
            break;
        case EDirection::FromRight:
            for (size_t y = 0; y < height; ++y) {
                Clear(out + y * w, width - shown);
                Copy(target + y * w, out + y * w + (width - shown), shown);
            }
            break;
        case EDirection::FromTop:
            // Rows are contiguous, so the bottom shown rows of the target move to the top in a
            // single copy.
            Copy(target + (height - shown) * w, out, shown * w);
            Clear(out + shown * w, (height - shown) * w);
            break;
        case EDirection::FromBottom:
            Clear(out, (height - shown) * w);
            Copy(target, out + (height - shown) * w, shown * w);
            break;
    }
}

void DrawWipe(EDirection direction, const uint32_t* target, uint32_t* out, uint32_t width, uint32_t height,
              uint32_t shown)
{
    const size_t w = width;
    switch (direction) {
        case EDirection::FromLeft:
            for (size_t y = 0; y < height; ++y) {
                // Unlike the slide, the target's columns stay where they are; only the uncovered
                // part grows.
                Copy(target + y * w, out + y * w, shown);
                Clear(out + y * w + shown, width - shown);
            }
            break;
        case EDirection::FromRight:
            for (size_t y = 0; y < height; ++y) {
                Clear(out + y * w, width - shown);
                // The rightmost shown columns keep their own place, the rest of the row is
                // cleared.
                Copy(target + y * w + (width - shown), out + y * w + (width - shown), shown);
            }
            break;
        case EDirection::FromTop:
            Copy(target, out, shown * w);
            Clear(out + shown * w, (height - shown) * w);
            break;
        case EDirection::FromBottom:
            Clear(out, (height - shown) * w);
            Copy(target + (height - shown) * w, out + (height - shown) * w, shown * w);
            break;
    }
}

// The soft edge: at distance c from the side it comes from, a pixel's level
// is (position - c) * 256 / edge, clamped to 0..256. Along the direction the
// picture is full on [0, full), partial on [full, band) and clear beyond.
void DrawSoftWipe(EDirection direction, const uint32_t* target, uint32_t* out, uint32_t width,
                  uint32_t height, uint32_t position)
{
    const uint32_t extent = Extent(direction, width, height);
    const uint32_t edge = SoftEdge(extent);
    const int64_t pos = position;
    const auto full = static_cast<uint32_t>(std::clamp<int64_t>(pos - edge + 1, 0, extent));
    const auto band = static_cast<uint32_t>(std::clamp<int64_t>(pos, 0, extent));
    auto level = [&](uint32_t c) { return static_cast<uint32_t>((pos - c) * 256 / edge); };
    const size_t w = width;

    if (IsHorizontal(direction)) {
        const bool fromLeft = direction == EDirection::FromLeft;
        for (size_t y = 0; y < height; ++y) {
            const uint32_t* src = target + y * w;
            uint32_t* dst = out + y * w;
            if (fromLeft) {
                Copy(src, dst, full);
                for (uint32_t x = full; x < band; ++x) {
                    dst[x] = ScalePixel(src[x], level(x));
                }
                Clear(dst + band, width - band);
            } else {
                Clear(dst, width - band);
                // Mirror of the left case: the distance from the right side, width - 1 - x, takes
                // the place of x.
                for (uint32_t x = width - band; x < width - full; ++x) {
                    dst[x] = ScalePixel(src[x], level(width - 1 - x));
                }
                Copy(src + (width - full), dst + (width - full), full);
            }
        }
        return;
    }
    for (uint32_t c = 0; c < height; ++c) {
        // c counts rows from the side the edge comes from, so one loop serves both vertical
        // directions.
        const size_t y = direction == EDirection::FromTop ? c : height - 1 - c;
        if (c < full) {
            Copy(target + y * w, out + y * w, width);
        } else if (c < band) {
            // A whole row shares one level in the vertical directions.
            ScaleRun(target + y * w, out + y * w, width, level(c));
        } else {
            Clear(out + y * w, width);
        }
    }
}

// The picture scaled by size / max(width, height) about the centre, nearest
// neighbour sampled at pixel centres.
void DrawZoom(const uint32_t* target, uint32_t* out, uint32_t width, uint32_t height, uint32_t size)
{
    const uint32_t longest = std::max(width, height);
    // Both sides use the same factor, so the aspect ratio holds; 200 x 100 at size 50 gives 50 x
    // 25.
    const auto sw = static_cast<uint32_t>(static_cast<uint64_t>(width) * size / longest);
    const auto sh = static_cast<uint32_t>(static_cast<uint64_t>(height) * size / longest);
    const size_t w = width;
    // At small sizes a side can round to zero; the frame is then all clear, and the step divisions
    // below are avoided.
    if (sw == 0 || sh == 0) {
        Clear(out, w * height);
        return;
    }
    const uint32_t x0 = (width - sw) / 2, y0 = (height - sh) / 2;
    // Source pixels per output pixel in 16.16; the 50 x 25 example steps 4 source columns per
    // output column.
    const auto stepX = static_cast<uint32_t>((static_cast<uint64_t>(width) << 16) / sw);
    const auto stepY = static_cast<uint32_t>((static_cast<uint64_t>(height) << 16) / sh);
    Clear(out, y0 * w);
    // Starting half a step in samples at output pixel centres: the example reads source columns 2,
    // 6, 10 and on.
    uint32_t accY = stepY / 2;
    for (uint32_t y = y0; y < y0 + sh; ++y, accY += stepY) {
        const uint32_t* src = target + std::min(accY >> 16, height - 1) * w;
        uint32_t* dst = out + y * w;
        Clear(dst, x0);
        uint32_t accX = stepX / 2;
        for (uint32_t x = x0; x < x0 + sw; ++x, accX += stepX) {
            dst[x] = src[std::min(accX >> 16, width - 1)];
        }
        Clear(dst + x0 + sw, width - x0 - sw);
    }
    Clear(out + (y0 + sh) * w, (height - y0 - sh) * w);
}

void DrawBlinds(EDirection direction, const uint32_t* target, uint32_t* out, uint32_t width, uint32_t height,
                uint32_t shown)
{
    // With FromTop the bands are groups of rows, otherwise groups of columns; either way the first
    // shown lines of each band are copied.
    const uint32_t bandSize = BlindBand(direction, width, height);
    const size_t w = width;
    if (!IsHorizontal(direction)) {
        for (uint32_t y = 0; y < height; ++y) {
            // Height 95 (bands of 10) with shown 4 copies rows 0..3, 10..13 and so on, the last
            // band being rows 90..94.
            if (y % bandSize < shown) {
                Copy(target + y * w, out + y * w, width);
            } else {
                Clear(out + y * w, width);
            }
        }
        return;
    }
    for (size_t y = 0; y < height; ++y) {
        // The last column band may be shorter than bandSize, so the copy is capped at its length.
        for (uint32_t start = 0; start < width; start += bandSize) {
            const uint32_t length = std::min(bandSize, width - start);
            const uint32_t copied = std::min(shown, length);
            Copy(target + y * w + start, out + y * w + start, copied);
            Clear(out + y * w + start + copied, length - copied);
        }
    }
}

// Even cells fill during the first half of the state range, odd cells during
// the second.
void DrawChecker(const uint32_t* target, uint32_t* out, uint32_t width, uint32_t height, uint32_t position)
{
    const uint32_t cell = CheckerCell(width, height);
    // States 0..cell fill the even cells; with cell 25 and position 30 the even cells are full and
    // the odd ones 5 columns in.
    const uint32_t even = std::min(position, cell);
    const uint32_t odd = position > cell ? std::min(position - cell, cell) : 0;
    const size_t w = width;
    for (size_t y = 0; y < height; ++y) {
        const uint32_t row = static_cast<uint32_t>(y) / cell;
        for (uint32_t start = 0, column = 0; start < width; start += cell, ++column) {
            const uint32_t length = std::min(cell, width - start);
            // A cell's parity is that of its row plus column index; every row of a cell copies the
            // same leading columns, so each cell fills from its left side.
            const uint32_t copied = std::min(((row + column) & 1) == 0 ? even : odd, length);
            Copy(target + y * w + start, out + y * w + start, copied);
            Clear(out + y * w + start + copied, length - copied);
        }
    }
}

// Pixel centres strictly inside the circle of radius (half pixels) about the
// picture's centre; in doubled coordinates a centre is (2x + 1 - width,
// 2y + 1 - height).
void DrawCircle(const uint32_t* target, uint32_t* out, uint32_t width, uint32_t height, uint32_t radius)
{
    const int64_t r2 = static_cast<int64_t>(radius) * radius;
    const size_t w = width;
    for (uint32_t y = 0; y < height; ++y) {
        // dy is the doubled vertical distance from the centre, matching the radius in half pixels.
        const int64_t dy = 2 * static_cast<int64_t>(y) + 1 - height;
        const int64_t room = r2 - dy * dy;
        uint32_t* dst = out + y * w;
        // No pixel centre of this row lies strictly inside the circle.
        if (room <= 0) {
            Clear(dst, width);
            continue;
        }
        // |2x + 1 - width| <= m, m the largest value with m * m < room.
        const int64_t m = IntegerSqrt(room - 1);
        // lo rounds (width - 1 - m) / 2 up and hi rounds (width - 1 + m) / 2 down; width 4, height
        // 3, radius 3 gives m 2 on row 0 and columns 1..2.
        const int64_t lo = std::max<int64_t>(0, (static_cast<int64_t>(width) - 1 - m + 1) / 2);
        const int64_t hi = std::min<int64_t>(width - 1, (static_cast<int64_t>(width) - 1 + m) / 2);
        // Happens when m is smaller than the smallest |2x + 1 - width| the width's parity allows,
        // as width 4 with m 0.
        if (lo > hi) {
            Clear(dst, width);
            continue;
        }
        Clear(dst, static_cast<size_t>(lo));
        Copy(target + y * w + lo, dst + lo, static_cast<size_t>(hi - lo + 1));
        Clear(dst + hi + 1, static_cast<size_t>(width - 1 - hi));
    }
}

// A pixel shows once its rank is below the level; branch-free, since the
// ranks are random.
void DrawDissolve(const uint32_t* target, uint32_t* out, uint32_t width, uint32_t height, uint32_t level)
{
    const uint8_t* tile = DissolveTile();
    const size_t w = width;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* ranks = tile + (y % kDissolveTile) * kDissolveTile;
        // Each band of 64 rows shifts the tile 23 columns further, so the pattern does not repeat
        // straight down.
        const uint32_t shift = (y / kDissolveTile) * 23;
        const uint32_t* src = target + y * w;
        uint32_t* dst = out + y * w;
        for (uint32_t x = 0; x < width; ++x) {
            // The comparison gives 0 or 1, and 0 minus it is either all bits set or none, keeping
            // or zeroing the whole pixel.
            const uint32_t mask = 0u - static_cast<uint32_t>(ranks[(x + shift) % kDissolveTile] < level);
            dst[x] = src[x] & mask;
        }
    }
}

}  // namespace

bool IsEffectNumber(uint32_t effect) { return effect >= kFirstEffect && effect <= kLastEffect; }

STransition TransitionForEffect(uint32_t effect)
{
    if (!IsEffectNumber(effect)) {
        // Numbers outside 2..79 fall back to the first variant, the fade.
        return kVariants[0];
    }
    return kVariants[(effect - kFirstEffect) % kVariantCount];
}

uint32_t TransitionVariantCount() { return kVariantCount; }

const char* SupportedKindNames()
{
    return "fade,slide-left,slide-right,slide-top,slide-bottom,wipe-left,wipe-top,wipe-right,wipe-bottom,"
           "soft-wipe-left,soft-wipe-top,soft-wipe-right,soft-wipe-bottom,zoom,blinds-horizontal,"
           "blinds-vertical,checkerboard,circle,dissolve";
}

uint32_t EaseProgress(uint32_t linear)
{
    // Inputs above kProgressOne are treated as kProgressOne.
    const uint64_t t = std::min(linear, kProgressOne);
    const uint64_t rest = kProgressOne - t;
    // rest is at most 2 ^ 16, so its cube fits in 64 bits; the cube carries 48 fraction bits, and
    // shifting 32 leaves 16.16.
    const uint64_t cube = (rest * rest * rest) >> 32;  // (1 - t)^3 in 16.16
    const uint64_t cubic = kProgressOne - cube;
    // At half progress (32768) the cube is 8192, cubic 57344, and the result (3 * 57344 + 32768) /
    // 4 = 51200, about 0.78.
    return static_cast<uint32_t>((3 * cubic + t) / 4);
}

uint32_t FinalState(const STransition& transition, uint32_t width, uint32_t height)
{
    switch (transition.kind) {
        case EKind::Fade:
        case EKind::Dissolve:
            // Fade and dissolve states are levels on the 0..256 scale that ScalePixel and the
            // dissolve ranks use.
            return 256;
        case EKind::Slide:
        case EKind::Wipe:
            return Extent(transition.direction, width, height);
        case EKind::SoftWipe: {
            // The far line turns full when the edge's position is edge - 1
            // past it.
            const uint32_t extent = Extent(transition.direction, width, height);
            // An extent of 80 (edge 10) ends at 89, where full reaches 80 and the whole picture is
            // shown.
            return extent + SoftEdge(extent) - 1;
        }
        case EKind::Zoom:
            return std::max(width, height);
        case EKind::Blinds:
            return BlindBand(transition.direction, width, height);
        case EKind::Checker:
            return 2 * CheckerCell(width, height);
        case EKind::Circle:
            return CircleRadius(width, height);
    }
    return 0;
}

uint32_t FrameState(const STransition& transition, uint32_t width, uint32_t height, uint32_t eased)
{
    // Because Scaled needs full progress to reach the final state, only the last eased step yields
    // the exact target.
    return Scaled(FinalState(transition, width, height), std::min(eased, kProgressOne));
}

void DrawFrame(const STransition& transition, const uint32_t* target, uint32_t* out, uint32_t width,
               uint32_t height, uint32_t state)
{
    const size_t count = static_cast<size_t>(width) * height;
    // An empty picture has nothing to draw, and FinalState is not needed.
    if (count == 0) {
        return;
    }
    // Any state at or past the final one draws the target unchanged, so the helpers below never
    // see the end state.
    if (state >= FinalState(transition, width, height)) {
        Copy(target, out, count);
        return;
    }
    switch (transition.kind) {
        case EKind::Fade:
            // The state serves directly as the 0..256 level.
            DrawFade(target, out, count, state);
            break;
        case EKind::Slide:
            DrawSlide(transition.direction, target, out, width, height, state);
            break;
        case EKind::Wipe:
            DrawWipe(transition.direction, target, out, width, height, state);
            break;
        case EKind::SoftWipe:
            DrawSoftWipe(transition.direction, target, out, width, height, state);
            break;
        case EKind::Zoom:
            DrawZoom(target, out, width, height, state);
            break;
        case EKind::Blinds:
            DrawBlinds(transition.direction, target, out, width, height, state);
            break;
        case EKind::Checker:
            DrawChecker(target, out, width, height, state);
            break;
        case EKind::Circle:
            DrawCircle(target, out, width, height, state);
            break;
        case EKind::Dissolve:
            DrawDissolve(target, out, width, height, state);
            break;
    }
}

}  // namespace effects
