// Installation folder rules: default product folder, picker result, typed folder check.
#include "ui/InstallFolder.h"

#include <system_error>

#include "core/TextHelpers.h"
#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"

namespace {

// A drive path's limits ("C:\" .. 260 characters); a system without drives
// counts its full paths as if they had one.
constexpr size_t kMinDrivePath = 3;
constexpr size_t kMaxDrivePath = 260;

size_t DrivePathLength(const std::wstring& path) { return path.size() + platform::kMissingDriveLength; }

bool TooLong(const std::wstring& path) { return DrivePathLength(path) > kMaxDrivePath; }

// The reason the user is told for a system error.
E_FOLDER_PROBLEM ProblemOf(const std::error_code& error)
{
    if (!error) return E_FOLDER_PROBLEM::None;
    if (error == std::errc::read_only_file_system) return E_FOLDER_PROBLEM::ReadOnly;
    if (error == std::errc::filename_too_long) return E_FOLDER_PROBLEM::TooLong;
    if (error == std::errc::not_a_directory || error == std::errc::file_exists)
        return E_FOLDER_PROBLEM::NotAFolder;
    // Permission denied, operation not permitted, and what else the system
    // refuses (a folder in /proc, say): the user must choose another folder.
    return E_FOLDER_PROBLEM::NotAllowed;
}

// Config.ini writes the product folder as "/Name" on every system.
std::wstring ProductFolder(std::wstring defaultDirName)
{
    if (!defaultDirName.empty() && platform::IsPathSeparator(defaultDirName[0]))
        defaultDirName[0] = platform::kPathSeparator;
    return defaultDirName;
}

}  // namespace

std::wstring ApplyDefaultFolderRule(std::wstring path, const std::wstring& configuredName)
{
    const std::wstring defaultDirName = ProductFolder(configuredName);
    StripTrailing(path, std::wstring(1, kPathSeparator));
    const std::wstring bareName = defaultDirName.empty() ? std::wstring() : defaultDirName.substr(1);
    if (!LastComponentIs(path, bareName)) path += defaultDirName;
    return path;
}

std::wstring FolderFromPicker(std::wstring path, const std::wstring& configuredName)
{
    const std::wstring defaultDirName = ProductFolder(configuredName);
    const std::wstring bareName = defaultDirName.empty() ? std::wstring() : defaultDirName.substr(1);
    if (LastComponentIs(path, bareName)) return path;
    StripTrailing(path, std::wstring(1, kPathSeparator));
    return path + defaultDirName;
}

TInstallFolder ValidateInstallFolder(const std::wstring& typed, const std::wstring& contextFolder,
                                     const std::wstring& defaultDirName)
{
    std::wstring path = typed;
    Trim(path, L" \f\n\r\t\v");
    TInstallFolder result;
    if (TooLong(path)) {
        result.folder = path;
        result.problem = E_FOLDER_PROBLEM::TooLong;
        return result;
    }
    if (DrivePathLength(path) < kMinDrivePath || !platform::IsAbsolutePath(path)) path = contextFolder;
    result.folder = ApplyDefaultFolderRule(path, defaultDirName);
    if (TooLong(result.folder))
        result.problem = E_FOLDER_PROBLEM::TooLong;
    else
        result.problem = ProblemOf(platform::CheckFolderWritable(result.folder));
    return result;
}

E_FOLDER_PROBLEM CreateInstallFolder(const std::wstring& folder)
{
    if (TooLong(folder)) return E_FOLDER_PROBLEM::TooLong;
    return ProblemOf(platform::CreateWritableFolder(folder));
}
