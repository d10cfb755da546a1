// General file helpers: thin forms of the platform layer's file-system
// operations, the folder-chain walk and the path-component check.
#include "core/FileUtils.h"

#include <algorithm>

#include "core/TextHelpers.h"
#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"

bool RemoveFile(const std::wstring& path) { return platform::RemoveNonFolder(path); }

bool IsRegularFile(const std::wstring& path)
{
    return platform::PathExists(path) && !platform::IsFolder(path);
}

int64_t GetFileWriteTime(const std::wstring& path)
{
    int64_t time = 0;
    if (!IsRegularFile(path) || !platform::GetModificationTime(path, time)) {
        return 0;
    }
    return time;
}

bool SetFileWriteTime(const std::wstring& path, int64_t time)
{
    return IsRegularFile(path) && platform::SetModificationTime(path, time);
}

bool FileExists(const std::wstring& path) { return platform::PathExists(path); }

int64_t GetFileSize64(const std::wstring& path) { return platform::GetRegularFileSize(path); }

bool RenameFile(const std::wstring& from, const std::wstring& to) { return platform::RenamePath(from, to); }

bool CreateDirectories(const std::wstring& path)
{
    // Same limit as the window code's path buffers (260 characters with NUL).
    constexpr size_t kMaxPath = 260;
    if (path.empty() || path.size() >= kMaxPath) {
        return false;
    }
    std::wstring full = path;
    // Windows takes '/' between names as well as '\'.
    if (std::all_of(full.begin(), full.end(), platform::IsPathSeparator)) {
        return false;  // the root alone is never created
    }
    if (!platform::IsPathSeparator(full.back())) {
        full.push_back(kPathSeparator);
    }
    std::wstring prefix;
    for (size_t i = 0; i < full.size(); ++i) {
        if (platform::IsPathSeparator(full[i]) && i > 0) {
            if (!FileExists(prefix) && !platform::MakeFolder(prefix)) {
                return false;
            }
        }
        prefix.push_back(full[i]);
    }
    return true;
}

bool IsSafeFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..") {
        return false;
    }
    return name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}
