// Well-known folders on Windows: known folders from the shell, GetTempPathW,
// GetModuleFileNameW, folder chains, the programs folder (32-bit programs
// for an elevated administrator, else the user's own), the run's private
// folder (an access list for this user alone, under the temp folder) and the
// user's own folder (<temp>\tarnwick-<SID>, else under the local application
// data).
#include "platform/Folders.h"

#include "platform/SystemHeaders.h"

#include <shlobj.h>

#include <mutex>
#include <random>
#include <vector>

#include "platform/TextCodec.h"
#include "platform/win32/FileSecurity.h"
#include "platform/win32/SystemPath.h"

namespace platform {

namespace {

std::wstring KnownFolder(REFKNOWNFOLDERID id, DWORD flags = 0)
{
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, flags, nullptr, &path)) && path != nullptr) {
        folder = win32::WithoutTrailingSeparators(path);
    }
    ::CoTaskMemFree(path);
    return folder;
}

std::wstring WithSeparator(const std::wstring& folder)
{
    return folder.empty() || win32::IsSeparator(folder.back()) ? folder : folder + L'\\';
}

bool IsDirectory(const std::wstring& path)
{
    std::wstring native;
    if (!win32::ToSystemPath(path, native)) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsElevated()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    win32::CHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return ::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
           elevation.TokenIsElevated != 0;
}

// A real folder (no link or reparse point) owned by this user or the system
// whose access list lets no one else in at all.
bool IsPrivateFolder(const std::wstring& path)
{
    std::wstring native;
    if (!win32::ToSystemPath(win32::WithoutTrailingSeparators(path), native)) {
        return false;
    }
    win32::CHandle folder(win32::OpenRealFolder(native));
    return folder.IsValid() && win32::SecurityProblem(folder.Get(), ~ACCESS_MASK(0)).empty();
}

// Makes a private folder at the path, or takes the one there when it is a
// real folder of this user (or the system) and can be narrowed to this user
// alone. The folder is judged by a handle opened without following links, so
// the checks and the narrowing are about the same folder.
bool MakeOwnFolder(const std::wstring& path)
{
    std::wstring native;
    win32::CPrivateSecurity security;
    if (!win32::ToSystemPath(path, native) || security.Get() == nullptr) {
        return false;
    }
    if (!::CreateDirectoryW(native.c_str(), security.Get()) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    win32::CHandle folder(win32::OpenRealFolder(native, WRITE_DAC));
    if (!folder.IsValid()) {
        return false;
    }
    const std::string problem = win32::SecurityProblem(folder.Get(), ~ACCESS_MASK(0));
    if (problem.empty()) {
        return true;
    }
    // Someone else's folder stays theirs; ours is closed again.
    return win32::SecurityProblem(folder.Get(), 0).empty() && security.ApplyTo(folder.Get()) &&
           win32::SecurityProblem(folder.Get(), ~ACCESS_MASK(0)).empty();
}

// Removes the entries of a folder and the folders below it; a link or
// reparse point is removed itself, never followed.
void RemoveFolderContents(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                     nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = entry.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ::DeleteFileW(path.c_str());
            continue;
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            RemoveFolderContents(path);
        }
        ::RemoveDirectoryW(path.c_str());
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
}

std::mutex g_mtxRunFolder;
std::wstring g_strRunFolder;  // under g_mtxRunFolder; ends in '\' when set

}  // namespace

std::wstring GetProfileFolder() { return KnownFolder(FOLDERID_Profile); }

std::wstring GetSystemTempFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) {
            return std::wstring();
        }
        if (n < buffer.size()) {
            const std::wstring folder = WithSeparator(std::wstring(buffer.data(), n));
            return IsDirectory(folder) ? folder : std::wstring();
        }
        buffer.resize(n + 1);
    }
}

std::wstring GetDownloadsFolder()
{
    const std::wstring folder = KnownFolder(FOLDERID_Downloads, KF_FLAG_CREATE);
    if (folder.empty() || !CreateFolderChain(folder)) {
        return std::wstring();
    }
    return WithSeparator(folder);
}

std::wstring GetExecutablePath()
{
    // The path may be longer than MAX_PATH: the buffer grows until it fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return std::wstring();
        }
        if (n < buffer.size()) {
            return std::wstring(buffer.data(), n);
        }
        if (buffer.size() >= 32768) {
            return std::wstring();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetExecutableFolder()
{
    const std::wstring path = GetExecutablePath();
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return std::wstring();
    }
    return path.substr(0, slash + 1);
}

bool CreateFolderChain(const std::wstring& folder)
{
    std::wstring checked;
    if (folder.empty() || !win32::ToSystemPath(folder, checked)) {
        return false;
    }
    if (IsDirectory(folder)) {
        return true;
    }
    return win32::MakeFolderChain(folder) == 0 && IsDirectory(folder);
}

std::wstring ProgramsFolderFor(bool elevated, const std::wstring& programFilesX86,
                               const std::wstring& userProgramFiles)
{
    return win32::WithoutTrailingSeparators(elevated ? programFilesX86 : userProgramFiles);
}

std::wstring GetProgramsFolder()
{
    const bool elevated = IsElevated();
    std::wstring user;
    if (!elevated) {
        user = KnownFolder(FOLDERID_UserProgramFiles);
        // Older systems (and wine) do not know this folder; it is defined
        // as "Programs" in the local application data.
        if (user.empty()) {
            const std::wstring local = KnownFolder(FOLDERID_LocalAppData);
            user = local.empty() ? local : local + L"\\Programs";
        }
    }
    return ProgramsFolderFor(elevated, elevated ? KnownFolder(FOLDERID_ProgramFilesX86) : std::wstring(), user);
}

std::wstring GetRunFolder()
{
    std::lock_guard<std::mutex> lock(g_mtxRunFolder);
    if (!g_strRunFolder.empty() && IsPrivateFolder(g_strRunFolder)) {
        return g_strRunFolder;
    }
    g_strRunFolder.clear();
    const std::wstring parent = GetSystemTempFolder();
    win32::CPrivateSecurity security;
    if (parent.empty() || security.Get() == nullptr) {
        return std::wstring();
    }
    // The folder is made with its access list in one step, so it is never
    // open to others; a name that is taken is simply not ours.
    static std::mt19937_64 s_random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t name[32];
        swprintf(name, sizeof(name) / sizeof(name[0]), L"tarnwick-run-%012llx",
                 static_cast<unsigned long long>(s_random() & 0xffffffffffffULL));
        const std::wstring folder = parent + name;
        std::wstring native;
        if (!win32::ToSystemPath(folder, native)) {
            return std::wstring();
        }
        if (::CreateDirectoryW(native.c_str(), security.Get())) {
            if (!IsPrivateFolder(folder)) {
                ::RemoveDirectoryW(native.c_str());
                return std::wstring();
            }
            g_strRunFolder = folder + L"\\";
            return g_strRunFolder;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            return std::wstring();
        }
    }
    return std::wstring();
}

void RemoveRunFolder()
{
    std::lock_guard<std::mutex> lock(g_mtxRunFolder);
    if (g_strRunFolder.empty()) {
        return;
    }
    std::wstring native;
    if (win32::ToSystemPath(win32::WithoutTrailingSeparators(g_strRunFolder), native)) {
        // Only a real folder is emptied: a link put in its place is not
        // followed.
        win32::CHandle folder(win32::OpenRealFolder(native));
        if (folder.IsValid()) {
            folder.Reset();
            RemoveFolderContents(native);
            ::RemoveDirectoryW(native.c_str());
        }
    }
    g_strRunFolder.clear();
}

std::wstring UserFolderFor(const std::wstring& temp, const std::wstring& profile)
{
    const PSID user = win32::CurrentUserSid();
    if (user == nullptr) {
        return std::wstring();
    }
    const std::wstring name = L"tarnwick-" + detail::FromNative(win32::SidText(user));
    if (win32::RootLength(temp) != 0) {
        const std::wstring folder = WithSeparator(temp) + name;
        if (MakeOwnFolder(folder)) {
            return folder + L"\\";
        }
    }
    // Someone else holds the name in a shared temp folder: the profile is a
    // place no other user can take from us.
    if (win32::RootLength(profile) == 0) {
        return std::wstring();
    }
    const std::wstring local = WithSeparator(profile) + L"AppData\\Local";
    if (!CreateFolderChain(local)) {
        return std::wstring();
    }
    const std::wstring folder = local + L"\\" + name;
    return MakeOwnFolder(folder) ? folder + L"\\" : std::wstring();
}

std::wstring GetUserFolder() { return UserFolderFor(GetSystemTempFolder(), GetProfileFolder()); }

}  // namespace platform
