// Well-known folders on Linux: $HOME, $TMPDIR, /proc/self/exe, mkdir -p, the
// programs folder (/opt or the data home), the run's private folder
// (mkdtemp under $XDG_RUNTIME_DIR or the temp folder) and the user's own
// folder (<temp>/tarnwick-<euid>, else under ~/.cache).
#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/TextCodec.h"

namespace platform {

namespace {

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeFromPasswd()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0) {
        size = 16384;
    }
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd pwd;
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pwd, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr) {
        return std::string();
    }
    return result->pw_dir;
}

// A folder of this user that no one else may write to: stat follows a link
// (XDG_RUNTIME_DIR may be one), the owner and mode are those of the folder.
bool IsPrivateFolderOfUser(const std::string& path, bool exactMode)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    if (exactMode ? (st.st_mode & 07777) != 0700 : (st.st_mode & 022) != 0) {
        return false;
    }
    return access(path.c_str(), W_OK | X_OK) == 0;
}

// $XDG_RUNTIME_DIR when it is usable for private files, else the temp
// folder; ends in '/'.
std::string RunFolderParent()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolderOfUser(runtime, false)) {
        std::string folder(runtime);
        if (folder.back() != '/') {
            folder += '/';
        }
        return folder;
    }
    return detail::ToNative(GetSystemTempFolder());
}

// Removes the entries of an open folder and the folder's entries below it;
// nothing is followed (O_NOFOLLOW on every folder opened). Closes fd.
void RemoveFolderContents(int fd)
{
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (unlinkat(dirfd(dir), name.c_str(), 0) == 0) {
            continue;
        }
        const int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            RemoveFolderContents(sub);
            unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
        }
    }
    closedir(dir);
}

std::mutex g_mtxRunFolder;
std::string g_strRunFolder;  // under g_mtxRunFolder; ends in '/' when set

}  // namespace

std::wstring GetProfileFolder()
{
    const char* home = std::getenv("HOME");
    std::string folder = (home != nullptr && home[0] != '\0') ? std::string(home) : HomeFromPasswd();
    // "/home/u/" and "/home/u" name the same folder; callers append "/...".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return detail::FromNative(folder);
}

std::wstring GetSystemTempFolder()
{
    // A relative or missing $TMPDIR would put files somewhere unexpected.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = "/tmp/";
    if (tmp != nullptr && tmp[0] == '/' && IsDirectory(tmp)) {
        folder = tmp;
        if (folder.back() != '/') {
            folder += '/';
        }
    } else if (!IsDirectory(folder)) {
        return std::wstring();
    }
    return detail::FromNative(folder);
}

std::wstring GetDownloadsFolder()
{
    const std::wstring profile = GetProfileFolder();
    if (profile.empty()) {
        return std::wstring();
    }
    const std::wstring folder = (profile == L"/" ? std::wstring() : profile) + L"/Downloads/";
    return CreateFolderChain(folder) ? folder : std::wstring();
}

std::wstring GetExecutablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return std::wstring();
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            return detail::FromNative(std::string(buffer.data(), static_cast<size_t>(n)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetExecutableFolder()
{
    const std::wstring path = GetExecutablePath();
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) {
        return std::wstring();
    }
    return path.substr(0, slash + 1);
}

bool CreateFolderChain(const std::wstring& folder)
{
    if (folder.empty()) {
        return false;
    }
    std::string path;
    if (!detail::WideToNative(folder, path) || path.find('\0') != std::string::npos) {
        return false;
    }
    if (IsDirectory(path)) {
        return true;
    }
    // Create each prefix in turn; another process creating the same one
    // meanwhile (EEXIST) is fine as long as it ends up a folder.
    size_t pos = 0;
    for (;;) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (!prefix.empty() && prefix != "/") {
            if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
            if (!IsDirectory(prefix)) {
                return false;
            }
        }
        if (pos == std::string::npos) {
            break;
        }
    }
    return IsDirectory(path);
}

std::wstring ProgramsFolderFor(unsigned long effectiveUid, const char* xdgDataHome,
                               const std::wstring& profile)
{
    if (effectiveUid == 0) {
        return L"/opt";
    }
    // A relative $XDG_DATA_HOME is invalid and ignored, as the base-directory
    // rules ask.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        std::string folder(xdgDataHome);
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return detail::FromNative(folder);
    }
    if (profile.empty()) {
        return std::wstring();
    }
    return (profile == L"/" ? std::wstring() : profile) + L"/.local/share";
}

std::wstring GetProgramsFolder()
{
    return ProgramsFolderFor(static_cast<unsigned long>(geteuid()), std::getenv("XDG_DATA_HOME"),
                             GetProfileFolder());
}

std::wstring GetRunFolder()
{
    std::lock_guard<std::mutex> lock(g_mtxRunFolder);
    if (!g_strRunFolder.empty() && IsPrivateFolderOfUser(g_strRunFolder, true)) {
        return detail::FromNative(g_strRunFolder);
    }
    g_strRunFolder.clear();
    const std::string parent = RunFolderParent();
    if (parent.empty()) {
        return std::wstring();
    }
    std::string pattern = parent + "tarnwick-run-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        return std::wstring();
    }
    // mkdtemp asks for 0700; a umask may only take bits away, so set it
    // exactly: the folder is never wider than 0700 and always usable by us.
    if (chmod(pattern.c_str(), 0700) != 0 || !IsPrivateFolderOfUser(pattern, true)) {
        rmdir(pattern.c_str());
        return std::wstring();
    }
    g_strRunFolder = pattern + "/";
    return detail::FromNative(g_strRunFolder);
}

void RemoveRunFolder()
{
    std::lock_guard<std::mutex> lock(g_mtxRunFolder);
    if (g_strRunFolder.empty()) {
        return;
    }
    // Without the trailing '/', which would make O_NOFOLLOW follow a link.
    const std::string path = g_strRunFolder.substr(0, g_strRunFolder.size() - 1);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        RemoveFolderContents(fd);
        rmdir(path.c_str());
    }
    g_strRunFolder.clear();
}

namespace {

// Makes the folder (0700) when missing and answers whether it is this
// user's own: opened without following a link, so the owner and the mode
// read and set are those of the folder at that name, never of a link's
// target.
bool MakeOwnFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool own = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (own && (st.st_mode & 07777) != 0700) {
        own = fchmod(fd, 0700) == 0;
    }
    close(fd);
    return own;
}

}  // namespace

std::wstring UserFolderFor(const std::wstring& temp, const std::wstring& profile)
{
    const std::string name = "tarnwick-" + std::to_string(static_cast<unsigned long>(geteuid()));
    const std::string tempNative = detail::ToNative(temp);
    if (!tempNative.empty() && tempNative[0] == '/') {
        const std::string folder = tempNative + (tempNative.back() == '/' ? "" : "/") + name;
        if (MakeOwnFolder(folder)) {
            return detail::FromNative(folder + "/");
        }
    }
    // Someone else holds the name in the shared temp folder: the profile is
    // a place no other user can take from us.
    const std::string profileNative = detail::ToNative(profile);
    if (profileNative.empty() || profileNative[0] != '/') {
        return std::wstring();
    }
    const std::string cache = (profileNative == "/" ? std::string() : profileNative) + "/.cache";
    if (!CreateFolderChain(detail::FromNative(cache))) {
        return std::wstring();
    }
    const std::string folder = cache + "/" + name;
    return MakeOwnFolder(folder) ? detail::FromNative(folder + "/") : std::wstring();
}

std::wstring GetUserFolder() { return UserFolderFor(GetSystemTempFolder(), GetProfileFolder()); }

}  // namespace platform
