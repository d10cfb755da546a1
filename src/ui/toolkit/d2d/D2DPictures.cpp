// Pictures decoded with WIC into premultiplied BGRA bitmaps, cached for the
// process by path (a failed file is remembered and not retried).
#include <cstdio>
#include <map>
#include <mutex>

#include "ui/toolkit/d2d/D2DSystem.h"
#include "ui/toolkit/PictureVariant.h"

namespace {

struct TPictureCache {
    std::mutex mtx;
    std::map<std::wstring, ComPtr<IWICBitmap>> pictures;  // null: failed once
};

TPictureCache& Cache()
{
    static TPictureCache cache;
    return cache;
}

bool IsMissingFile(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// Decodes the first frame of a picture file; a missing file is reported only
// when bReportMissing.
ComPtr<IWICBitmap> Decode(const std::wstring& sPath, bool bReportMissing)
{
    IWICImagingFactory* wic = D2DImagingFactory();
    if (wic == nullptr) return nullptr;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    ComPtr<IWICBitmap> bitmap;
    HRESULT hr = wic->CreateDecoderFromFilename(sPath.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                &decoder);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = wic->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr)) hr = wic->CreateBitmapFromSource(converter.Get(), WICBitmapCacheOnLoad, &bitmap);
    if (FAILED(hr)) {
        if (bReportMissing || !IsMissingFile(hr))
            std::fprintf(stderr, "toolkit: cannot load image %ls: 0x%08lx\n", sPath.c_str(),
                         static_cast<unsigned long>(hr));
        return nullptr;
    }
    return bitmap;
}

ComPtr<IWICBitmap> Cached(const std::wstring& sPath, bool bReportMissing)
{
    TPictureCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mtx);
    auto it = cache.pictures.find(sPath);
    if (it == cache.pictures.end()) it = cache.pictures.emplace(sPath, Decode(sPath, bReportMissing)).first;
    return it->second;
}

}  // namespace

_tagD2DPicture D2DLoadPicture(const std::wstring& sPath, int iScale)
{
    // A missing variant is the usual case for most pictures: no message, and
    // the 1x picture is used.
    if (iScale >= 2) {
        ComPtr<IWICBitmap> high = Cached(HighResolutionName(sPath), false);
        if (high) return _tagD2DPicture{high, 2};
    }
    return _tagD2DPicture{Cached(sPath, true), 1};
}
