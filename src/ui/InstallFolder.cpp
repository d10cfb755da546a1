// Installation folder rules: default product folder, picker result, typed folder check.
#include "ui/InstallFolder.h"

#include "core/TextHelpers.h"
#include "download/FileUtils.h"

namespace {

// A drive path's limits ("C:\" .. 260 characters) less the drive letter and
// colon that an absolute path replaces.
constexpr size_t kDriveLength = 2;
constexpr size_t kMinDrivePath = 3;
constexpr size_t kMaxDrivePath = 260;

bool Usable(const std::wstring& folder) { return FileExists(folder) || CreateDirectories(folder); }

}  // namespace

std::wstring ApplyDefaultFolderRule(std::wstring path, const std::wstring& defaultDirName)
{
    StripTrailing(path, std::wstring(1, kPathSeparator));
    const std::wstring bareName = defaultDirName.empty() ? std::wstring() : defaultDirName.substr(1);
    if (!LastComponentIs(path, bareName)) path += defaultDirName;
    return path;
}

std::wstring FolderFromPicker(std::wstring path, const std::wstring& defaultDirName)
{
    const std::wstring bareName = defaultDirName.empty() ? std::wstring() : defaultDirName.substr(1);
    if (LastComponentIs(path, bareName)) return path;
    StripTrailing(path, std::wstring(1, kPathSeparator));
    return path + defaultDirName;
}

std::wstring ValidateInstallFolder(const std::wstring& typed, const std::wstring& contextFolder,
                                   const std::wstring& defaultDirName)
{
    std::wstring path = typed;
    Trim(path, L" \f\n\r\t\v");
    const size_t driveLength = path.size() + kDriveLength;
    if (driveLength < kMinDrivePath || driveLength > kMaxDrivePath) path = contextFolder;
    if (path.empty() || path[0] != kPathSeparator) path = contextFolder;
    if (!Usable(path)) path = contextFolder;
    path = ApplyDefaultFolderRule(path, defaultDirName);
    if (!Usable(path)) return std::wstring();
    return path;
}
