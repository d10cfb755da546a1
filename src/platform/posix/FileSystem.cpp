// POSIX backend of the file-system operations: stat, utimensat, unlink,
// rename and mkdir on UTF-8 paths.
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/TextCodec.h"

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

bool MakeFolder(const std::wstring& path)
{
    std::string native;
    return Native(path, native) && ::mkdir(native.c_str(), 0755) == 0;
}

}  // namespace platform
