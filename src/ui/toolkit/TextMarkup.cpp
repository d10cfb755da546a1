// Markup resolution for label texts: a small tag scanner with font and colour stacks.
#include "ui/toolkit/TextMarkup.h"

#include "ui/toolkit/UIParse.h"

namespace {

struct TState {
    TFontInfo font;
    DWORDCOLOR color;
};

// Adds text to the run list with the given state. When the last run has the same colour and the
// same value in every font field, the text is appended to that run; otherwise a new run starts.
// Empty text adds nothing, so adjacent tags with no text between them never leave empty runs.
void Append(std::vector<TTextRun>& runs, const std::wstring& text, const TState& st)
{
    if (text.empty()) return;
    if (!runs.empty()) {
        TTextRun& last = runs.back();
        const TFontInfo& a = last.font;
        const TFontInfo& b = st.font;
        if (last.dwColor == st.color && a.sName == b.sName && a.iSize == b.iSize && a.bBold == b.bBold &&
            a.bItalic == b.bItalic && a.bUnderline == b.bUnderline) {
            last.sText += text;
            return;
        }
    }
    runs.push_back(TTextRun{text, st.font, st.color});
}

}  // namespace

// Markup is not looked at: non-empty text gives exactly one run, and empty text gives none.
std::vector<TTextRun> PlainTextRuns(const std::wstring& text, const TFontInfo& font, DWORDCOLOR color)
{
    std::vector<TTextRun> runs;
    if (!text.empty()) runs.push_back(TTextRun{text, font, color});
    return runs;
}

// Scans left to right, gathering literal text in pending. Before a tag changes the state, pending
// is flushed as a run in the current state. For example, "a<b>x</b>c" gives the runs "a" plain,
// "x" bold and "c" plain.
std::vector<TTextRun> ParseTextMarkup(const std::wstring& text, const TFontInfo& baseFont,
                                      DWORDCOLOR baseColor, const std::function<TFontInfo(int)>& fontById)
{
    std::vector<TTextRun> runs;
    // Each opening tag pushes the whole state, tagged with its kind, so that
    // closing tags pop back to the state before their own opening tag.
    std::vector<std::pair<wchar_t, TState>> stack;
    TState cur{baseFont, baseColor};
    std::wstring pending;

    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'<') {
            pending += text[i++];
            continue;
        }
        // An '<' with no later '>' ends the scan, and the rest of the text, including the '<', is
        // kept literally.
        size_t close = text.find(L'>', i);
        if (close == std::wstring::npos) {
            pending += text.substr(i);
            break;
        }
        // The tag text is taken exactly as written, without trimming, so "< b>" or "B" is unknown
        // and stays as text.
        std::wstring tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        // next starts as a copy of cur, so each opening tag changes only its own field on top of
        // the styles already active.
        TState next = cur;
        if (tag.size() == 2 && tag[0] == L'/' &&
            (tag[1] == L'f' || tag[1] == L'c' || tag[1] == L'b' || tag[1] == L'i' || tag[1] == L'u')) {
            // Flushing before the pop keeps the text in front of the close tag in the style being
            // closed.
            Append(runs, pending, cur);
            pending.clear();
            // Pop to the matching opening tag; an unmatched close changes nothing.
            for (size_t k = stack.size(); k > 0; --k) {
                if (stack[k - 1].first == tag[1]) {
                    cur = stack[k - 1].second;
                    stack.resize(k - 1);
                    break;
                }
            }
        } else if (tag == L"n") {
            // Only a line break is added; nothing is pushed, so a "</n>" tag is not recognised and
            // is kept as text.
            pending += L'\n';
        } else if (tag == L"b" || tag == L"i" || tag == L"u") {
            if (tag == L"b") next.font.bBold = true;
            if (tag == L"i") next.font.bItalic = true;
            if (tag == L"u") next.font.bUnderline = true;
        } else if (tag.size() > 2 && tag[0] == L'f' && tag[1] == L' ') {
            int id = 0;
            // The number must be the whole rest of the tag. Without fontById, or with a bad
            // number, the tag stays literal text.
            if (ParseInt(tag.substr(2), id) && fontById)
                next.font = fontById(id);
            else
                known = false;
        } else if (tag.size() > 2 && tag[0] == L'c' && tag[1] == L' ') {
            // Leading blanks after "c " are dropped, so "<c   #FF0000>" still parses.
            DWORDCOLOR color = 0;
            std::wstring value = tag.substr(2);
            while (!value.empty() && value[0] == L' ') value.erase(0, 1);
            if (ParseColor(value, color))
                next.color = color;
            else
                known = false;
        } else {
            known = false;
        }

        // An unknown tag goes into the text verbatim, brackets included.
        if (!known) {
            pending += text.substr(i, close - i + 1);
        } else if (tag[0] != L'/' && tag != L"n") {
            Append(runs, pending, cur);
            pending.clear();
            stack.emplace_back(tag[0], cur);
            cur = next;
        }
        i = close + 1;
    }
    // Text after tags that were never closed is simply flushed in the state still active.
    Append(runs, pending, cur);
    return runs;
}

// Only space, '\n', '\r' and '\t' count as blanks. A space is written only before a later
// non-blank character, and only when output already exists. So "  a \n b  " becomes "a b".
std::wstring CollapseSpaces(const std::wstring& text)
{
    std::wstring out;
    bool space = false;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\n' || c == L'\r' || c == L'\t') {
            space = !out.empty();
            continue;
        }
        if (space) out += L' ';
        space = false;
        out += c;
    }
    return out;
}

// Uses a default font and colour and a font lookup that always answers. As a result, any "<f N>"
// with a valid number is a known tag and is removed, not kept as text.
std::wstring MarkupToPlainText(const std::wstring& text)
{
    std::wstring joined;
    for (const TTextRun& run : ParseTextMarkup(text, TFontInfo{}, 0, [](int) { return TFontInfo{}; }))
        joined += run.sText;
    return CollapseSpaces(joined);
}
