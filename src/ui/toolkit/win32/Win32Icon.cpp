// Window icons from PNG files: WIC decodes to straight-alpha BGRA, which
// CreateIconIndirect takes as a 32-bit colour bitmap with an unused mask.
#include <vector>

#include "ui/toolkit/win32/Win32System.h"

// Returns null on any failure; otherwise the caller receives the new icon handle. Only the first
// frame of the file is used.
HICON W32IconFromPng(const std::wstring& sPath)
{
    IWICImagingFactory* wic = D2DImagingFactory();
    if (wic == nullptr) return nullptr;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(wic->CreateDecoderFromFilename(sPath.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                              &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(wic->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return nullptr;
    UINT width = 0, height = 0;
    // Sides are capped at 1024, so the buffer size of width*height*4 stays within UINT:
    // 1024*1024*4 is 4194304.
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 1024 || height > 1024)
        return nullptr;

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = static_cast<LONG>(width);
    header.bV5Height = -static_cast<LONG>(height);  // top-down, as WIC gives rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    // With these masks, blue is the low byte of each pixel, matching the B,G,R,A byte order that
    // WIC writes.
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (color == nullptr) return nullptr;
    HICON icon = nullptr;
    // Rows of 32 bits per pixel need no padding, so the stride is width*4; a 48-pixel row takes
    // 192 bytes.
    if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(bits)))) {
        // The alpha channel decides; the mask must exist but is ignored.
        std::vector<BYTE> maskBits(((width + 15) / 16) * 2 * height, 0);
        // Rows of a 1-bit bitmap are WORD-aligned: (width+15)/16 words of 2 bytes each. A 48-pixel
        // row gives 3 words, which is 6 bytes.
        HBITMAP mask = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, maskBits.data());
        ICONINFO info{};
        info.fIcon = TRUE;
        info.hbmColor = color;
        info.hbmMask = mask;
        if (mask != nullptr) {
            // Both bitmaps are deleted once the icon exists, since CreateIconIndirect makes its
            // own copies of them.
            icon = CreateIconIndirect(&info);
            DeleteObject(mask);
        }
    }
    // Deleted on every path once the DIB section exists, whether or not an icon was made.
    DeleteObject(color);
    return icon;
}
