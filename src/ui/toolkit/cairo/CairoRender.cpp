// CCairoRender: rectangles, images, and pango text layout for the control tree.
#include "ui/toolkit/cairo/CairoRender.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/TextHelpers.h"
#include "ui/toolkit/ImagePlacement.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/PictureVariant.h"
#include "ui/toolkit/UIParse.h"

namespace {

// Splits an ARGB colour, with alpha in the top byte, into cairo's 0..1 channels. For example,
// 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha 128/255, about 0.502.
void SetColor(cairo_t* cr, DWORDCOLOR c)
{
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          ((c >> 24) & 0xFF) / 255.0);
}

// Holds the PNG surfaces loaded so far, keyed by full path and shared by every renderer. The mutex
// guards the map because LoadImage is static and may be reached from several renderers.
struct TImageCache {
    std::mutex mtx;
    std::map<std::wstring, cairo_surface_t*> images;  // null: failed once, not retried
    // Runs at static destruction and releases the one reference the cache holds for each loaded
    // surface; null entries mark failed loads and are skipped.
    ~TImageCache()
    {
        for (auto& kv : images)
            if (kv.second != nullptr) cairo_surface_destroy(kv.second);
    }
};

// A function-local static is built on the first call, so the cache exists before any lookup,
// whatever order the callers run in.
TImageCache& Cache()
{
    static TImageCache cache;
    return cache;
}

// Builds a pango layout of the runs: one text, attributes per run.
PangoLayout* MakeLayout(cairo_t* cr, const std::vector<TTextRun>& runs)
{
    // The layout belongs to the caller, who must release it with g_object_unref, as DrawText and
    // MeasureText do.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    for (const TTextRun& run : runs) {
        std::string piece = WideToUtf8(run.sText);
        // Pango attribute ranges are byte offsets into the UTF-8 text, so each run's range is read
        // from the string size before and after appending it. For example, runs "ab" and "é" get
        // [0,2) and [2,4), because é takes two bytes.
        guint start = static_cast<guint>(text.size());
        text += piece;
        guint end = static_cast<guint>(text.size());
        PangoFontDescription* fd = pango_font_description_new();
        pango_font_description_set_family(fd, WideToUtf8(run.font.sName).c_str());
        // An absolute size makes iSize count device units rather than points; pango sizes are in
        // 1/PANGO_SCALE steps.
        pango_font_description_set_absolute_size(fd, run.font.iSize * PANGO_SCALE);
        pango_font_description_set_weight(fd, run.font.bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(fd, run.font.bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        PangoAttribute* a = pango_attr_font_desc_new(fd);
        // pango_attr_font_desc_new copies the description, so the local one can be freed straight
        // away.
        pango_font_description_free(fd);
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs, a);
        DWORDCOLOR c = run.dwColor;
        // Pango colour channels are 16-bit. Multiplying by 257 maps 0..255 exactly onto 0..65535,
        // since 255*257 = 65535.
        a = pango_attr_foreground_new(static_cast<guint16>(((c >> 16) & 0xFF) * 257),
                                      static_cast<guint16>(((c >> 8) & 0xFF) * 257),
                                      static_cast<guint16>((c & 0xFF) * 257));
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs, a);
        // Alpha is a separate attribute, scaled the same way, so a run's top colour byte controls
        // its transparency.
        a = pango_attr_foreground_alpha_new(static_cast<guint16>(((c >> 24) & 0xFF) * 257));
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs, a);
        if (run.font.bUnderline) {
            a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
    }
    // The text is set once, after all runs are joined, so every attribute range indexes the final
    // string.
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    pango_layout_set_attributes(layout, attrs);
    // The layout keeps its own reference to the list, so this one can be dropped.
    pango_attr_list_unref(attrs);
    return layout;
}

}  // namespace

// A scale below 1 is raised to 1, so LoadImage never asks for a variant when the scale is zero or
// negative.
CCairoRender::CCairoRender(cairo_t* cr, int iScale) : m_cr(cr), m_iScale(iScale < 1 ? 1 : iScale) {}

// Undoes every cairo_save made by a PushClip that is still open, so the caller's context is left
// with the clip it had before.
CCairoRender::~CCairoRender()
{
    while (m_nClipDepth > 0) PopClip();
}

void CCairoRender::FillRect(const RECT& rc, DWORDCOLOR color)
{
    if (RectIsEmpty(rc)) return;
    SetColor(m_cr, color);
    cairo_rectangle(m_cr, rc.left, rc.top, RectWidth(rc), RectHeight(rc));
    cairo_fill(m_cr);
}

void CCairoRender::FillRoundRect(const RECT& rc, int radius, DWORDCOLOR color)
{
    if (RectIsEmpty(rc)) return;
    // The radius is capped at half the shorter side, using integer division. For example, 40x10
    // with radius 8 gives r = min(8, 5) = 5.
    double r = std::min(radius, std::min(RectWidth(rc), RectHeight(rc)) / 2);
    double x = rc.left, y = rc.top, w = RectWidth(rc), h = RectHeight(rc);
    // A new sub-path keeps the first arc from being joined to any current point left by earlier
    // drawing.
    cairo_new_sub_path(m_cr);
    // Four quarter arcs run clockwise from the top-right corner, and cairo joins each to the
    // previous one with a straight edge; a zero radius gives a plain rectangle.
    cairo_arc(m_cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(m_cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(m_cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(m_cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(m_cr);
    SetColor(m_cr, color);
    cairo_fill(m_cr);
}

void CCairoRender::DrawRect(const RECT& rc, int size, DWORDCOLOR color)
{
    if (RectIsEmpty(rc) || size <= 0) return;
    SetColor(m_cr, color);
    cairo_set_line_width(m_cr, size);
    // A stroke is centred on its path, so insetting by half the width keeps the line inside rc.
    // For example, size 2 on (0,0,10,10) strokes an 8x8 rectangle at (1,1), which covers 0..10.
    double half = size / 2.0;
    cairo_rectangle(m_cr, rc.left + half, rc.top + half, RectWidth(rc) - size, RectHeight(rc) - size);
    cairo_stroke(m_cr);
}

void CCairoRender::DrawLine(POINT from, POINT to, int size, DWORDCOLOR color)
{
    SetColor(m_cr, color);
    cairo_set_line_width(m_cr, size);
    // Adding half a unit centres a one-unit line on a pixel row, so it lands on one row instead of
    // being spread over two.
    cairo_move_to(m_cr, from.x + 0.5, from.y + 0.5);
    cairo_line_to(m_cr, to.x + 0.5, to.y + 0.5);
    cairo_stroke(m_cr);
}

cairo_surface_t* CCairoRender::LoadImage(const std::wstring& sFile, int iScale)
{
    // A name starting with '/' is used as it is. Any other name, including an empty one, is
    // appended to the resource path.
    std::wstring path =
        (!sFile.empty() && sFile[0] == L'/') ? sFile : CPaintManagerUI::GetResourcePath() + sFile;
    TImageCache& cache = Cache();
    // The lock is held across both lookup and load, so two callers cannot load or insert the same
    // path at once.
    std::lock_guard<std::mutex> lock(cache.mtx);
    if (iScale >= 2) {
        // A missing variant is the usual case for most pictures: it is
        // remembered as null without a message and the 1x picture is used.
        std::wstring path2 = HighResolutionName(path);
        // A failed variant is stored as null too, so a missing @2x file is tried only once for
        // each path.
        auto it = cache.images.find(path2);
        if (it == cache.images.end()) {
            cairo_surface_t* s = cairo_image_surface_create_from_png(WideToUtf8(path2).c_str());
            if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
                // With device scale 2, the surface's pixel size halved is its size in layout
                // units. For example, a 64x64 @2x picture covers 32x32 units, like the 1x picture.
                cairo_surface_set_device_scale(s, 2, 2);
            } else {
                // Only a missing file is silent; other failures, such as an unreadable PNG, are
                // reported.
                if (cairo_surface_status(s) != CAIRO_STATUS_FILE_NOT_FOUND)
                    std::fprintf(stderr, "toolkit: cannot load image %s: %s\n", WideToUtf8(path2).c_str(),
                                 cairo_status_to_string(cairo_surface_status(s)));
                cairo_surface_destroy(s);
                s = nullptr;
            }
            it = cache.images.emplace(path2, s).first;
        }
        // A null variant falls through to the 1x lookup below.
        if (it->second != nullptr) return it->second;
    }
    auto it = cache.images.find(path);
    // A cached entry is returned even when it is null, so a failed 1x load is neither retried nor
    // reported again.
    if (it != cache.images.end()) return it->second;
    cairo_surface_t* s = cairo_image_surface_create_from_png(WideToUtf8(path).c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "toolkit: cannot load image %s: %s\n", WideToUtf8(path).c_str(),
                     cairo_status_to_string(cairo_surface_status(s)));
        cairo_surface_destroy(s);
        s = nullptr;
    }
    // The cache keeps ownership; the returned pointer is borrowed and must not be destroyed by the
    // caller.
    cache.images[path] = s;
    return s;
}

bool CCairoRender::DrawImage(const RECT& rcItem, const std::wstring& sImage)
{
    TImageAttr attr;
    // An unparsable description or an image that won't load returns false. An image that loads but
    // that PlaceImage rejects returns true with nothing drawn.
    if (!ParseImageAttr(sImage, attr)) return false;
    cairo_surface_t* img = LoadImage(attr.sFile, m_iScale);
    if (img == nullptr) return false;
    // Picture size in layout units: a 2x variant has device scale 2.
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(img, &sx, &sy);
    // For example, a 64x48 surface with device scale 2 gives iw 32 and ih 24.
    int iw = static_cast<int>(cairo_image_surface_get_width(img) / sx);
    int ih = static_cast<int>(cairo_image_surface_get_height(img) / sy);
    RECT src, dst;
    if (!PlaceImage(attr, rcItem, iw, ih, src, dst)) return true;
    cairo_save(m_cr);
    // Clipping to dst keeps the padded extension below from painting outside the destination.
    cairo_rectangle(m_cr, dst.left, dst.top, RectWidth(dst), RectHeight(dst));
    cairo_clip(m_cr);
    cairo_translate(m_cr, dst.left, dst.top);
    // The scale maps the source rectangle onto dst. For example, a 16-unit-wide source in a
    // 32-unit-wide dst gives a factor of 2.
    cairo_scale(m_cr, static_cast<double>(RectWidth(dst)) / RectWidth(src),
                static_cast<double>(RectHeight(dst)) / RectHeight(src));
    // The negative offset is applied after the scale, so src's top-left corner lands on dst's
    // top-left corner.
    cairo_set_source_surface(m_cr, img, -src.left, -src.top);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
    // An enlarged picture (a 1x one on a doubled window) keeps its edge
    // colour up to the border instead of fading into the transparent outside.
    cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
    // A fade below 255 paints at that opacity. For example, 128 paints at about 0.5.
    if (attr.iFade < 255)
        cairo_paint_with_alpha(m_cr, attr.iFade / 255.0);
    else
        cairo_paint(m_cr);
    // Restore drops the clip, the transform and the source set above.
    cairo_restore(m_cr);
    return true;
}

void CCairoRender::DrawBitmap(const RECT& rcDest, const TBitmap32& bitmap, int iAlpha)
{
    // Rejects a buffer smaller than its declared stride and height. The stride is in bytes and
    // pixels are 32-bit, so each row needs iStride/4 entries. For example, stride 48 and height 5
    // need 12*5 = 60 pixels.
    if (RectIsEmpty(rcDest) || bitmap.iWidth <= 0 || bitmap.iHeight <= 0 ||
        bitmap.iStride < bitmap.iWidth * 4 ||
        bitmap.pixels.size() < static_cast<size_t>(bitmap.iStride / 4) * static_cast<size_t>(bitmap.iHeight))
        return;
    // Cairo only reads the pixels while painting; the bitmap outlives the call.
    cairo_surface_t* src = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_ARGB32,
        bitmap.iWidth, bitmap.iHeight, bitmap.iStride);
    cairo_save(m_cr);
    cairo_rectangle(m_cr, rcDest.left, rcDest.top, RectWidth(rcDest), RectHeight(rcDest));
    cairo_clip(m_cr);
    cairo_translate(m_cr, rcDest.left, rcDest.top);
    // Maps the bitmap's pixel grid onto rcDest. For example, a 64-pixel-wide bitmap in a
    // 32-unit-wide rectangle gives 0.5.
    cairo_scale(m_cr, static_cast<double>(RectWidth(rcDest)) / bitmap.iWidth,
                static_cast<double>(RectHeight(rcDest)) / bitmap.iHeight);
    cairo_set_source_surface(m_cr, src, 0, 0);
    // A negative alpha is raised to 0, which paints nothing visible.
    if (iAlpha < 255)
        cairo_paint_with_alpha(m_cr, (iAlpha < 0 ? 0 : iAlpha) / 255.0);
    else
        cairo_paint(m_cr);
    cairo_restore(m_cr);
    // The surface only wraps the bitmap's memory, so destroying it frees nothing the bitmap owns.
    // It is destroyed only after restore has released it as the source.
    cairo_surface_destroy(src);
}

void CCairoRender::DrawText(const RECT& rc, const std::vector<TTextRun>& runs, UINT uStyle)
{
    if (runs.empty() || RectIsEmpty(rc)) return;
    PangoLayout* layout = MakeLayout(m_cr, runs);
    int width = RectWidth(rc);
    // Wrapping needs DT_WORDBREAK without DT_SINGLELINE; when both are set, the text stays on one
    // line.
    bool multi = (uStyle & DT_WORDBREAK) && !(uStyle & DT_SINGLELINE);
    if (multi) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, (uStyle & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                           : (uStyle & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
    } else if (uStyle & DT_END_ELLIPSIS) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    double x = rc.left;
    // Pango aligns each wrapped line within the layout width itself, so wrapped text keeps x at
    // the left edge. Single-line text is placed from its measured width. For example, width 100,
    // tw 40 and DT_CENTER give x = left + 30; text wider than rc gets a negative offset and the
    // clip trims it.
    if (!multi) {
        if (uStyle & DT_CENTER)
            x = rc.left + (width - tw) / 2.0;
        else if (uStyle & DT_RIGHT)
            x = rc.right - tw;
    }
    double y = rc.top;
    // For example, height 20, th 14 and DT_VCENTER give y = top + 3.
    if (uStyle & DT_VCENTER)
        y = rc.top + (RectHeight(rc) - th) / 2.0;
    else if (uStyle & DT_BOTTOM)
        y = rc.bottom - th;
    cairo_save(m_cr);
    cairo_rectangle(m_cr, rc.left, rc.top, RectWidth(rc), RectHeight(rc));
    cairo_clip(m_cr);
    // Flooring puts text at whole units. For example, 30.5 becomes 30.
    cairo_move_to(m_cr, std::floor(x), std::floor(y));
    pango_cairo_show_layout(m_cr, layout);
    cairo_restore(m_cr);
    g_object_unref(layout);
}

SIZE CCairoRender::MeasureText(const std::vector<TTextRun>& runs, int iWidth)
{
    // With no runs the size is 0x0 and no layout is built.
    if (runs.empty()) return SIZE{};
    PangoLayout* layout = MakeLayout(m_cr, runs);
    // A width of 0 or less leaves the layout unbounded, so the result is the unwrapped size.
    if (iWidth > 0) {
        pango_layout_set_width(layout, iWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return SIZE{w, h};
}

void CCairoRender::DrawFocusRect(const RECT& rc)
{
    // A rectangle narrower or shorter than 3 units draws nothing.
    if (RectWidth(rc) < 3 || RectHeight(rc) < 3) return;
    // Dark dots first, light dots in the gaps: one of the two always shows.
    const double dash = 1.0;
    cairo_save(m_cr);
    // Antialiasing is off so each one-unit dash covers whole pixels without blended edges.
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(m_cr, 1.0);
    cairo_rectangle(m_cr, rc.left + 0.5, rc.top + 0.5, RectWidth(rc) - 1, RectHeight(rc) - 1);
    cairo_set_dash(m_cr, &dash, 1, 0);
    cairo_set_source_rgba(m_cr, 0.1, 0.1, 0.1, 1.0);
    cairo_stroke_preserve(m_cr);
    // An offset of 1 shifts the one-on, one-off pattern by a unit, so the light dashes fill the
    // dark ones' gaps. The path kept by stroke_preserve is stroked again.
    cairo_set_dash(m_cr, &dash, 1, 1);
    cairo_set_source_rgba(m_cr, 1.0, 1.0, 1.0, 1.0);
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
}

// Each push saves the state and intersects the new clip with the current one. It must be paired
// with PopClip, and any left open are popped by the destructor.
void CCairoRender::PushClip(const RECT& rc)
{
    cairo_save(m_cr);
    // A negative size becomes zero, giving an empty clip that hides all drawing until it is
    // popped.
    cairo_rectangle(m_cr, rc.left, rc.top, std::max(0, RectWidth(rc)), std::max(0, RectHeight(rc)));
    cairo_clip(m_cr);
    ++m_nClipDepth;
}

void CCairoRender::PopClip()
{
    // An extra PopClip does nothing, so it never restores a save that PushClip did not make.
    if (m_nClipDepth == 0) return;
    cairo_restore(m_cr);
    --m_nClipDepth;
}
