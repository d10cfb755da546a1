// Resolution of the text markup that labels may carry: <f N> selects layout
// font N, <c #RRGGBB> a colour, <b>, <i>, <u> style the text, <n> breaks the
// line; each is closed by its </..> tag. Any other tag is kept as plain text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/UIRender.h"

// Splits text into runs. fontById answers a font number with its description.
// A closing tag without its opening tag is ignored; unclosed tags end with the text.
std::vector<TTextRun> ParseTextMarkup(const std::wstring& text, const TFontInfo& baseFont,
                                      DWORDCOLOR baseColor, const std::function<TFontInfo(int)>& fontById);

// Runs of the whole text in one font and colour, no markup.
std::vector<TTextRun> PlainTextRuns(const std::wstring& text, const TFontInfo& font, DWORDCOLOR color);

// The text a reader sees: markup tags resolved away, line breaks (<n> or
// real) and runs of spaces turned into one space, no space at either end.
std::wstring MarkupToPlainText(const std::wstring& text);
// The same for a text shown as it is (no markup).
std::wstring CollapseSpaces(const std::wstring& text);
