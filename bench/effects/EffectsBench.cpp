// tarnwick-bench-effects [RUNS]: draws every frame of a half-second run of
// each transition variant RUNS times (default 20) at 650 x 520 and 1300 x 1040
// and prints the median and worst time per frame beside memcpy of one frame.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Transitions.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames per run: 30 frames at 60 fps is the half-second run. Frames go from 1 to kFrames, so
// progress 0 (the opening state) is never timed and the last frame is at full progress.
constexpr uint32_t kFrames = 30;

// Converts to microseconds as a double, so short copies keep their fraction.
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct SFigures {
    double median;
    double worst;
};

// Sorts in place and takes the upper median. For example, 600 times give index 300, the 301st
// smallest, and the last element is the worst. Callers always pass at least kFrames times, because
// runs is at least 1.
SFigures Summarise(std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// A picture with varied colour and alpha, premultiplied.
std::vector<uint32_t> Picture(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Alpha stays in 128..255, and each channel is scaled by a/255 so it never exceeds
            // alpha, as premultiplied pixels require. For example, x=10, y=3 gives a=141, red
            // 10*141/255=5, green 1 and blue 9*141/255=4.
            const uint32_t a = 128 + (x + y) % 128;
            pixels[static_cast<size_t>(y) * width + x] = (a << 24) | ((x % 256 * a / 255) << 16) |
                                                         ((y % 256 * a / 255) << 8) |
                                                         ((x ^ y) % 256 * a / 255);
        }
    }
    return pixels;
}

// Keeps the compiler from dropping the frames.
volatile uint32_t g_sink;

}  // namespace

int main(int argc, char** argv)
{
    // Without an argument there are 20 runs. A non-numeric, zero or negative argument makes atoi's
    // result fall below 1, so it is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const uint32_t sizes[][2] = {{650, 520}, {1300, 1040}};
    std::printf(
        "per frame, microseconds (median / worst of %d runs x %u frames); a frame at 60 fps is 16667\n", runs,
        kFrames);
    for (const auto& size : sizes) {
        const uint32_t width = size[0], height = size[1];
        // target is the picture each transition brings in, and out receives every drawn frame.
        // Copying target into out gives the anchor that each variant's median is divided by.
        const std::vector<uint32_t> target = Picture(width, height);
        std::vector<uint32_t> out(target.size());

        std::vector<double> times;
        // The anchor takes runs x kFrames samples, the same count as each variant.
        for (int run = 0; run < runs * static_cast<int>(kFrames); ++run) {
            const Clock::time_point start = Clock::now();
            std::memcpy(out.data(), target.data(), target.size() * sizeof(uint32_t));
            times.push_back(Micros(Clock::now() - start));
            // Reading a different pixel each time into the volatile sink keeps the copy from being
            // optimised away.
            g_sink = out[static_cast<size_t>(run) % out.size()];
        }
        const SFigures anchor = Summarise(times);
        std::printf("\n%u x %u\n%-20s %10s %10s %14s\n", width, height, "variant (effect)", "median", "worst",
                    "median/memcpy");
        std::printf("%-20s %10.1f %10.1f %14s\n", "memcpy (anchor)", anchor.median, anchor.worst, "1.0");

        for (uint32_t variant = 0; variant < effects::TransitionVariantCount(); ++variant) {
            const uint32_t effect = effects::kFirstEffect + variant;
            const effects::STransition transition = effects::TransitionForEffect(effect);
            times.clear();
            for (int run = 0; run < runs; ++run) {
                for (uint32_t frame = 1; frame <= kFrames; ++frame) {
                    // Easing and the frame state are computed before the clock starts, so only
                    // DrawFrame is measured.
                    const uint32_t eased = effects::EaseProgress(frame * effects::kProgressOne / kFrames);
                    const uint32_t state = effects::FrameState(transition, width, height, eased);
                    const Clock::time_point start = Clock::now();
                    effects::DrawFrame(transition, target.data(), out.data(), width, height, state);
                    times.push_back(Micros(Clock::now() - start));
                    g_sink = out[out.size() / 2];
                }
            }
            const SFigures figures = Summarise(times);
            char name[32];
            std::snprintf(name, sizeof(name), "variant %u (%u)", variant, effect);
            std::printf("%-20s %10.1f %10.1f %14.1f\n", name, figures.median, figures.worst,
                        figures.median / std::max(anchor.median, 0.001));
        }
    }
    return 0;
}
