// Helpers of the Windows file tests, beside the shared ones of
// Win32TestHelpers.h (temp folder, file reads and writes): removing a tree
// without following links, patterned bytes, access lists opened to everyone,
// and Linux commands run from a test under wine (their results read back
// through files, as wine reports no exit code of a Linux program).
#pragma once

// windows.h first, as the access-list headers need it.
#include "platform/SystemHeaders.h"

#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/TextCodec.h"
#include "Win32TestHelpers.h"

namespace win32_test {

// Removes a folder and everything in it; links and reparse points are
// removed themselves, never followed.
inline void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::DeleteFileW(path.c_str());
            } else {
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) RemoveTree(path);
                ::RemoveDirectoryW(path.c_str());
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// Bytes that differ from one offset to the next, for copies that must keep
// their order.
inline std::string PatternBytes(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed * 17 + i / 997) % 251);
    return data;
}

// Sets an environment variable for one scope (the system's own copy, which
// GetTempPathW reads).
class CScopedVariable {
public:
    CScopedVariable(const wchar_t* name, const wchar_t* value) : m_strName(name)
    {
        std::vector<wchar_t> buffer(32768);
        const DWORD n = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        m_bHad = n > 0 && n < buffer.size();
        if (m_bHad) m_strOld.assign(buffer.data(), n);
        ::SetEnvironmentVariableW(name, value);
    }
    ~CScopedVariable() { ::SetEnvironmentVariableW(m_strName.c_str(), m_bHad ? m_strOld.c_str() : nullptr); }

private:
    std::wstring m_strName;
    std::wstring m_strOld;
    bool m_bHad = false;
};

// Adds an entry to the object's access list that lets everyone write,
// delete and change it: what a folder or file planted open to others has.
inline bool OpenToEveryone(const std::wstring& path)
{
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    wchar_t everyone[] = L"S-1-1-0";
    PSID sid = nullptr;
    ::ConvertStringSidToSidW(everyone, &sid);
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = FILE_ALL_ACCESS;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    PACL widened = nullptr;
    bool ok = ::SetEntriesInAclW(1, &entry, old, &widened) == ERROR_SUCCESS &&
              ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, widened, nullptr) == ERROR_SUCCESS;
    ::LocalFree(widened);
    ::LocalFree(sid);
    ::LocalFree(descriptor);
    return ok;
}

inline std::string SidString(PSID sid)
{
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return std::string();
    const std::string result = platform::detail::ToNative(text);
    ::LocalFree(text);
    return result;
}

inline std::string CurrentUserSidString()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    char buffer[512];
    DWORD size = 0;
    const bool ok = ::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) != 0;
    ::CloseHandle(token);
    return ok ? SidString(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : std::string();
}

// The allowing entries of an object's access list that apply to the object
// itself: SID and rights. `present` is false for a missing (null) list.
inline std::vector<std::pair<std::string, ACCESS_MASK>> AllowedEntries(const std::wstring& path, bool& present)
{
    std::vector<std::pair<std::string, ACCESS_MASK>> entries;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    present = false;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return entries;
    }
    present = dacl != nullptr;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) continue;
        const ACE_HEADER* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        entries.emplace_back(SidString(&allowed->SidStart), allowed->Mask);
    }
    ::LocalFree(descriptor);
    return entries;
}

// Whether only this user and the system (SYSTEM, the administrators) are let
// into the object at all; the reason in `who` otherwise.
inline bool OnlyThisUserAllowed(const std::wstring& path, std::string& who)
{
    bool present = false;
    const auto entries = AllowedEntries(path, present);
    if (!present) {
        who = "no access list";
        return false;
    }
    const std::string user = CurrentUserSidString();
    for (const auto& entry : entries) {
        if (entry.first != user && entry.first != "S-1-5-18" && entry.first != "S-1-5-32-544") {
            who = entry.first;
            return false;
        }
    }
    return true;
}

// Whether this test runs under wine, and the Linux path wine maps a
// Windows path to (empty outside wine).

inline std::string UnixPathOf(const std::wstring& path)
{
    using Convert = char*(__cdecl*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return std::string();
    char* unix = convert(path.c_str());
    const std::string result = unix != nullptr ? unix : "";
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return result;
}

// Runs a Linux shell script under wine: the script is written into `folder`
// and started through /bin/sh (wine starts Linux programs without waiting
// for them and without their exit code), and its exit code is read from a
// file it writes last. -1 when it cannot be started or takes longer than
// the time limit; its output is in <folder>\script.log.
inline int RunLinuxScript(const std::wstring& folder, const std::string& script, int timeoutSeconds = 120)
{
    const std::string unixFolder = UnixPathOf(folder);
    if (unixFolder.empty()) return -1;
    const std::wstring status = folder + L"\\script.status";
    ::DeleteFileW(status.c_str());
    const std::string wrapped = "cd '" + unixFolder + "' || exit 1\n(\nset -e\n" + script +
                                "\n) > script.log 2>&1\necho $? > script.status.tmp\nmv script.status.tmp "
                                "script.status\n";
    if (!WriteBytes(folder + L"\\script.sh", wrapped)) return -1;
    std::wstring commandLine = L"/bin/sh " + platform::detail::FromNative(unixFolder + "/script.sh");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return -1;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadBytes(status);
        if (!text.empty()) return std::atoi(text.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

}  // namespace win32_test
