// CLanguageText: reading Language.ini, switching gettext catalogs and
// translating message ids.
#include "core/LanguageText.h"

#include <cstdio>

#include "core/SkinFolder.h"
#include "core/TextHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/Locale.h"

namespace {

// The whole list is read into one 1024-byte buffer that also holds the
// terminating zero. Of a longer file only the first 1023 bytes are read; a
// line cut by that limit has no "\r\n" after it and so is not taken.
constexpr size_t kListBufferBytes = 1024;

}  // namespace

CLanguageText::CLanguageText() = default;

void CLanguageText::LoadLanguageList() { LoadLanguageList(SkinFolderOf(platform::GetExecutableFolder())); }

void CLanguageText::LoadLanguageList(const std::wstring& skinFolder)
{
    const std::wstring path = skinFolder + L"Language.ini";
    // The list names the languages offered; one that someone else could
    // have written is not read (the list then stays empty, as without it).
    if (platform::IsRefusedFile(path)) return;
    FILE* f = platform::OpenFile(path, "rb");
    if (f == nullptr) {
        return;
    }
    char buffer[kListBufferBytes] = {};
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        size = std::ftell(f);
        std::rewind(f);
    }
    if (size > 0) {
        size_t wanted = static_cast<size_t>(size) < kListBufferBytes - 1 ? static_cast<size_t>(size)
                                                                         : kListBufferBytes - 1;
        if (std::fread(buffer, 1, wanted, f) == wanted) {
            // The buffer is a zero-terminated byte string: a NUL in the
            // file ends the text there.
            ParseLanguageList(std::string(buffer));
        }
    }
    std::fclose(f);
}

void CLanguageText::ParseLanguageList(const std::string& text)
{
    // The first line is a header whatever it holds; only lines followed by
    // "\r\n" count, and the first empty line ends the list.
    size_t pos = text.find("\r\n");
    if (pos == std::string::npos) {
        return;
    }
    pos += 2;
    for (;;) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos || end == pos) {
            break;
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;

        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            continue;
        }
        std::string display = line.substr(0, eq);
        std::string rest = line.substr(eq + 1);
        std::string code = rest;
        size_t eq2 = rest.find('=');
        if (eq2 != std::string::npos && eq2 > 0) {
            code = rest.substr(0, eq2);
            m_mapLanguageName.emplace(Utf8ToWide(code), Utf8ToWide(rest.substr(eq2 + 1)));
        }
        m_mapLanguageCode.emplace(Utf8ToWide(display), Utf8ToWide(code));
    }
}

std::string CLanguageText::GetUserLanguageCode() const { return platform::GetUserLanguageCode(); }

void CLanguageText::SelectLanguage(const std::string& code, const std::wstring& messagesFolder)
{
    if (code.empty()) {
        return;
    }
    // A catalog that someone else could have written is treated as missing,
    // as is one that cannot be read: the texts are English then.
    const std::wstring wideCode = Utf8ToWide(code);
    const std::wstring catalog = messagesFolder + wideCode + L"/LC_MESSAGES/" + wideCode + L".mo";
    std::shared_ptr<CMessageCatalog> chosen;
    if (!platform::IsRefusedFile(catalog)) {
        chosen = std::make_shared<CMessageCatalog>();
        if (!chosen->Load(WideToUtf8(catalog))) chosen.reset();
    }
    std::lock_guard<std::mutex> lock(m_mtxCatalog);
    m_pCatalog = std::move(chosen);
}

std::wstring CLanguageText::GetLanguageName(const std::string& code) const
{
    auto it = m_mapLanguageName.find(Utf8ToWide(code));
    return it == m_mapLanguageName.end() ? std::wstring() : it->second;
}

std::string CLanguageText::TranslateUtf8(const std::string& id) const
{
    std::shared_ptr<const CMessageCatalog> catalog;
    {
        std::lock_guard<std::mutex> lock(m_mtxCatalog);
        catalog = m_pCatalog;
    }
    const std::string* text = catalog != nullptr ? catalog->Find(id) : nullptr;
    return text != nullptr ? *text : id;
}

std::wstring CLanguageText::Translate(const std::wstring& id) const
{
    return Utf8ToWide(TranslateUtf8(WideToUtf8(id)));
}

std::wstring CLanguageText::GetMessagesFolder()
{
    return SkinFolderOf(platform::GetExecutableFolder()) + L"lang/";
}
