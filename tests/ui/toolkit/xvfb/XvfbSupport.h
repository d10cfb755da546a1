// Shared pieces of the real-window suites: the X tools found on PATH, serving
// the GTK windows while waiting, and root-window screenshots. The Xvfb server
// itself is the test support's CXvfbServer.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/XDisplay.h"
#include "support/WaitUntil.h"

// Serves the windows once: pending GTK events, then the posted messages.
void PumpOnce();
// Serves the windows for a while (they paint, events arrive).
void Pump(int ms);

// Serves the windows until pred holds or the time is up.
template <typename P>
bool PumpUntil(P pred, int ms)
{
    return WaitUntil(
        [&pred] {
            PumpOnce();
            return pred();
        },
        ms, 5);
}

// Runs a helper program to its end while the windows keep being served.
int RunTool(const std::vector<std::string>& args);

// A screenshot of the whole screen; At gives 0xRRGGBB.
struct TShot {
    cairo_surface_t* s = nullptr;
    TShot() = default;
    TShot(const TShot&) = delete;
    TShot& operator=(TShot&& o) noexcept
    {
        std::swap(s, o.s);
        return *this;
    }
    ~TShot()
    {
        if (s != nullptr) cairo_surface_destroy(s);
    }
    uint32_t At(int x, int y) const
    {
        const unsigned char* data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0x00FFFFFF;
    }
};

// Shoots the root window of sDisplay with ImageMagick's import (at sImport)
// through a file in sTempDir. False when a step fails.
bool TakeScreenshot(const std::string& sImport, const std::string& sDisplay, const std::string& sTempDir,
                    TShot& shot);
