// The layout font resolves to the installed Noto family and draws the
// translated texts (Japanese, Chinese, European) without missing-glyph boxes.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>

namespace {

// Pango layout of one text in a family, on a small image surface.
class CLayout {
public:
    CLayout(const char* family, const std::string& text)
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
        m_cr = cairo_create(m_surface);
        m_layout = pango_cairo_create_layout(m_cr);
        PangoFontDescription* fd = pango_font_description_from_string(family);
        pango_font_description_set_absolute_size(fd, 14 * PANGO_SCALE);
        pango_layout_set_font_description(m_layout, fd);
        pango_font_description_free(fd);
        pango_layout_set_text(m_layout, text.c_str(), static_cast<int>(text.size()));
    }
    ~CLayout()
    {
        g_object_unref(m_layout);
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    int UnknownGlyphs() { return pango_layout_get_unknown_glyphs_count(m_layout); }

    // The families pango chose for the runs of the first line, joined by '|'.
    std::string RunFamilies()
    {
        std::string families;
        PangoLayoutLine* line = pango_layout_get_line_readonly(m_layout, 0);
        for (GSList* l = line != nullptr ? line->runs : nullptr; l != nullptr; l = l->next) {
            auto* run = static_cast<PangoGlyphItem*>(l->data);
            PangoFontDescription* fd = pango_font_describe(run->item->analysis.font);
            families += std::string(pango_font_description_get_family(fd)) + "|";
            pango_font_description_free(fd);
        }
        return families;
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    PangoLayout* m_layout;
};

}  // namespace

TEST(SkinFonts, TranslatedTextsHaveEveryGlyph)
{
    struct {
        const char* text;
        const char* script;
    } cases[] = {
        {"Install Now", "Latin"},
        {"Jetzt installieren · Installer maintenant · Instalar ahora", "European"},
        {"今すぐインストール", "Japanese"},
        {"カスタムインストール", "Japanese katakana"},
        {"立即安装 自定义安装", "Chinese"},
    };
    for (const char* family : {"Noto Sans", "Noto Sans CJK JP"})
        for (const auto& c : cases) {
            CLayout layout(family, c.text);
            EXPECT_EQ(layout.UnknownGlyphs(), 0) << family << ": " << c.script;
        }
}

TEST(SkinFonts, MissingGlyphsAreCounted)
{
    // A private-use character no font has: the check above can fail.
    CLayout layout("Noto Sans", "A\xEE\x80\x80");
    EXPECT_GT(layout.UnknownGlyphs(), 0);
}

TEST(SkinFonts, FamiliesResolveToTheNotoFonts)
{
    CLayout latin("Noto Sans", "Install Now");
    EXPECT_EQ(latin.RunFamilies(), "Noto Sans|");
    // Japanese in a Noto Sans layout is taken from the CJK family by fallback.
    CLayout japanese("Noto Sans", "今すぐ");
    EXPECT_NE(japanese.RunFamilies().find("Noto Sans CJK"), std::string::npos) << japanese.RunFamilies();
}
