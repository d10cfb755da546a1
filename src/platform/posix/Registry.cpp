// The registry store on Linux: each call loads the hive file under an flock,
// and a change is written to a temp file, synced and renamed over the hive.
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "platform/Folders.h"
#include "platform/TestHooks.h"
#include "platform/RegistryNames.h"
#include "platform/posix/RegistryHive.h"
#include "platform/TextCodec.h"

namespace platform {

using detail::_tagRegKey;
using detail::_tagRegValue;
using detail::CRegistryHive;

namespace {

// Guards g_strFolder, which SetFolder writes and GetFolder reads. GetFolder holds it only while
// reading, and builds the default folder after releasing it.
std::mutex g_folderMutex;
std::wstring g_strFolder;  // set by SetFolder; empty: environment or default

// The root name that section headers must begin with. Parse drops any section under a different
// root, so each hive file only ever yields its own keys. Any hive other than LocalMachine maps to
// the current-user root.
const wchar_t* RootName(E_HIVE hive)
{
    return hive == E_HIVE::LocalMachine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
}

// Each hive is a separate file in the store folder. GetFolder always ends the folder with '/', so
// callers join this name to it directly.
const char* FileName(E_HIVE hive) { return hive == E_HIVE::LocalMachine ? "system.reg" : "user.reg"; }

// The store runs as a 32-bit program on a 64-bit machine: HKLM\SOFTWARE seen
// without KEY_WOW64_64KEY is HKLM\SOFTWARE\Wow6432Node. False for a bad path.
bool MapKeyPath(E_HIVE hive, const std::wstring& key, uint32_t access, std::wstring& mapped)
{
    // Asking for both registry views at once is rejected before the path is even checked.
    if ((access & KEY_WOW64_64KEY) && (access & KEY_WOW64_32KEY)) {
        return false;
    }
    if (!detail::IsValidRegistryPath(key)) {
        return false;
    }
    mapped = key;
    // Only HKLM is redirected, and KEY_WOW64_64KEY opts out of that. HKCU paths, and paths opened
    // with 64-bit access, come back unchanged once validated.
    if (hive != E_HIVE::LocalMachine || (access & KEY_WOW64_64KEY)) {
        return true;
    }
    static const std::wstring kSoftware = L"SOFTWARE";
    static const std::wstring kNode = L"Wow6432Node";
    // Examples: "SOFTWARE\\A\\B" becomes "SOFTWARE\\Wow6432Node\\A\\B", "software" becomes
    // "software\\Wow6432Node", and "SOFTWARE\\wow6432node\\A" stays as it is. substr(0, npos)
    // takes the whole key, so a bare "SOFTWARE" matches too. The first component keeps the
    // caller's case.
    const size_t firstEnd = key.find(L'\\');
    if (!CRegistryHive::EqualNoCase(key.substr(0, firstEnd), kSoftware)) {
        return true;
    }
    if (firstEnd != std::wstring::npos) {
        const size_t secondEnd = key.find(L'\\', firstEnd + 1);
        // When there is no second backslash, secondEnd is npos and the length wraps to a huge
        // number. substr clamps it, so second runs to the end of the key.
        const std::wstring second = key.substr(firstEnd + 1, secondEnd - firstEnd - 1);
        if (CRegistryHive::EqualNoCase(second, kNode)) {
            return true;  // already names the 32-bit subtree
        }
        // key.substr(firstEnd) starts with the backslash, so the node lands between the first and
        // second components.
        mapped = key.substr(0, firstEnd) + L"\\" + kNode + key.substr(firstEnd);
    } else {
        mapped = key + L"\\" + kNode;
    }
    return true;
}

// A file that does not exist returns true with empty text and missing set, so a hive never written
// reads as empty. Any other open or read failure returns false with missing clear.
bool ReadWhole(const std::string& path, std::string& text, bool& missing)
{
    text.clear();
    missing = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return missing;
    }
    char buffer[65536];
    for (;;) {
        // Reads until read returns 0, appending each partial chunk. EINTR just retries.
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// write may take fewer bytes than asked, so the loop resumes at done. A return of 0 counts as
// failure so the loop cannot spin forever.
bool WriteWhole(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Locks a separate registry.lock file instead of the hive itself. The hive is replaced by rename,
// and a lock on the old file would not cover the new one. The caller owns the returned descriptor,
// and closing it releases the lock.
int LockFolder(const std::string& folder, int operation, bool create)
{
    const std::string path = folder + "registry.lock";
    // With create false the lock file is opened read-only, which flock still accepts. If the file
    // does not exist, this returns -1 with errno ENOENT.
    const int fd = open(path.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    // flock blocks until the lock is granted. Only an interrupted wait is retried.
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

// Loads the hive under a shared lock. A store that does not exist yet reads
// as empty and is not created.
bool ReadHive(E_HIVE hive, CRegistryHive& data)
{
    // GetFolder returns empty when no profile folder is known; then there is nowhere to read from.
    const std::string folder = detail::ToNative(CRegistryStore::GetFolder());
    if (folder.empty()) {
        return false;
    }
    // With O_CREAT, ENOENT means the folder itself is missing. The retry is skipped, and ReadWhole
    // then finds the hive missing, which reads as an empty hive.
    int lockFd = LockFolder(folder, LOCK_SH, true);
    if (lockFd < 0 && errno != ENOENT) {
        // A read-only store folder: read without the lock; writers rename
        // whole files, so a read still sees one complete version.
        lockFd = LockFolder(folder, LOCK_SH, false);
    }
    std::string text;
    bool missing = false;
    // A missing file still gives ok with empty text, so data parses as an empty hive.
    const bool ok = ReadWhole(folder + FileName(hive), text, missing);
    // The lock is dropped as soon as the text is in memory; parsing works on this private copy.
    if (lockFd >= 0) {
        close(lockFd);
    }
    if (!ok) {
        return false;
    }
    data.Parse(text);
    return true;
}

// Loads the hive under the exclusive lock, lets change() edit it and, when it
// reports a change, replaces the file atomically. change() returns false to
// fail the call without writing.
bool ModifyHive(E_HIVE hive, const std::function<bool(CRegistryHive&, bool&)>& change)
{
    // The folder must exist before the lock file and the temp file can be created in it.
    const std::wstring wideFolder = CRegistryStore::GetFolder();
    const std::string folder = detail::ToNative(wideFolder);
    if (folder.empty() || !CreateFolderChain(wideFolder)) {
        return false;
    }
    // The exclusive lock spans read, change and rename. Two writers therefore cannot both edit the
    // same old text and lose one change.
    const int lockFd = LockFolder(folder, LOCK_EX, true);
    if (lockFd < 0) {
        return false;
    }
    const std::string path = folder + FileName(hive);
    std::string text;
    bool missing = false;
    // An unreadable hive must not be replaced by an empty one.
    bool ok = ReadWhole(path, text, missing);
    // data starts empty. For a missing hive ReadWhole gave ok with empty text, so change() edits
    // an empty tree and the first write creates the file.
    CRegistryHive data(RootName(hive));
    bool changed = false;
    if (ok) {
        data.Parse(text);
        // A change that returns true but leaves changed false succeeds without touching the file.
        ok = change(data, changed);
    }
    if (ok && changed) {
        const std::string temp = path + ".tmp";
        // The temp name is fixed per hive; the exclusive lock keeps two writers from sharing it.
        // O_TRUNC discards any leftover from an earlier failed attempt.
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok = fd >= 0;
        if (ok) {
            // The data is synced before the rename, so after a crash the name holds either the
            // complete old hive or the complete new one.
            ok = WriteWhole(fd, data.Serialise()) && fsync(fd) == 0;
            // close runs even after a failed write, so the descriptor is always released; its
            // result still counts toward ok.
            ok = close(fd) == 0 && ok;
            ok = ok && rename(temp.c_str(), path.c_str()) == 0;
            if (!ok) {
                // On any failure the temp file is removed and the old hive file is untouched.
                unlink(temp.c_str());
            }
        }
        if (ok) {
            // Syncing the folder makes the rename itself durable. A failure here does not fail the
            // call, because the new hive is already in place.
            const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0) {
                fsync(dirFd);
                close(dirFd);
            }
        }
    }
    // Released only after the rename, so readers waiting on the shared lock see the new file.
    close(lockFd);
    return ok;
}

// The key must already exist: a missing key fails without writing, and no key is created. The name
// is validated before any lock is taken.
bool SetValue(E_HIVE hive, const std::wstring& key, const std::wstring& name, uint32_t access,
              const std::function<void(_tagRegValue&)>& fill)
{
    std::wstring mapped;
    if (!MapKeyPath(hive, key, access, mapped) || !detail::IsValidRegistryName(name)) {
        return false;
    }
    return ModifyHive(hive, [&](CRegistryHive& data, bool& changed) {
        _tagRegKey* found = data.FindKey(mapped);
        if (found == nullptr) {
            return false;
        }
        // An existing value with the same name (any case) is reset and keeps its stored name;
        // otherwise a new value is appended. fill then sets type and data. changed is always set,
        // so storing identical data still rewrites the file.
        fill(CRegistryHive::SetValue(*found, name));
        changed = true;
        return true;
    });
}

// Copies the value into out; false when the key or value is missing.
bool FindValue(E_HIVE hive, const std::wstring& key, const std::wstring& name, uint32_t access,
               _tagRegValue& out)
{
    std::wstring mapped;
    if (!MapKeyPath(hive, key, access, mapped) || !detail::IsValidRegistryName(name)) {
        return false;
    }
    // Reads under the shared lock only; nothing is written, even when the store does not exist.
    CRegistryHive data(RootName(hive));
    if (!ReadHive(hive, data)) {
        return false;
    }
    _tagRegKey* found = data.FindKey(mapped);
    if (found == nullptr) {
        return false;
    }
    const _tagRegValue* value = CRegistryHive::FindValue(*found, name);
    if (value == nullptr) {
        return false;
    }
    // Copied out because found and value point into data, which is destroyed on return.
    out = *value;
    return true;
}

}  // namespace

// An empty folder sends GetFolder back to the environment and default lookup. A trailing '/' is
// added because file names are appended directly.
void CRegistryStore::SetFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_strFolder = folder;
    if (!g_strFolder.empty() && g_strFolder.back() != L'/') {
        g_strFolder += L'/';
    }
}

// Precedence is the SetFolder value, then the environment variable, then a fixed subfolder of the
// profile folder. The result is rebuilt on each call and never cached.
std::wstring CRegistryStore::GetFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_strFolder.empty()) {
            return g_strFolder;
        }
    }
    std::wstring folder;
    const char* env = TARNWICK_TEST_ENV("TARNWICK_REGISTRY_DIR");
    if (env != nullptr && env[0] != '\0') {
        folder = detail::FromNative(env);
    } else {
        const std::wstring profile = GetProfileFolder();
        if (profile.empty()) {
            return std::wstring();
        }
        // A profile folder with or without a trailing '/' yields exactly one separator before the
        // fixed subpath.
        folder = profile + (profile.back() == L'/' ? L"" : L"/") + L".local/share/tarnwick/registry/";
    }
    // The environment value may lack the trailing '/'.
    if (!folder.empty() && folder.back() != L'/') {
        folder += L'/';
    }
    return folder;
}

// False for a bad path, for an unreadable store, and for a key that is absent; a store not yet
// created reads as empty. Matching ignores case.
bool CRegistryStore::KeyExists(E_HIVE hive, const std::wstring& key, uint32_t access)
{
    std::wstring mapped;
    if (!MapKeyPath(hive, key, access, mapped)) {
        return false;
    }
    CRegistryHive data(RootName(hive));
    return ReadHive(hive, data) && data.FindKey(mapped) != nullptr;
}

// Creating a key that already exists succeeds without rewriting the file. CRegistryHive::CreateKey
// also adds any missing parent keys.
bool CRegistryStore::CreateKey(E_HIVE hive, const std::wstring& key, uint32_t access)
{
    std::wstring mapped;
    if (!MapKeyPath(hive, key, access, mapped)) {
        return false;
    }
    return ModifyHive(hive, [&](CRegistryHive& data, bool& changed) {
        if (data.FindKey(mapped) == nullptr) {
            data.CreateKey(mapped);
            changed = true;
        }
        return true;
    });
}

// Fails without writing when the key is absent or still has subkeys. CRegistryHive::DeleteKey also
// refuses the empty root path.
bool CRegistryStore::DeleteKey(E_HIVE hive, const std::wstring& key, uint32_t access)
{
    std::wstring mapped;
    if (!MapKeyPath(hive, key, access, mapped)) {
        return false;
    }
    return ModifyHive(hive, [&](CRegistryHive& data, bool& changed) {
        changed = data.DeleteKey(mapped);
        return changed;
    });
}

bool CRegistryStore::SetString(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                               const std::wstring& data, uint32_t access)
{
    // An embedded NUL cannot be kept in the text form.
    if (!detail::IsValidRegistryName(data)) {
        return false;
    }
    // The type becomes String, even if the old value was ExpandString or raw hex.
    return SetValue(hive, key, name, access, [&](_tagRegValue& value) {
        value.eType = E_REG_TYPE::String;
        value.strData = data;
    });
}

bool CRegistryStore::SetDword(E_HIVE hive, const std::wstring& key, const std::wstring& name, uint32_t data,
                              uint32_t access)
{
    // Replaces the value of that name whatever its earlier type was.
    return SetValue(hive, key, name, access, [&](_tagRegValue& value) {
        value.eType = E_REG_TYPE::Dword;
        value.dwData = data;
    });
}

// Accepts both String and ExpandString; for the latter it returns the decoded text without
// expanding anything. Other types return false and leave data unchanged.
bool CRegistryStore::QueryString(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                                 std::wstring& data, uint32_t access)
{
    _tagRegValue value;
    if (!FindValue(hive, key, name, access, value) ||
        (value.eType != E_REG_TYPE::String && value.eType != E_REG_TYPE::ExpandString)) {
        return false;
    }
    data = value.strData;
    return true;
}

bool CRegistryStore::QueryDword(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                                uint32_t& data, uint32_t access)
{
    _tagRegValue value;
    // A value of another type fails and leaves data unchanged.
    if (!FindValue(hive, key, name, access, value) || value.eType != E_REG_TYPE::Dword) {
        return false;
    }
    data = value.dwData;
    return true;
}

// None covers a missing value and also a raw value whose text Parse could not read as any known
// type.
E_REG_TYPE CRegistryStore::QueryType(E_HIVE hive, const std::wstring& key, const std::wstring& name,
                                     uint32_t access)
{
    _tagRegValue value;
    return FindValue(hive, key, name, access, value) ? value.eType : E_REG_TYPE::None;
}

}  // namespace platform
