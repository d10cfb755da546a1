// One registry hive in memory: its keys and values, read from and written to
// the REGEDIT4 text form. Internal to the registry store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace platform {
namespace detail {

struct _tagRegValue {
    std::wstring strName;  // empty: the key's default value ("@")
    E_REG_TYPE eType = E_REG_TYPE::None;
    std::wstring strData;
    uint32_t dwData = 0;
    // Value kinds this store does not handle (hex:, hex(2): ...), kept as the
    // text after '=' so that rewriting the file does not lose them.
    std::string strRaw;
};

struct _tagRegKey {
    std::wstring strPath;  // below the hive root, '\' between names; empty: the root
    std::vector<_tagRegValue> vecValues;
};

// A plain value object, used by one thread at a time. Key paths are compared
// without regard to case; a key keeps the spelling it was created with.
class CRegistryHive {
public:
    explicit CRegistryHive(const std::wstring& rootName);

    // Reads what makes sense of the text and skips the rest; never fails.
    void Parse(const std::string& text);
    std::string Serialise() const;

    _tagRegKey* FindKey(const std::wstring& path);
    // Creates the key and any missing parents; returns the key.
    _tagRegKey& CreateKey(const std::wstring& path);
    // False when the key is missing, is the root or still has subkeys.
    bool DeleteKey(const std::wstring& path);

    static _tagRegValue* FindValue(_tagRegKey& key, const std::wstring& name);
    static _tagRegValue& SetValue(_tagRegKey& key, const std::wstring& name);

    static bool EqualNoCase(const std::wstring& a, const std::wstring& b);

private:
    std::wstring m_strRoot;
    std::vector<_tagRegKey> m_vecKeys;  // in file order
};

}  // namespace detail
}  // namespace platform
