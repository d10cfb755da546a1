// CLanguageText: the interface texts in the chosen language (compiled gettext
// catalogs) and the language list of Language.ini.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/MessageCatalog.h"

// Reached through Singleton<CLanguageText>; created when the main window
// initialises and kept until process exit. SelectLanguage runs on the
// user-interface thread; a translation may be asked for on any thread and
// reads the catalog chosen last.
class CLanguageText {
public:
    CLanguageText();
    virtual ~CLanguageText() = default;

    // Reads <executable folder>skin_anima/Language.ini into the maps.
    void LoadLanguageList();
    // Same, from <skinFolder>Language.ini (skinFolder ends in '/').
    void LoadLanguageList(const std::wstring& skinFolder);

    // Display name -> language code, ordered by display name.
    const std::map<std::wstring, std::wstring>& GetLanguageList() const { return m_mapLanguageCode; }
    // ISO 639 code of the user's language; empty when it cannot be had.
    std::string GetUserLanguageCode() const;
    // Switches to the catalog <messagesFolder><code>/LC_MESSAGES/<code>.mo;
    // an empty code changes nothing. A missing catalog leaves English texts.
    void SelectLanguage(const std::string& code, const std::wstring& messagesFolder);
    // Language name listed for the code (e.g. "german"), or empty.
    std::wstring GetLanguageName(const std::string& code) const;

    // Translation of an English message id, or the id itself.
    std::string TranslateUtf8(const std::string& id) const;
    std::wstring Translate(const std::wstring& id) const;

    // <executable folder>skin_anima/lang/, the folder of the catalogs.
    static std::wstring GetMessagesFolder();

private:
    void ParseLanguageList(const std::string& text);

    mutable std::mutex m_mtxCatalog;
    std::shared_ptr<const CMessageCatalog> m_pCatalog;  // null: English, guarded by m_mtxCatalog
    std::map<std::wstring, std::wstring> m_mapLanguageCode;
    std::map<std::wstring, std::wstring> m_mapLanguageName;
};
