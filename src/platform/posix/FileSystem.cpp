// POSIX backend of the file-system operations: stat, utimensat, unlink,
// rename, mkdir and faccessat on UTF-8 paths, and the owner and mode check of
// files used from beside the executable.
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/TextCodec.h"

namespace platform {

namespace {

// The native form of a path, or false when it has none (no UTF-8 form, a NUL).
bool Native(const std::wstring& path, std::string& native)
{
    return !path.empty() && detail::WideToNative(path, native) && native.find('\0') == std::string::npos;
}

bool Stat(const std::wstring& path, struct stat& st)
{
    std::string native;
    return Native(path, native) && ::stat(native.c_str(), &st) == 0;
}

std::error_code Errno(int error) { return std::error_code(error, std::generic_category()); }

// The absolute native form of a folder path without trailing '/' ("/" stays).
bool NativeFolder(const std::wstring& folder, std::string& native)
{
    if (!Native(folder, native) || native[0] != '/') {
        return false;
    }
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    return true;
}

// "/a/b" -> "/a", "/a" -> "/".
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Whether the effective user may create entries in an existing folder.
std::error_code CheckWritableNative(const std::string& folder)
{
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return Errno(errno);
    }
    return std::error_code();
}

}  // namespace

bool PathExists(const std::wstring& path)
{
    struct stat st;
    return Stat(path, st);
}

bool IsFolder(const std::wstring& path)
{
    struct stat st;
    return Stat(path, st) && S_ISDIR(st.st_mode);
}

int64_t GetRegularFileSize(const std::wstring& path)
{
    struct stat st;
    if (!Stat(path, st) || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool GetModificationTime(const std::wstring& path, int64_t& time)
{
    struct stat st;
    if (!Stat(path, st)) {
        return false;
    }
    time = static_cast<int64_t>(st.st_mtim.tv_sec);
    return true;
}

bool SetModificationTime(const std::wstring& path, int64_t time)
{
    std::string native;
    if (!Native(path, native)) {
        return false;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = static_cast<time_t>(time);
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

bool RemoveNonFolder(const std::wstring& path)
{
    std::string native;
    return Native(path, native) && ::unlink(native.c_str()) == 0;
}

bool RenamePath(const std::wstring& from, const std::wstring& to)
{
    std::string nativeFrom;
    std::string nativeTo;
    return Native(from, nativeFrom) && Native(to, nativeTo) &&
           std::rename(nativeFrom.c_str(), nativeTo.c_str()) == 0;
}

std::FILE* OpenFile(const std::wstring& path, const char* mode)
{
    std::string native;
    if (!Native(path, native)) {
        errno = ENOENT;
        return nullptr;
    }
    return std::fopen(native.c_str(), mode);
}

bool IsOpenFileAtPath(std::FILE* file, const std::wstring& path)
{
    struct stat open = {};
    struct stat named = {};
    if (file == nullptr || ::fstat(::fileno(file), &open) != 0 || open.st_nlink == 0 || !Stat(path, named)) {
        return false;
    }
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool MakeFolder(const std::wstring& path)
{
    std::string native;
    return Native(path, native) && ::mkdir(native.c_str(), 0755) == 0;
}

std::error_code CheckFolderWritable(const std::wstring& folder)
{
    std::string path;
    if (!NativeFolder(folder, path)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Up to the nearest part of the path that exists. stat itself reports a
    // name that is too long and a file standing where a folder should be.
    for (;;) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return std::make_error_code(std::errc::not_a_directory);
            }
            return CheckWritableNative(path);
        }
        if (errno != ENOENT) {
            return Errno(errno);
        }
        path = ParentOf(path);
    }
}

std::error_code CreateWritableFolder(const std::wstring& folder)
{
    std::string path;
    if (!NativeFolder(folder, path)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Each prefix in turn; one that another process makes meanwhile
    // (EEXIST) is fine as long as it ends up a folder.
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        struct stat st;
        if (::stat(prefix.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return Errno(errno);
            }
            if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
                return Errno(errno);
            }
            if (::stat(prefix.c_str(), &st) != 0) {
                return Errno(errno);
            }
        }
        if (!S_ISDIR(st.st_mode)) {
            return std::make_error_code(std::errc::not_a_directory);
        }
    }
    return CheckWritableNative(path);
}

namespace {

// Why an owner and mode would let someone other than this user or root
// change what they guard; empty when they would not.
std::string OwnerAndModeProblem(const struct stat& st)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        return "owned by uid " + std::to_string(st.st_uid) + ", neither this user nor root";
    }
    if ((st.st_mode & 022) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("writable by group or others (mode ") + mode + ")";
    }
    return std::string();
}

}  // namespace

bool IsRefusedFile(const std::wstring& path)
{
    std::string why;
    if (IsTrustedFile(path, why) || why.empty()) return false;
    ReportRefusedFile(path, why);
    return true;
}

void ReportRefusedFile(const std::wstring& path, const std::string& why)
{
    std::string native;
    if (!Native(path, native)) native = "(a path without a native form)";
    std::fprintf(stderr, "tarnwick: not using %s: %s\n", native.c_str(), why.c_str());
}

bool IsTrustedFile(const std::wstring& path, std::string& why)
{
    why.clear();
    std::string native;
    if (!Native(path, native)) {
        why = "the path has no native form";
        return false;
    }
    // lstat: a link is refused rather than followed, so the checks below are
    // about the file itself.
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            why = std::string("cannot be examined: ") + std::strerror(errno);
        }
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        why = "is a symbolic link";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        return false;
    }
    why = OwnerAndModeProblem(st);
    if (!why.empty()) {
        return false;
    }
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : native.substr(0, slash);
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        why = "its folder " + folder + " cannot be examined";
        return false;
    }
    const std::string problem = OwnerAndModeProblem(folderStat);
    if (!problem.empty()) {
        why = "its folder " + folder + " is " + problem;
        return false;
    }
    return true;
}

}  // namespace platform
