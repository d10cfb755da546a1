// CMessageCatalog: the translations of one compiled gettext catalog (.mo),
// read whole into memory and looked up by message id.
#pragma once

#include <string>
#include <unordered_map>

// A value: built by Parse or Load, then only read (any thread may read a
// catalog no one changes). Messages with a context or plural forms are
// kept under their plain id with their first form; the header entry (the
// empty id) and empty translations are left out.
class CMessageCatalog {
public:
    // Reads a .mo image of either byte order. False (and the catalog left
    // empty) when the image is not a catalog or any table or string lies
    // outside it.
    bool Parse(const std::string& image);
    // Parse of the file at path (UTF-8); false when it cannot be read.
    bool Load(const std::string& path);

    // The translation of id, or null when the catalog has none.
    const std::string* Find(const std::string& id) const;
    size_t Size() const { return m_mapMessages.size(); }

private:
    std::unordered_map<std::string, std::string> m_mapMessages;
};
