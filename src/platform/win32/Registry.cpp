// The registry store on Windows: the system registry itself. The caller's
// access value only picks the view (32-bit unless KEY_WOW64_64KEY, as for a
// 32-bit program on a 64-bit machine); each call asks the system for the
// rights its own operation needs, so a read never needs write access and
// both systems accept the same calls.
#include "platform/Registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/RegistryNames.h"
#include "platform/TextCodec.h"

namespace platform {

namespace {

// Closes the key when it goes out of scope.
class CKeyHandle {
public:
    CKeyHandle() = default;
    ~CKeyHandle()
    {
        if (m_hKey != nullptr) {
            ::RegCloseKey(m_hKey);
        }
    }
    CKeyHandle(const CKeyHandle&) = delete;
    CKeyHandle& operator=(const CKeyHandle&) = delete;

    HKEY* Receive() { return &m_hKey; }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

HKEY RootKey(E_HIVE hive) { return hive == E_HIVE::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The view flag for the system; false when both views are asked for. With
// neither, the 32-bit view: HKLM\SOFTWARE is then its Wow6432Node subtree.
bool ViewOf(uint32_t access, REGSAM& view)
{
    if ((access & KEY_WOW64_64KEY) && (access & KEY_WOW64_32KEY)) {
        return false;
    }
    view = (access & KEY_WOW64_64KEY) ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    return true;
}

// Opens an existing key (never creates one) with the given rights.
bool OpenKey(E_HIVE hive, const std::wstring& key, uint32_t access, REGSAM rights, CKeyHandle& out)
{
    REGSAM view = 0;
    if (!ViewOf(access, view) || !detail::IsValidRegistryPath(key)) {
        return false;
    }
    return ::RegOpenKeyExW(RootKey(hive), key.c_str(), 0, rights | view, out.Receive()) == ERROR_SUCCESS;
}

// The raw value: its system type and bytes. False when the key or the value
// is missing.
bool ReadValue(E_HIVE hive, const std::wstring& key, const std::wstring& name, uint32_t access, DWORD& type,
               std::vector<BYTE>& data)
{
    CKeyHandle handle;
    if (!detail::IsValidRegistryName(name) || !OpenKey(hive, key, access, KEY_QUERY_VALUE, handle)) {
        return false;
    }
    // The value may grow between the size query and the read: ask again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = 0;
        LONG rc = ::RegQueryValueExW(handle.Get(), name.c_str(), nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) {
            return false;
        }
        data.resize(size);
        rc = ::RegQueryValueExW(handle.Get(), name.c_str(), nullptr, &type,
                                data.empty() ? nullptr : data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            data.resize(size);
            return true;
        }
        if (rc != ERROR_MORE_DATA) {
            return false;
        }
    }
    return false;
}

// The text of a string value: whole UTF-16 units up to the first NUL (the
// terminating NUL may be missing, an odd last byte is no unit). False when it
// is no valid text (a lone surrogate).
bool DecodeString(const std::vector<BYTE>& data, std::wstring& text)
{
    std::wstring units(data.size() / sizeof(wchar_t), L'\0');
    if (!units.empty()) {
        std::memcpy(&units[0], data.data(), units.size() * sizeof(wchar_t));
    }
    units.resize(std::min(units.size(), units.find(L'\0')));
    std::string native;
    if (!detail::WideToNative(units, native)) {
        return false;
    }
    text.swap(units);
    return true;
}

E_REG_TYPE KindOf(DWORD type, const std::vector<BYTE>& data)
{
    std::wstring text;
    switch (type) {
        case REG_SZ:
            return DecodeString(data, text) ? E_REG_TYPE::String : E_REG_TYPE::None;
        case REG_EXPAND_SZ:
            return DecodeString(data, text) ? E_REG_TYPE::ExpandString : E_REG_TYPE::None;
        case REG_DWORD:
            return data.size() == sizeof(DWORD) ? E_REG_TYPE::Dword : E_REG_TYPE::None;
        default:
            return E_REG_TYPE::None;
    }
}

bool WriteValue(E_HIVE hive, const std::wstring& key, const std::wstring& name, uint32_t access, DWORD type,
                const void* data, size_t size)
{
    CKeyHandle handle;
    if (!detail::IsValidRegistryName(name) || !OpenKey(hive, key, access, KEY_SET_VALUE, handle)) {
        return false;
    }
    return ::RegSetValueExW(handle.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data),
                            static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

}  // namespace

// There is no store folder on Windows: the store is the system's registry.
// The setter is kept so that the shared code links; it changes nothing.
void CRegistryStore::SetFolder(const std::wstring&) {}

std::wstring CRegistryStore::GetFolder() { return std::wstring(); }

bool CRegistryStore::KeyExists(E_HIVE hive, const std::wstring& key, uint32_t access)
{
    CKeyHandle handle;
    return OpenKey(hive, key, access, KEY_QUERY_VALUE, handle);
}

bool CRegistryStore::CreateKey(E_HIVE hive, const std::wstring& key, uint32_t access)
{
    REGSAM view = 0;
    if (!ViewOf(access, view) || !detail::IsValidRegistryPath(key)) {
        return false;
    }
    CKeyHandle handle;
    return ::RegCreateKeyExW(RootKey(hive), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_QUERY_VALUE | view, nullptr, handle.Receive(), nullptr) == ERROR_SUCCESS;
}

bool CRegistryStore::DeleteKey(E_HIVE hive, const std::wstring& key, uint32_t access)
{
    REGSAM view = 0;
    if (key.empty() || !ViewOf(access, view) || !detail::IsValidRegistryPath(key)) {
        return false;
    }
    // The system refuses a key that still has subkeys.
    return ::RegDeleteKeyExW(RootKey(hive), key.c_str(), view, 0) == ERROR_SUCCESS;
}

bool CRegistryStore::SetString(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                               const std::wstring& data, uint32_t access)
{
    if (!detail::IsValidRegistryName(data)) {
        return false;
    }
    // Stored with its terminating NUL, as every reader expects.
    return WriteValue(hive, key, name, access, REG_SZ, data.c_str(), (data.size() + 1) * sizeof(wchar_t));
}

bool CRegistryStore::SetDword(E_HIVE hive, const std::wstring& key, const std::wstring& name, uint32_t data,
                              uint32_t access)
{
    const DWORD value = data;
    return WriteValue(hive, key, name, access, REG_DWORD, &value, sizeof(value));
}

bool CRegistryStore::QueryString(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                                 std::wstring& data, uint32_t access)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    return ReadValue(hive, key, name, access, type, bytes) && (type == REG_SZ || type == REG_EXPAND_SZ) &&
           DecodeString(bytes, data);
}

bool CRegistryStore::QueryDword(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                                uint32_t& data, uint32_t access)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (!ReadValue(hive, key, name, access, type, bytes) || KindOf(type, bytes) != E_REG_TYPE::Dword) {
        return false;
    }
    DWORD value = 0;
    std::memcpy(&value, bytes.data(), sizeof(value));
    data = value;
    return true;
}

E_REG_TYPE CRegistryStore::QueryType(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                                     uint32_t access)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    return ReadValue(hive, key, name, access, type, bytes) ? KindOf(type, bytes) : E_REG_TYPE::None;
}

}  // namespace platform
