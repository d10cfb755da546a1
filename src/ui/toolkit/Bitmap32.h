// TBitmap32: a 32-bit top-down bitmap in memory, as rendered controls and
// transition effects exchange them.
#pragma once

#include <cstdint>
#include <vector>

// pixels[y * (iStride / 4) + x] is 0xAARRGGBB with premultiplied alpha (byte
// order B, G, R, A in memory on this machine). Plain value; any thread.
struct TBitmap32 {
    int iWidth = 0;
    int iHeight = 0;
    int iStride = 0;  // bytes per row
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * (iStride / 4) + static_cast<size_t>(x)];
    }
};
