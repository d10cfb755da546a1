// The registry store: on Windows the system registry; elsewhere hives kept as
// REGEDIT4 text files under $HOME/.local/share/tarnwick/registry/ (system.reg,
// user.reg).
#pragma once

#include <cstdint>
#include <string>

#include "platform/SystemHeaders.h"

namespace platform {

enum class E_HIVE { LocalMachine, CurrentUser };

// Access flags with the Windows values; the store behaves as a 32-bit process
// on a 64-bit machine: HKLM\SOFTWARE is read through its Wow6432Node subtree
// unless KEY_WOW64_64KEY is given.
enum : uint32_t {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_WOW64_64KEY = 0x0100,
    KEY_WOW64_32KEY = 0x0200,
    KEY_READ = 0x20019,
    KEY_ALL_ACCESS = 0xF003F,
};

// ExpandString is REG_EXPAND_SZ (REGEDIT4 "hex(2):", UTF-16LE bytes); its text
// is given as stored, variables not expanded.
enum class E_REG_TYPE { None, String, Dword, ExpandString };

// Every call reads the hive file afresh and writes it atomically (temp file +
// rename) under an flock, so several processes and threads may use the store
// at once; a hive file that cannot be read fails writes rather than being
// replaced. Paths use '\' between key names as on Windows; "" is the hive's
// root; a path with an empty name ("\\A", "A\\", "A\\\\B") or a control
// character is refused. Key and value names are compared without regard to
// case and keep their first spelling. Opening never creates a key. Giving
// both KEY_WOW64_32KEY and KEY_WOW64_64KEY fails. A damaged hive file is read
// as far as it makes sense; value kinds other than strings, expandable
// strings and DWORDs in it are kept on rewrites and reported as
// E_REG_TYPE::None.
class CRegistryStore {
public:
    // Folder of the hive files; tests point it elsewhere. Empty restores the
    // default. Also settable through the environment for child processes:
    // TARNWICK_REGISTRY_DIR.
    static void SetFolder(const std::wstring& folder);
    static std::wstring GetFolder();

    static bool KeyExists(E_HIVE hive, const std::wstring& key, uint32_t access);
    // Creates missing parents too; true when the key exists afterwards.
    static bool CreateKey(E_HIVE hive, const std::wstring& key, uint32_t access);
    // Deletes a key without subkeys (as RegDeleteKey): false when it is
    // missing, has subkeys or is the root.
    static bool DeleteKey(E_HIVE hive, const std::wstring& key, uint32_t access);

    // Fail (false) when the key does not exist; the value is created or
    // replaced. An empty name is the key's default value. Strings holding a
    // NUL are refused.
    static bool SetString(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                          const std::wstring& data, uint32_t access);
    static bool SetDword(E_HIVE hive, const std::wstring& key, const std::wstring& name, uint32_t data,
                         uint32_t access);

    // False when the key or value is missing or the value is of another
    // type (QueryString takes both string kinds); QueryType reports the type
    // (None when missing).
    static bool QueryString(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                            std::wstring& data, uint32_t access);
    static bool QueryDword(E_HIVE hive, const std::wstring& key, const std::wstring& name, uint32_t& data,
                           uint32_t access);
    static E_REG_TYPE QueryType(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                                uint32_t access);
};

}  // namespace platform
