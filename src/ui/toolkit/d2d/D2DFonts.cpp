// The private font collection: every font file of the font folder, as one
// DirectWrite collection, with a fallback that sends CJK text to the folder's
// CJK families. DirectWrite does not see fonts added with AddFontResourceEx.
#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <mutex>

#include "ui/toolkit/d2d/D2DSystem.h"

namespace {

// The folder last set and the fonts built from it, both guarded by mtx. The fonts are handed out
// as a shared pointer, so a layout still holding the old collection keeps it alive after the
// folder changes and pFonts is reset.
struct TFontState {
    std::mutex mtx;
    std::wstring sFolder;
    std::shared_ptr<const _tagD2DFonts> pFonts;  // null: build on next use
};

TFontState& State()
{
    // A function-local static is constructed once, on first call, even when several threads call
    // at once.
    static TFontState state;
    return state;
}

std::wstring FamilyName(IDWriteFontFamily* pFamily)
{
    ComPtr<IDWriteLocalizedStrings> names;
    if (FAILED(pFamily->GetFamilyNames(&names))) return L"";
    UINT32 index = 0;
    BOOL exists = FALSE;
    // When the en-us name is missing or the lookup fails, the family's first localized name is
    // used.
    if (FAILED(names->FindLocaleName(L"en-us", &index, &exists)) || !exists) index = 0;
    UINT32 length = 0;
    if (FAILED(names->GetStringLength(index, &length))) return L"";
    // One extra character for the terminating null GetString writes; the resize then drops it.
    std::wstring name(length + 1, L'\0');
    if (FAILED(names->GetString(index, &name[0], length + 1))) return L"";
    name.resize(length);
    return name;
}

bool HasCharacter(IDWriteFontFamily* pFamily, UINT32 ch)
{
    ComPtr<IDWriteFont> font;
    BOOL has = FALSE;
    // Only the family's normal-weight upright face is tested, so a character present only in its
    // bold or italic face counts as missing.
    return SUCCEEDED(pFamily->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                   DWRITE_FONT_STYLE_NORMAL, &font)) &&
           SUCCEEDED(font->HasCharacter(ch, &has)) && has;
}

bool IsFontFile(const std::filesystem::path& path)
{
    std::wstring ext = path.extension().wstring();
    // Lowercased so that "Font.TTF" and "font.ttf" both match.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
    return ext == L".ttf" || ext == L".ttc" || ext == L".otf";
}

// The font files of the folder in name order (the first one's family is the
// default), none when the folder cannot be read.
std::vector<std::wstring> FontFiles(const std::wstring& sFolder)
{
    std::vector<std::wstring> files;
    std::error_code ec;
    // With the error_code overloads a missing or unreadable folder sets ec and the loop never
    // starts; an error part-way stops the listing and keeps the files found so far.
    for (std::filesystem::directory_iterator it(sFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && IsFontFile(it->path())) files.push_back(it->path().wstring());
    // Sorting makes the result independent of the order the directory lists its entries.
    std::sort(files.begin(), files.end());
    return files;
}

ComPtr<IDWriteFontCollection> BuildCollection(const std::vector<std::wstring>& files)
{
    ComPtr<IDWriteFactory5> factory;
    ComPtr<IDWriteFontSetBuilder1> builder;
    // Font sets need IDWriteFactory5. Without it this returns null and BuildFonts keeps the
    // system's fonts.
    if (D2DWriteFactory() == nullptr || FAILED(D2DWriteFactory()->QueryInterface(IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateFontSetBuilder(&builder)))
        return nullptr;
    int added = 0;
    for (const std::wstring& file : files) {
        ComPtr<IDWriteFontFile> fontFile;
        // A file that cannot be referenced or added is reported and skipped; the rest still form
        // the collection.
        if (SUCCEEDED(factory->CreateFontFileReference(file.c_str(), nullptr, &fontFile)) &&
            SUCCEEDED(builder->AddFontFile(fontFile.Get())))
            ++added;
        else
            std::fprintf(stderr, "toolkit: cannot load font file %ls\n", file.c_str());
    }
    ComPtr<IDWriteFontSet> set;
    ComPtr<IDWriteFontCollection1> collection;
    // When no file was added this returns null rather than an empty collection, which sends
    // BuildFonts back to the system's fonts.
    if (added == 0 || FAILED(builder->CreateFontSet(&set)) ||
        FAILED(factory->CreateFontCollectionFromFontSet(set.Get(), &collection)))
        return nullptr;
    return collection;
}

// Every character goes to the collection's families in order, except CJK
// text, which goes first to the families that have kana and ideographs
// (Japanese forms first: the skin's CJK text is Japanese).
ComPtr<IDWriteFontFallback> BuildFallback(IDWriteFontCollection* pCollection)
{
    ComPtr<IDWriteFactory2> factory;
    ComPtr<IDWriteFontFallbackBuilder> builder;
    // Only called by BuildFonts after it has found the DirectWrite factory, so the factory is not
    // null-checked here.
    if (FAILED(D2DWriteFactory()->QueryInterface(IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateFontFallbackBuilder(&builder)))
        return nullptr;
    std::vector<std::wstring> all, cjk;
    for (UINT32 i = 0; i < pCollection->GetFontFamilyCount(); ++i) {
        ComPtr<IDWriteFontFamily> family;
        if (FAILED(pCollection->GetFontFamily(i, &family))) continue;
        std::wstring name = FamilyName(family.Get());
        if (name.empty()) continue;
        all.push_back(name);
        // A family counts as CJK only when it has both a hiragana letter and a common ideograph.
        if (HasCharacter(family.Get(), 0x3042) && HasCharacter(family.Get(), 0x4E00)) cjk.push_back(name);
    }
    // Families whose names end in " JP" move to the front, and each group keeps its order, e.g.
    // {"A SC", "B JP", "C TC"} becomes {"B JP", "A SC", "C TC"}.
    std::stable_partition(cjk.begin(), cjk.end(), [](const std::wstring& name) {
        return name.size() > 3 && name.compare(name.size() - 3, 3, L" JP") == 0;
    });
    // An empty family list adds no mapping. The pointers point into names, which outlives the
    // AddMapping call.
    auto addMapping = [&](const std::vector<DWRITE_UNICODE_RANGE>& ranges, const std::vector<std::wstring>& names) {
        if (names.empty()) return;
        std::vector<const WCHAR*> pointers;
        for (const std::wstring& name : names) pointers.push_back(name.c_str());
        builder->AddMapping(ranges.data(), static_cast<UINT32>(ranges.size()), pointers.data(),
                            static_cast<UINT32>(pointers.size()), pCollection, nullptr, nullptr, 1.0f);
    };
    // The CJK ranges are added before the catch-all mapping, so CJK characters try the CJK
    // families first.
    addMapping({{0x2E80, 0x9FFF}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF}, {0x20000, 0x3FFFF}}, cjk);
    // Every code point goes to every family of the collection, in collection order.
    addMapping({{0x0, 0x10FFFF}}, all);
    // What the folder's fonts lack (other scripts) the system's fallback may have.
    ComPtr<IDWriteFontFallback> system;
    // The system's mappings come after the folder's own. If they cannot be had, characters the
    // folder lacks get no further fallback.
    if (SUCCEEDED(factory->GetSystemFontFallback(&system))) builder->AddMappings(system.Get());
    ComPtr<IDWriteFontFallback> fallback;
    if (FAILED(builder->CreateFontFallback(&fallback))) return nullptr;
    return fallback;
}

std::shared_ptr<const _tagD2DFonts> BuildFonts(const std::wstring& sFolder)
{
    // A null collection with the default family "Segoe UI" means text is laid out with the
    // system's fonts; each early return below hands back exactly that.
    auto fonts = std::make_shared<_tagD2DFonts>();
    fonts->sDefaultFamily = L"Segoe UI";
    if (sFolder.empty() || D2DWriteFactory() == nullptr) return fonts;
    ComPtr<IDWriteFontCollection> collection = BuildCollection(FontFiles(sFolder));
    if (!collection) return fonts;
    ComPtr<IDWriteFontFamily> first;
    // A collection without any family is treated like none at all.
    if (collection->GetFontFamilyCount() == 0 || FAILED(collection->GetFontFamily(0, &first))) return fonts;
    fonts->pCollection = collection;
    fonts->sDefaultFamily = FamilyName(first.Get());
    // The fallback may be null; D2DMakeTextLayout then sets no fallback.
    fonts->pFallback = BuildFallback(collection.Get());
    return fonts;
}

}  // namespace

void D2DSetFontFolder(const std::wstring& sFolder)
{
    TFontState& state = State();
    std::lock_guard<std::mutex> lock(state.mtx);
    // SelectFonts calls this before every text operation. Returning early for an unchanged folder
    // whose fonts are built keeps the collection from being rebuilt each time.
    if (state.sFolder == sFolder && state.pFonts) return;
    state.sFolder = sFolder;
    // Only the state's reference is dropped; the next D2DCurrentFonts builds the fonts again.
    state.pFonts.reset();
}

std::shared_ptr<const _tagD2DFonts> D2DCurrentFonts()
{
    TFontState& state = State();
    std::lock_guard<std::mutex> lock(state.mtx);
    // The fonts are built while the lock is held, so concurrent first callers wait and only one
    // build happens, folder reads included.
    if (!state.pFonts) state.pFonts = BuildFonts(state.sFolder);
    return state.pFonts;
}
