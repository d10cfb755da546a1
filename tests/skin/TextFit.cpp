// Fitting texts into label controls with the toolkit's markup parser and
// text measuring.
#include "TextFit.h"

#include "core/TextHelpers.h"
#include "ui/toolkit/LabelUI.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/RenderEngine.h"
#include "ui/toolkit/TextMarkup.h"

namespace {

// Space left for the text inside a label control, in pixels.
struct TRoom {
    int width;
    int height;
};

// Width takes off both paddings and iMargin on each side; height takes off only the paddings.
// Example: pos 0..120 with text padding 30 on each side and margin 0 leaves 120 - 30 - 30 = 60.
TRoom RoomOf(CLabelUI& label, int iMargin)
{
    const RECT rc = label.GetPos();
    const RECT& pad = label.GetTextPadding();
    return {rc.right - rc.left - pad.left - pad.right - 2 * iMargin,
            rc.bottom - rc.top - pad.top - pad.bottom};
}

// Wrapping needs the word-break style without the single-line style.
bool Wraps(const CLabelUI& label)
{
    const UINT style = label.GetTextStyle();
    return (style & DT_WORDBREAK) != 0 && (style & DT_SINGLELINE) == 0;
}

// The runs the control draws: its font and colour, its markup when it shows it.
std::vector<TTextRun> RunsOf(CPaintManagerUI& manager, const CLabelUI& label, const std::wstring& sText)
{
    const TFontInfo base = manager.GetFontInfo(label.GetFont());
    // Without markup, tags are measured as literal text in the control's own font.
    if (!label.IsShowHtml()) return PlainTextRuns(sText, base, label.GetTextColor());
    return ParseTextMarkup(sText, base, label.GetTextColor(),
                           [&manager](int id) { return manager.GetFontInfo(id); });
}

// Characters of scripts that break lines between letters, not at spaces.
bool BreaksAnywhere(wchar_t c) { return c >= 0x2E80; }

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

std::string TextMisfit(CPaintManagerUI& manager, CLabelUI& label, const std::wstring& sText, int iMargin)
{
    const TRoom room = RoomOf(label, iMargin);
    const std::vector<TTextRun> runs = RunsOf(manager, label, sText);
    const std::string roomText = " in room " + Size(room.width, room.height);
    // Controls that don't wrap are measured at width 0, as TextHeight does for them.
    if (!Wraps(label)) {
        const SIZE size = CRenderEngine::MeasureText(runs, 0);
        if (size.cx <= room.width && size.cy <= room.height) return {};
        return "one line " + Size(size.cx, size.cy) + roomText;
    }
    // A word wider than the room would be cut between two lines.
    for (const TTextRun& run : runs) {
        // Declared per run, so a word never joins text from two runs.
        std::wstring word;
        // The added space flushes the run's last word.
        const std::wstring text = run.sText + L" ";
        for (wchar_t c : text) {
            // Spaces, newlines and characters from U+2E80 up end a word and are never added to
            // one, so such characters alone never make a word.
            if (c != L' ' && c != L'\n' && !BreaksAnywhere(c)) {
                word += c;
                continue;
            }
            if (!word.empty()) {
                const SIZE size = CRenderEngine::MeasureText(PlainTextRuns(word, run.font, run.dwColor), 0);
                if (size.cx > room.width)
                    return "word \"" + WideToUtf8(word) + "\" " + std::to_string(size.cx) + " wide" +
                           roomText;
            }
            word.clear();
        }
    }
    // Width is clamped to at least 1, so a room of zero or less is not passed as 0.
    const SIZE size = CRenderEngine::MeasureText(runs, room.width > 0 ? room.width : 1);
    if (size.cx <= room.width && size.cy <= room.height) return {};
    return "wrapped " + Size(size.cx, size.cy) + roomText;
}

int TextHeight(CPaintManagerUI& manager, CLabelUI& label, const std::wstring& sText)
{
    // No margin here: the height uses the full padded width.
    const TRoom room = RoomOf(label, 0);
    return CRenderEngine::MeasureText(RunsOf(manager, label, sText), Wraps(label) ? room.width : 0).cy;
}
