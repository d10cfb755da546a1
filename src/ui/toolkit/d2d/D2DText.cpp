// DirectWrite text layouts of text runs: one paragraph, fonts and colours per
// run, wrapping, alignment and the end ellipsis, in the private collection.
#include <cmath>

#include "ui/toolkit/d2d/D2DSystem.h"

namespace {

// Layouts without a width limit are given this one: wider than any window.
constexpr float kUnbounded = 1.0e6f;

// Without a private collection the name passes through to the system's fonts. With one, a family
// the collection lacks becomes its default family: "Arial" missing from the folder is drawn in the
// first family.
std::wstring ResolveFamily(const _tagD2DFonts& fonts, const std::wstring& sFamily)
{
    if (!fonts.pCollection) return sFamily;
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (SUCCEEDED(fonts.pCollection->FindFamilyName(sFamily.c_str(), &index, &exists)) && exists) return sFamily;
    return fonts.sDefaultFamily;
}

DWRITE_FONT_WEIGHT Weight(const TD2DRun& run)
{
    return run.bBold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL;
}

DWRITE_FONT_STYLE Style(const TD2DRun& run)
{
    return run.bItalic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL;
}

}  // namespace

ComPtr<IDWriteTextLayout> D2DMakeTextLayout(const std::vector<TD2DRun>& runs, float fMaxWidth,
                                            const TD2DTextPlacement& placement, ID2D1RenderTarget* pTarget)
{
    IDWriteFactory* factory = D2DWriteFactory();
    if (runs.empty() || factory == nullptr) return nullptr;
    // The shared pointer is held for the whole function, so the collection and fallback stay alive
    // even if the folder changes meanwhile.
    std::shared_ptr<const _tagD2DFonts> fonts = D2DCurrentFonts();
    std::wstring text;
    for (const TD2DRun& run : runs) text += run.sText;
    const TD2DRun& first = runs.front();
    ComPtr<IDWriteTextFormat> format;
    // The format takes the first run's font; the per-run loop below sets every non-empty run's
    // range explicitly.
    if (FAILED(factory->CreateTextFormat(ResolveFamily(*fonts, first.sFamily).c_str(), fonts->pCollection.Get(),
                                         Weight(first), Style(first), DWRITE_FONT_STRETCH_NORMAL,
                                         static_cast<float>(first.iSize), L"en-us", &format)))
        return nullptr;
    // Words longer than the width are broken inside, as the Linux drawing does.
    if (!placement.bWrap || FAILED(format->SetWordWrapping(DWRITE_WORD_WRAPPING_EMERGENCY_BREAK)))
        format->SetWordWrapping(placement.bWrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    // Only wrapped text is aligned horizontally inside the layout; unwrapped text keeps the
    // leading alignment.
    if (placement.bWrap)
        format->SetTextAlignment(placement.eHorizontal == D2DALIGN_CENTER ? DWRITE_TEXT_ALIGNMENT_CENTER
                                 : placement.eHorizontal == D2DALIGN_END  ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                                                          : DWRITE_TEXT_ALIGNMENT_LEADING);
    // Trimming is by character with no delimiter. If the ellipsis sign cannot be made, no trimming
    // is set at all.
    if (placement.bEllipsis && !placement.bWrap) {
        ComPtr<IDWriteInlineObject> sign;
        DWRITE_TRIMMING trimming = {DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
        if (SUCCEEDED(factory->CreateEllipsisTrimmingSign(format.Get(), &sign)))
            format->SetTrimming(&trimming, sign.Get());
    }
    ComPtr<IDWriteTextFormat1> format1;
    // The fallback is set on the format, and on the layout as well, wherever each interface is
    // available.
    if (fonts->pFallback && SUCCEEDED(format.As(&format1))) format1->SetFontFallback(fonts->pFallback.Get());
    ComPtr<IDWriteTextLayout> layout;
    if (FAILED(factory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format.Get(),
                                         fMaxWidth > 0 ? fMaxWidth : kUnbounded, kUnbounded, &layout)))
        return nullptr;
    ComPtr<IDWriteTextLayout2> layout2;
    if (fonts->pFallback && SUCCEEDED(layout.As(&layout2))) layout2->SetFontFallback(fonts->pFallback.Get());
    // The ranges are in UTF-16 units, matching the concatenated text. Runs "ab", "" and "cde" give
    // {0,2}, then a skip, then {2,3}.
    UINT32 start = 0;
    for (const TD2DRun& run : runs) {
        DWRITE_TEXT_RANGE range = {start, static_cast<UINT32>(run.sText.size())};
        start += range.length;
        if (range.length == 0) continue;
        layout->SetFontFamilyName(ResolveFamily(*fonts, run.sFamily).c_str(), range);
        layout->SetFontSize(static_cast<float>(run.iSize), range);
        layout->SetFontWeight(Weight(run), range);
        layout->SetFontStyle(Style(run), range);
        layout->SetUnderline(run.bUnderline ? TRUE : FALSE, range);
        ComPtr<ID2D1SolidColorBrush> brush;
        // Measuring passes no target, so its layouts get no brushes.
        if (pTarget != nullptr && SUCCEEDED(pTarget->CreateSolidColorBrush(D2DColor(run.dwColor), &brush)))
            layout->SetDrawingEffect(brush.Get(), range);
    }
    return layout;
}

TD2DSize D2DLayoutSize(IDWriteTextLayout* pLayout)
{
    DWRITE_TEXT_METRICS metrics = {};
    if (pLayout == nullptr || FAILED(pLayout->GetMetrics(&metrics))) return TD2DSize{};
    // Subtracting 0.01 before rounding up keeps float noise from adding a unit: 20.004 gives 20,
    // while 20.5 gives 21. Trailing spaces count toward the width.
    return TD2DSize{static_cast<int>(std::ceil(metrics.widthIncludingTrailingWhitespace - 0.01f)),
                    static_cast<int>(std::ceil(metrics.height - 0.01f))};
}

TD2DSize D2DMeasureText(const std::vector<TD2DRun>& runs, int iWidth)
{
    TD2DTextPlacement placement;
    // A width greater than zero turns on wrapping at that width. Otherwise the text is measured as
    // a single line on the unbounded width.
    placement.bWrap = iWidth > 0;
    ComPtr<IDWriteTextLayout> layout =
        D2DMakeTextLayout(runs, iWidth > 0 ? static_cast<float>(iWidth) : 0.0f, placement, nullptr);
    return D2DLayoutSize(layout.Get());
}
