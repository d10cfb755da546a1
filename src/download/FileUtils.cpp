// File utilities on Boost.Filesystem: removal, times, sizes, the "same file"
// test, folder creation and the file-name check for names taken from links.
#include "download/FileUtils.h"

#include <boost/filesystem.hpp>

#include "core/TextHelpers.h"

namespace fs = boost::filesystem;

namespace {

fs::path ToPath(const std::wstring& path) { return fs::path(WideToUtf8(path)); }

// The part path is formatted into a buffer of this many characters, NUL included.
constexpr size_t kPartPathChars = 1024;
constexpr size_t kMaxNameBytes = 255;

}  // namespace

bool RemoveFile(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    boost::system::error_code ec;
    const fs::path p = ToPath(path);
    if (fs::is_directory(fs::symlink_status(p, ec))) {
        return false;
    }
    return fs::remove(p, ec) && !ec;
}

bool IsRegularFile(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    boost::system::error_code ec;
    const fs::file_status st = fs::status(ToPath(path), ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

int64_t GetFileWriteTime(const std::wstring& path)
{
    if (!IsRegularFile(path)) {
        return 0;
    }
    boost::system::error_code ec;
    const std::time_t t = fs::last_write_time(ToPath(path), ec);
    return ec ? 0 : static_cast<int64_t>(t);
}

bool SetFileWriteTime(const std::wstring& path, int64_t time)
{
    if (!IsRegularFile(path)) {
        return false;
    }
    boost::system::error_code ec;
    fs::last_write_time(ToPath(path), static_cast<std::time_t>(time), ec);
    return !ec;
}

bool FileExists(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    boost::system::error_code ec;
    return fs::exists(ToPath(path), ec) && !ec;
}

int64_t GetFileSize64(const std::wstring& path)
{
    if (path.empty()) {
        return -1;
    }
    // file_size itself refuses a missing path, a folder and anything else that
    // is not a regular file, so one query answers both questions.
    boost::system::error_code ec;
    const uintmax_t size = fs::file_size(ToPath(path), ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

bool IsSameFile(const std::wstring& path, uint32_t size, int64_t time)
{
    // The size test already fails for anything but a regular file.
    return GetFileSize64(path) == static_cast<int64_t>(size) && GetFileWriteTime(path) == time;
}

bool CreateDirectories(const std::wstring& path)
{
    // Same limit as the window code's path buffers (260 characters with NUL).
    constexpr size_t kMaxPath = 260;
    if (path.empty() || path.size() >= kMaxPath) {
        return false;
    }
    std::wstring full = path;
    if (full.find_first_not_of(kPathSeparator) == std::wstring::npos) {
        return false;  // the root alone is never created
    }
    if (full.back() != kPathSeparator) {
        full.push_back(kPathSeparator);
    }
    std::wstring prefix;
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] == kPathSeparator && i > 0) {
            if (!FileExists(prefix)) {
                boost::system::error_code ec;
                fs::create_directory(ToPath(prefix), ec);
                if (ec) {
                    return false;
                }
            }
        }
        prefix.push_back(full[i]);
    }
    return true;
}

std::wstring MakePartPath(const std::wstring& targetPath, uint32_t index)
{
    if (targetPath.empty()) {
        return std::wstring();
    }
    const std::wstring part = targetPath + L"_" + std::to_wstring(static_cast<int32_t>(index));
    if (part.size() > kPartPathChars - 1) {
        return std::wstring();
    }
    const std::string native = WideToUtf8(part);
    const size_t slash = native.rfind('/');
    const size_t nameBytes = slash == std::string::npos ? native.size() : native.size() - slash - 1;
    if (native.empty() || nameBytes > kMaxNameBytes) {
        return std::wstring();
    }
    return part;
}

bool IsSafeFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..") {
        return false;
    }
    return name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}
