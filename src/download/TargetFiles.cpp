// Part file paths and the test whether a target on disk is the remote file.
#include "download/TargetFiles.h"

#include "core/FileUtils.h"
#include "core/TextHelpers.h"

namespace {

// The part path is formatted into a buffer of this many characters, NUL included.
constexpr size_t kPartPathChars = 1024;
constexpr size_t kMaxNameBytes = 255;

}  // namespace

bool IsSameFile(const std::wstring& path, uint32_t size, int64_t time)
{
    // The size test already fails for anything but a regular file.
    return GetFileSize64(path) == static_cast<int64_t>(size) && GetFileWriteTime(path) == time;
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
    const size_t slash = native.rfind(static_cast<char>(kPathSeparator));
    const size_t nameBytes = slash == std::string::npos ? native.size() : native.size() - slash - 1;
    if (native.empty() || nameBytes > kMaxNameBytes) {
        return std::wstring();
    }
    return part;
}
