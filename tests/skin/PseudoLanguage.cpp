// The pseudo-language: lengthening texts and writing them as a gettext catalog.
#include "PseudoLanguage.h"

#include <cstdint>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>

#include "core/TextHelpers.h"

namespace {

constexpr int kGrowthPercent = 40;

// A word of the text: its place in the text and its length.
struct TWord {
    size_t pos;
    size_t len;
};

bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// The extra letters of a word: its own letters again, from the start.
std::wstring Padding(const std::wstring& word, size_t count)
{
    std::wstring letters;
    for (wchar_t c : word)
        if (std::iswalpha(static_cast<wint_t>(c))) letters += static_cast<wchar_t>(std::towlower(c));
    if (letters.empty()) letters = L"x";
    std::wstring pad;
    for (size_t i = 0; i < count; ++i) pad += letters[i % letters.size()];
    return pad;
}

constexpr uint32_t kCatalogMagic = 0x950412de;

void AppendLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::wstring PseudoTranslate(const std::wstring& sText)
{
    // Words are runs of visible characters between spaces and tags.
    std::vector<TWord> words;
    size_t visible = 0;
    for (size_t i = 0; i < sText.size();) {
        if (sText[i] == L'<') {
            size_t close = sText.find(L'>', i);
            if (close != std::wstring::npos) {
                i = close + 1;
                continue;
            }
        }
        if (IsSpace(sText[i])) {
            ++visible;
            ++i;
            continue;
        }
        size_t start = i;
        while (i < sText.size() && !IsSpace(sText[i]) && sText[i] != L'<') ++i;
        words.push_back({start, i - start});
        visible += i - start;
    }
    size_t lettersInWords = 0;
    for (const TWord& w : words) lettersInWords += w.len;
    if (lettersInWords == 0) return sText;

    // The extra characters, shared out by word length; the rest of the
    // division goes one each to the first words.
    const size_t extra = (visible * kGrowthPercent + 99) / 100;
    std::vector<size_t> share(words.size());
    size_t given = 0;
    for (size_t k = 0; k < words.size(); ++k) {
        share[k] = extra * words[k].len / lettersInWords;
        given += share[k];
    }
    for (size_t k = 0; given < extra; k = (k + 1) % words.size(), ++given) ++share[k];

    // Each word gets its padding after its last letter or digit, so that
    // trailing punctuation ("...", ":") stays at its end.
    std::wstring out = sText;
    for (size_t k = words.size(); k-- > 0;) {
        const std::wstring word = sText.substr(words[k].pos, words[k].len);
        size_t at = word.size();
        while (at > 0 && !std::iswalnum(static_cast<wint_t>(word[at - 1]))) --at;
        if (at == 0) at = word.size();
        out.insert(words[k].pos + at, Padding(word, share[k]));
    }
    return out;
}

bool WritePseudoCatalog(const std::string& sPath, const std::vector<std::wstring>& vecIds)
{
    // Sorted by id, as readers of the format may search it; the empty id
    // carries the header that names the character set.
    std::map<std::string, std::string> entries;
    entries[""] = "Content-Type: text/plain; charset=UTF-8\n";
    for (const std::wstring& id : vecIds)
        if (!id.empty()) entries[WideToUtf8(id)] = WideToUtf8(PseudoTranslate(id));

    const uint32_t count = static_cast<uint32_t>(entries.size());
    const uint32_t idTable = 28;
    const uint32_t textTable = idTable + 8 * count;
    uint32_t offset = textTable + 8 * count;
    std::string head, strings;
    AppendLe32(head, kCatalogMagic);
    AppendLe32(head, 0);  // format revision
    AppendLe32(head, count);
    AppendLe32(head, idTable);
    AppendLe32(head, textTable);
    AppendLe32(head, 0);  // no hash table
    AppendLe32(head, offset);
    std::string ids, texts;
    for (const auto& kv : entries) {
        AppendLe32(ids, static_cast<uint32_t>(kv.first.size()));
        AppendLe32(ids, offset);
        strings += kv.first + '\0';
        offset += static_cast<uint32_t>(kv.first.size() + 1);
    }
    for (const auto& kv : entries) {
        AppendLe32(texts, static_cast<uint32_t>(kv.second.size()));
        AppendLe32(texts, offset);
        strings += kv.second + '\0';
        offset += static_cast<uint32_t>(kv.second.size() + 1);
    }
    std::ofstream file(sPath, std::ios::binary);
    file << head << ids << texts << strings;
    return static_cast<bool>(file.flush());
}

std::vector<std::wstring> CatalogIds(const std::string& sPath)
{
    std::ifstream file(sPath, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto le32 = [&data](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
        return v;
    };
    std::vector<std::wstring> ids;
    if (data.size() < 28 || le32(0) != kCatalogMagic) return ids;
    const uint32_t count = le32(8);
    const uint32_t table = le32(12);
    for (uint32_t k = 0; k < count && table + 8 * (k + 1) <= data.size(); ++k) {
        const uint32_t len = le32(table + 8 * k);
        const uint32_t at = le32(table + 8 * k + 4);
        if (len == 0 || static_cast<size_t>(at) + len > data.size()) continue;
        ids.push_back(Utf8ToWide(data.substr(at, len)));
    }
    return ids;
}
