// Well-known folders on Linux: $HOME, $TMPDIR, /proc/self/exe, and mkdir -p.
#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/TextCodec.h"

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

}  // namespace platform
