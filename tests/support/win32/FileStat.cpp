// Existence, size and modification time of test files through the C
// runtime's _wstat64 (UTF-16 path, 64-bit size and time).
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/TextCodec.h"
#include "support/TestFiles.h"

namespace {

bool Stat(const std::string& path, struct _stat64& info)
{
    const std::wstring strPath = platform::detail::FromNative(path);
    return !strPath.empty() && _wstat64(strPath.c_str(), &info) == 0;
}

}  // namespace

bool PathExists(const std::string& path)
{
    struct _stat64 info;
    return Stat(path, info);
}

int64_t FileSize(const std::string& path)
{
    struct _stat64 info;
    return Stat(path, info) ? static_cast<int64_t>(info.st_size) : -1;
}

int64_t FileMtime(const std::string& path)
{
    struct _stat64 info;
    return Stat(path, info) ? static_cast<int64_t>(info.st_mtime) : -1;
}
