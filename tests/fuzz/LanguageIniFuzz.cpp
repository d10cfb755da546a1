// Fuzz target: Language.ini as the language texts load it from a skin
// folder, followed by the look-ups that read the lists.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/LanguageText.h"
#include "core/TextHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::wstring s_skinFolder = Utf8ToWide(fuzz::ScratchFolder());
    fuzz::WriteWholeFile(fuzz::ScratchFolder() + "Language.ini", data, size);

    CLanguageText texts;
    texts.LoadLanguageList(s_skinFolder);
    for (const auto& entry : texts.GetLanguageList()) {
        texts.GetLanguageName(WideToUtf8(entry.second));
    }
    texts.GetLanguageName("en");
    return 0;
}
