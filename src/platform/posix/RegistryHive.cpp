// Parsing and writing of REGEDIT4 hive text, and the key tree operations.
#include "platform/posix/RegistryHive.h"

#include <cstdio>
#include <cwctype>
#include <vector>

#include "platform/RegistryNames.h"
#include "platform/TextCodec.h"

namespace platform {
namespace detail {

namespace {

// "A\\B\\C" gives "A\\B", and "A" gives "", the root key. CreateKey's recursion stops there.
std::wstring ParentPath(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Quoted text starting at text[pos] == '"'. On success pos is past the
// closing quote. \\ \" \n \r are escapes; any other backslash stays as is.
bool ParseQuoted(const std::string& text, size_t& pos, std::string& out)
{
    out.clear();
    // The caller must have text[pos] == '"'; scanning starts just after it.
    for (size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        // Any other escape is kept as is: a backslash followed by 't' stays as two characters. A
        // backslash as the very last character is copied, and then no closing quote is found.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '\\' || next == '"') {
                out += next;
                ++i;
                continue;
            }
            if (next == 'n' || next == 'r') {
                out += next == 'n' ? '\n' : '\r';
                ++i;
                continue;
            }
        }
        out += c;
    }
    // No closing quote: pos is unchanged and out holds the partial text.
    return false;
}

// Inverse of ParseQuoted for its four escapes. Escaping works on the native-encoded bytes, so
// multibyte characters pass through untouched.
std::string Quote(const std::wstring& text)
{
    std::string out = "\"";
    for (const char c : ToNative(text)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
                break;
        }
    }
    out += '"';
    return out;
}

// The value of one hexadecimal digit, either case.
bool HexDigit(char c, uint32_t& digit)
{
    if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
        return false;
    }
    return true;
}

// Accepts "dword:" followed by one to eight hex digits; trailing spaces and tabs are ignored, and
// a space after the colon fails. "dword:0000002a" gives 42. The eight-digit cap keeps the shifts
// within 32 bits.
bool ParseDword(const std::string& text, uint32_t& value)
{
    static const char kPrefix[] = "dword:";
    if (text.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) {
        return false;
    }
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    const size_t begin = sizeof(kPrefix) - 1;
    if (end <= begin || end - begin > 8) {
        return false;
    }
    uint32_t result = 0;
    for (size_t i = begin; i < end; ++i) {
        uint32_t digit = 0;
        if (!HexDigit(text[i], digit)) {
            return false;
        }
        result = (result << 4) | digit;
    }
    value = result;
    return true;
}

// The text of a "hex(2):" value: comma-separated bytes, continued over lines
// with a trailing '\', holding UTF-16LE units up to the first NUL. False for
// any other value or a malformed one.
bool DecodeExpandString(const std::string& raw, std::wstring& text)
{
    static const char kPrefix[] = "hex(2):";
    if (raw.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) {
        return false;
    }
    std::vector<uint8_t> bytes;
    int digits = 0;
    uint32_t current = 0;
    for (size_t i = sizeof(kPrefix) - 1; i < raw.size(); ++i) {
        const char c = raw[i];
        // Any separator ends the current byte. "hex(2):41,00,\\" followed by the line "  42,00"
        // yields bytes 41 00 42 00, which is "AB". Parse joins continuation lines with '\n', which
        // is why '\n' is a separator.
        if (c == ',' || c == '\\' || c == '\n' || c == ' ' || c == '\t') {
            if (digits > 0) {
                bytes.push_back(static_cast<uint8_t>(current));
            }
            digits = 0;
            current = 0;
            continue;
        }
        uint32_t digit = 0;
        if (!HexDigit(c, digit)) {
            return false;
        }
        // More than two digits in one group fails, so every byte fits in 0..0xFF.
        if (++digits > 2) {
            return false;
        }
        current = (current << 4) | digit;
    }
    if (digits > 0) {
        bytes.push_back(static_cast<uint8_t>(current));
    }
    std::wstring out;
    // Pairs of bytes form little-endian units. An odd final byte is ignored, and the first zero
    // unit ends the text along with anything after it.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint32_t unit = bytes[i] | (static_cast<uint32_t>(bytes[i + 1]) << 8);
        if (unit == 0) {
            break;
        }
        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both
        // units are consumed.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = bytes[i + 2] | (static_cast<uint32_t>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        // Reached by a high surrogate without a valid low one after it, and by a stray low
        // surrogate.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            return false;  // a lone surrogate has no text
        }
        out.push_back(static_cast<wchar_t>(unit));
    }
    text = out;
    return true;
}

}  // namespace

// The root name is matched against section headers in Parse and written back by Serialise.
CRegistryHive::CRegistryHive(const std::wstring& rootName) : m_strRoot(rootName) {}

// The sizes must match first. Then characters are compared one by one, equal as they stand or
// after towupper, which follows the current C locale.
bool CRegistryHive::EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] &&
            std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A linear search that ignores case. The pointer refers into m_vecKeys and is invalidated by any
// later CreateKey push or DeleteKey erase.
_tagRegKey* CRegistryHive::FindKey(const std::wstring& path)
{
    for (_tagRegKey& key : m_vecKeys) {
        if (EqualNoCase(key.strPath, path)) {
            return &key;
        }
    }
    return nullptr;
}

// Parents are created first, so every parent precedes its children in m_vecKeys and Serialise
// writes them in that order. On an empty hive, "A\\B" adds "", "A" and "A\\B".
_tagRegKey& CRegistryHive::CreateKey(const std::wstring& path)
{
    if (_tagRegKey* existing = FindKey(path)) {
        return *existing;
    }
    if (!path.empty()) {
        CreateKey(ParentPath(path));
    }
    m_vecKeys.push_back(_tagRegKey{path, {}});
    // This reference is also invalidated by the next key added to the vector.
    return m_vecKeys.back();
}

// Deletes leaf keys only. The scan checks every entry for a descendant before erasing anything.
bool CRegistryHive::DeleteKey(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    size_t index = m_vecKeys.size();
    for (size_t i = 0; i < m_vecKeys.size(); ++i) {
        const std::wstring& other = m_vecKeys[i].strPath;
        if (EqualNoCase(other, path)) {
            index = i;
        } else if (other.size() > path.size() && other[path.size()] == L'\\' &&
                   EqualNoCase(other.substr(0, path.size()), path)) {
            return false;  // has subkeys
        }
    }
    if (index == m_vecKeys.size()) {
        return false;
    }
    // erase keeps the remaining keys in their order, so parents still precede children.
    m_vecKeys.erase(m_vecKeys.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// An empty name is the default value, which Serialise writes as '@' and Parse reads back as an
// empty name.
_tagRegValue* CRegistryHive::FindValue(_tagRegKey& key, const std::wstring& name)
{
    for (_tagRegValue& value : key.vecValues) {
        if (EqualNoCase(value.strName, name)) {
            return &value;
        }
    }
    return nullptr;
}

// An existing value is cleared of its type and data, but keeps its stored name, so the case
// written first survives later sets. A new value is appended. The reference is invalidated when
// the vector grows.
_tagRegValue& CRegistryHive::SetValue(_tagRegKey& key, const std::wstring& name)
{
    if (_tagRegValue* existing = FindValue(key, name)) {
        *existing = _tagRegValue{existing->strName, E_REG_TYPE::None, {}, 0, {}};
        return *existing;
    }
    key.vecValues.push_back(_tagRegValue{name, E_REG_TYPE::None, {}, 0, {}});
    return key.vecValues.back();
}

// All existing keys are discarded before parsing. Values before any section are ignored, repeated
// sections merge into one key, and a later value overwrites an earlier one of the same name.
void CRegistryHive::Parse(const std::string& text)
{
    m_vecKeys.clear();
    _tagRegKey* current = nullptr;
    _tagRegValue* rawValue = nullptr;  // a hex value continued over lines
    const std::wstring rootPrefix = m_strRoot + L"\\";

    size_t lineStart = 0;
    while (lineStart < text.size()) {
        // Splits on LF; the carriage return of a CRLF line is stripped below.
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }

        // Continuation lines are appended verbatim, untrimmed, with '\n' between them. A blank
        // line or a line not ending in '\\' ends the value, and comment-looking lines are absorbed
        // too.
        if (rawValue != nullptr) {
            rawValue->strRaw += "\n" + line;
            if (line.empty() || line.back() != '\\') {
                rawValue = nullptr;
            }
            continue;
        }

        // Leading blanks are skipped and ';' lines are comments. The "REGEDIT4" header is neither
        // a section nor a value, so it falls through and is ignored.
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') {
            continue;
        }
        line.erase(0, first);

        if (line[0] == '[') {
            current = nullptr;
            const size_t close = line.rfind(']');
            // close < 2 rejects "[]". A "[-" deletion entry is skipped; current stays null, so its
            // values are dropped.
            if (close == std::string::npos || close < 2 || line[1] == '-') {
                continue;  // malformed, or a deletion entry
            }
            std::wstring full;
            if (!NativeToWide(line.substr(1, close - 1), full)) {
                continue;
            }
            std::wstring path;
            // With root HKEY_CURRENT_USER, "[HKEY_CURRENT_USER]" maps to the root key "" and
            // "[hkey_current_user\\Software\\X]" maps to "Software\\X".
            if (EqualNoCase(full, m_strRoot)) {
                path.clear();
            } else if (full.size() > rootPrefix.size() &&
                       EqualNoCase(full.substr(0, rootPrefix.size()), rootPrefix)) {
                path = full.substr(rootPrefix.size());
            } else {
                continue;  // another hive's section
            }
            // An invalid path leaves current null, so the values of that section are skipped.
            if (IsValidRegistryPath(path)) {
                current = &CreateKey(path);
            }
            continue;
        }

        if (current == nullptr || (line[0] != '@' && line[0] != '"')) {
            continue;
        }
        std::string name;
        // After '@' the '=' must come immediately; no spaces are allowed around it.
        size_t pos = 1;  // past '@'
        if (line[0] == '"') {
            pos = 0;
            if (!ParseQuoted(line, pos, name)) {
                continue;
            }
        }
        if (pos >= line.size() || line[pos] != '=') {
            continue;
        }
        const std::string data = line.substr(pos + 1);
        std::wstring wideName;
        if (!NativeToWide(name, wideName)) {
            continue;
        }
        // Anything after the closing quote of the data is ignored.
        if (!data.empty() && data[0] == '"') {
            size_t dataPos = 0;
            std::string quoted;
            std::wstring wide;
            if (ParseQuoted(data, dataPos, quoted) && NativeToWide(quoted, wide)) {
                _tagRegValue& value = SetValue(*current, wideName);
                value.eType = E_REG_TYPE::String;
                value.strData = wide;
            }
            continue;
        }
        uint32_t dword = 0;
        if (ParseDword(data, dword)) {
            _tagRegValue& value = SetValue(*current, wideName);
            value.eType = E_REG_TYPE::Dword;
            value.dwData = dword;
            continue;
        }
        // "name=" with no data is dropped, not stored as an empty value.
        if (data.empty()) {
            continue;
        }
        // Any other data, such as hex values, is kept raw with type None and written back
        // unchanged. A trailing backslash makes the following lines part of this value.
        _tagRegValue& value = SetValue(*current, wideName);
        value.strRaw = data;
        if (data.back() == '\\') {
            rawValue = &value;
        }
    }
    // Expandable strings are read once their continuation lines are in; the
    // raw text stays, so a rewrite keeps the value byte for byte.
    for (_tagRegKey& key : m_vecKeys) {
        for (_tagRegValue& value : key.vecValues) {
            // Only None values whose raw text decodes as "hex(2):" become ExpandString.
            if (value.eType == E_REG_TYPE::None && DecodeExpandString(value.strRaw, value.strData)) {
                value.eType = E_REG_TYPE::ExpandString;
            }
        }
    }
}

// The header comes first, then each key in vector order, each followed by a blank line. Keys with
// no values still get a section, so empty keys survive a round trip.
std::string CRegistryHive::Serialise() const
{
    std::string out = "REGEDIT4\n\n";
    for (const _tagRegKey& key : m_vecKeys) {
        out += "[" + ToNative(key.strPath.empty() ? m_strRoot : m_strRoot + L"\\" + key.strPath) + "]\n";
        for (const _tagRegValue& value : key.vecValues) {
            out += value.strName.empty() ? std::string("@") : Quote(value.strName);
            out += '=';
            switch (value.eType) {
                case E_REG_TYPE::String:
                    out += Quote(value.strData);
                    break;
                case E_REG_TYPE::Dword: {
                    char hex[16];
                    // Always eight lowercase digits, so 42 becomes "0000002a", which ParseDword
                    // reads back.
                    std::snprintf(hex, sizeof(hex), "%08x", value.dwData);
                    out += "dword:";
                    out += hex;
                    break;
                }
                // Both are written from strRaw, line breaks included, so the value is reproduced
                // byte for byte.
                case E_REG_TYPE::None:
                case E_REG_TYPE::ExpandString:
                    out += value.strRaw;
                    break;
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace detail
}  // namespace platform
