// Fuzz target: the label text markup parser, with font numbers answered by
// a table of fonts, and the plain runs of the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ui/toolkit/TextMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = fuzz::AsWide(data, size);
    TFontInfo base;
    const auto fontById = [](int id) {
        TFontInfo font;
        font.iSize = 8 + (id & 15);
        font.bBold = (id & 1) != 0;
        return font;
    };
    const std::vector<TTextRun> runs = ParseTextMarkup(text, base, 0xFF102030, fontById);
    // Markup only removes tags: the runs never hold more text than the input.
    size_t total = 0;
    for (const TTextRun& run : runs) total += run.sText.size();
    if (total > text.size()) abort();
    const std::vector<TTextRun> plain = PlainTextRuns(text, base, 0xFF000000);
    size_t plainTotal = 0;
    for (const TTextRun& run : plain) plainTotal += run.sText.size();
    if (plainTotal != text.size()) abort();
    return 0;
}
