// Off-screen drawing: a WIC bitmap render target at 96 * scale DPI, so that
// layout units map to scale device pixels, read back as premultiplied BGRA.
#include <cstdio>
#include <cstring>

#include "ui/toolkit/d2d/D2DSystem.h"

namespace {

bool Failed(const char* what, HRESULT hr)
{
    std::fprintf(stderr, "toolkit: cannot %s: 0x%08lx\n", what, static_cast<unsigned long>(hr));
    return false;
}

}  // namespace

bool D2DRenderOffscreen(int iWidth, int iHeight, int iScale,
                        const std::function<void(ID2D1RenderTarget*)>& fnPaint, std::vector<uint32_t>& pixels)
{
    if (iWidth <= 0 || iHeight <= 0) return false;
    if (iScale < 1) iScale = 1;
    IWICImagingFactory* wic = D2DImagingFactory();
    ID2D1Factory* d2d = D2DFactory();
    if (wic == nullptr || d2d == nullptr) return false;
    UINT w = static_cast<UINT>(iWidth * iScale), h = static_cast<UINT>(iHeight * iScale);
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    // Software: a WIC bitmap target cannot be drawn by the graphics card.
    D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_SOFTWARE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
        96.0f * iScale, 96.0f * iScale);
    HRESULT hr = wic->CreateBitmap(w, h, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap);
    if (SUCCEEDED(hr)) hr = d2d->CreateWicBitmapRenderTarget(bitmap.Get(), props, &target);
    if (FAILED(hr)) return Failed("make an off-screen target", hr);
    // Transparent pixels carry no colour, so text cannot be sub-pixel coloured.
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    target->BeginDraw();
    target->Clear(D2D1::ColorF(0, 0, 0, 0));
    fnPaint(target.Get());
    hr = target->EndDraw();
    if (FAILED(hr)) return Failed("draw off-screen", hr);
    target.Reset();
    WICRect all = {0, 0, static_cast<INT>(w), static_cast<INT>(h)};
    ComPtr<IWICBitmapLock> lock;
    UINT stride = 0, size = 0;
    BYTE* data = nullptr;
    if (FAILED(bitmap->Lock(&all, WICBitmapLockRead, &lock)) || FAILED(lock->GetStride(&stride)) ||
        FAILED(lock->GetDataPointer(&size, &data)) || stride < w * 4 || size < stride * (h - 1) + w * 4)
        return false;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    for (UINT y = 0; y < h; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(w) * 4);
    return true;
}
