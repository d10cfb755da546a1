// The transitions the effect library draws: which one each effect number
// selects, the easing of progress, and the drawing of one frame of a picture
// coming in, in 32-bit premultiplied pixels with integer arithmetic.
#pragma once

#include <cstdint>

namespace effects {

enum class EKind : uint8_t {
    Fade,      // all four channels scaled by the progress
    Slide,     // the picture moves in from one side
    Wipe,      // a hard edge uncovers the picture from one side
    SoftWipe,  // as Wipe, with an edge that fades over an eighth of the picture
    Zoom,      // the picture grows from the centre (nearest neighbour)
    Blinds,    // bands that each fill from their start
    Checker,   // a checkerboard whose cells fill from the left, odd cells later
    Circle,    // a circle growing from the centre
    Dissolve,  // pixels appear in a fixed pseudo-random order
};

// The side the picture or its edge comes from. Blinds use FromTop for
// horizontal bands and FromLeft for vertical ones; the other kinds without a
// direction ignore it.
enum class EDirection : uint8_t { FromLeft, FromRight, FromTop, FromBottom };

struct STransition {
    EKind kind;
    EDirection direction;
};

// Progress is fixed point: 0 is the start, kProgressOne the end.
constexpr uint32_t kProgressOne = 1u << 16;

// Lowest and highest effect number.
constexpr uint32_t kFirstEffect = 2;
constexpr uint32_t kLastEffect = 79;

bool IsEffectNumber(uint32_t effect);
// The transition of an effect number (kFirstEffect to kLastEffect): the
// variant table repeats over the numbers.
STransition TransitionForEffect(uint32_t effect);
// Number of distinct variants in the table.
uint32_t TransitionVariantCount();
// The kinds by name, comma-separated; a static string.
const char* SupportedKindNames();

// Eases linear progress (0..kProgressOne): three quarters ease-out cubic,
// one quarter linear, so that it starts fast and still moves on the last
// frames. Never decreasing; 0 and kProgressOne are fixed points.
uint32_t EaseProgress(uint32_t linear);

// The drawing state of a transition at eased progress: a whole number (a
// column count, a level, a radius) that fully decides the frame. Equal states
// draw equal frames, so a frame whose state did not change need not be drawn.
// FinalState is the state at kProgressOne.
uint32_t FrameState(const STransition& transition, uint32_t width, uint32_t height, uint32_t eased);
uint32_t FinalState(const STransition& transition, uint32_t width, uint32_t height);

// Draws the frame of a state into out (width * height pixels, rows of width)
// from the target picture; out and target must not overlap. Pixels where the
// picture is not yet visible become 0 (fully transparent). At FinalState the
// frame is the target exactly. Neither allocates nor fails.
void DrawFrame(const STransition& transition, const uint32_t* target, uint32_t* out, uint32_t width,
               uint32_t height, uint32_t state);

}  // namespace effects
