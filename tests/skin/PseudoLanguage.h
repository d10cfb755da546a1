// A pseudo-language for layout checks: every English text made 40 % longer,
// and a gettext catalog of such texts that the installer's language switch
// loads like a shipped one.
#pragma once

#include <string>
#include <vector>

// The text with about 40 % more characters (rounded up): each word grows by
// repeating its own letters, in proportion to its length, so the text still
// wraps at its spaces. Markup tags (<f 1>, </c>, ...) are kept as they are and
// not counted.
std::wstring PseudoTranslate(const std::wstring& sText);

// Writes a compiled catalog (.mo, UTF-8) that translates each id to its
// PseudoTranslate text. False when the file cannot be written.
bool WritePseudoCatalog(const std::string& sPath, const std::vector<std::wstring>& vecIds);

// The message ids of a compiled catalog (the header's empty id left out);
// empty when the file is missing or no catalog.
std::vector<std::wstring> CatalogIds(const std::string& sPath);
