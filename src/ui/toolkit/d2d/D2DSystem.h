// The system side of the Direct2D drawing: the process's Direct2D, DirectWrite
// and WIC factories, the private font collection, decoded pictures and text
// layouts. Included only by this folder's system-side files.
#pragma once

#include "platform/SystemHeaders.h"

#include <d2d1.h>
#include <dwrite_3.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/d2d/D2DCanvas.h"

using Microsoft::WRL::ComPtr;

// The factories, made on first use and kept for the process (multi-threaded
// Direct2D factory, shared DirectWrite factory). Null when the system lacks them.
ID2D1Factory* D2DFactory();
IDWriteFactory* D2DWriteFactory();
// The WIC factory; initialises COM on the calling thread first when needed.
IWICImagingFactory* D2DImagingFactory();

// The fonts text is laid out with: the private collection of the font folder
// (null: the system's) and the fallback over its families.
struct _tagD2DFonts {
    ComPtr<IDWriteFontCollection> pCollection;
    ComPtr<IDWriteFontFallback> pFallback;
    std::wstring sDefaultFamily;  // used for a family the collection lacks
};
std::shared_ptr<const _tagD2DFonts> D2DCurrentFonts();

// A decoded picture, premultiplied BGRA, and the device pixels per 1x unit
// (2 for an "@2x" variant). Cached for the process; empty when undecodable.
struct _tagD2DPicture {
    ComPtr<IWICBitmap> pBitmap;
    int iPixelsPerUnit = 1;
};
_tagD2DPicture D2DLoadPicture(const std::wstring& sPath, int iScale);

// A text layout of the runs. With pTarget, each run's colour is set as its
// drawing effect (a brush of that target).
ComPtr<IDWriteTextLayout> D2DMakeTextLayout(const std::vector<TD2DRun>& runs, float fMaxWidth,
                                            const TD2DTextPlacement& placement, ID2D1RenderTarget* pTarget);
// The layout's size in whole layout units, rounded up.
TD2DSize D2DLayoutSize(IDWriteTextLayout* pLayout);

// 0xAARRGGBB as a Direct2D colour (straight alpha).
D2D1_COLOR_F D2DColor(uint32_t color);
