// Windows backend of the file-system operations: wide Win32 calls on the
// system form of each path (long paths included), a probe file for the
// rights to write in a folder, and the owner and access-list check of files
// used from beside the executable.
#include "platform/FileSystem.h"

#include "platform/SystemHeaders.h"

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/TextCodec.h"
#include "platform/win32/FileSecurity.h"
#include "platform/win32/SystemPath.h"

namespace platform {

namespace {

// 100-ns intervals between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;
constexpr int64_t kFileTimePerSecond = 10000000LL;

// Information on what a path leads to (links followed).
bool Query(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info, DWORD& type)
{
    std::wstring native;
    if (!win32::ToSystemPath(path, native)) {
        return false;
    }
    win32::CHandle file(win32::OpenForQuery(native, true));
    if (!file.IsValid()) {
        return false;
    }
    // A device (NUL, CON) exists but has no file information.
    if (!::GetFileInformationByHandle(file.Get(), &info)) {
        info = BY_HANDLE_FILE_INFORMATION{};
    }
    type = ::GetFileType(file.Get());
    return true;
}

bool IsDirectory(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The longest name the volumes this layer sees take for one path component.
constexpr size_t kMaxComponent = 255;

bool HasTooLongComponent(const std::wstring& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        if (end - start > kMaxComponent) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The absolute form of a folder path, or invalid_argument.
std::error_code AbsoluteFolder(const std::wstring& folder, std::wstring& path)
{
    std::wstring checked;
    if (!win32::ToSystemPath(folder, checked) || win32::RootLength(folder) == 0) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (HasTooLongComponent(folder)) {
        return std::make_error_code(std::errc::filename_too_long);
    }
    path = win32::WithoutTrailingSeparators(folder);
    return std::error_code();
}

// Whether this user may create entries in an existing folder, asked by
// making one: a file that the system deletes when its only handle closes,
// so nothing stays behind. Everything that can refuse (access lists, a
// read-only volume, a share's rights) has its say.
std::error_code ProbeFolder(const std::wstring& folder)
{
    static volatile LONG s_counter = 0;
    const std::wstring name = folder + (win32::IsSeparator(folder.back()) ? L"" : L"\\") + L".tarnwick-probe-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::InterlockedIncrement(&s_counter));
    std::wstring native;
    if (!win32::ToSystemPath(name, native)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    HANDLE probe = ::CreateFileW(native.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return win32::ErrorCodeOf(::GetLastError());
    }
    ::CloseHandle(probe);
    return std::error_code();
}

}  // namespace

bool PathExists(const std::wstring& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    DWORD type = 0;
    return Query(path, info, type);
}

bool IsFolder(const std::wstring& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    DWORD type = 0;
    return Query(path, info, type) && IsDirectory(info);
}

int64_t GetRegularFileSize(const std::wstring& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    DWORD type = 0;
    if (!Query(path, info, type) || IsDirectory(info) || type != FILE_TYPE_DISK) {
        return -1;
    }
    return static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

bool GetModificationTime(const std::wstring& path, int64_t& time)
{
    BY_HANDLE_FILE_INFORMATION info;
    DWORD type = 0;
    if (!Query(path, info, type)) {
        return false;
    }
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                               info.ftLastWriteTime.dwLowDateTime) -
                          kUnixEpochInFileTime;
    // Whole seconds, rounded down also before 1970.
    time = ticks >= 0 ? ticks / kFileTimePerSecond : -((-ticks + kFileTimePerSecond - 1) / kFileTimePerSecond);
    return true;
}

bool SetModificationTime(const std::wstring& path, int64_t time)
{
    std::wstring native;
    if (!win32::ToSystemPath(path, native) || time < -kUnixEpochInFileTime / kFileTimePerSecond) {
        return false;
    }
    win32::CHandle file(::CreateFileW(native.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsValid()) {
        return false;
    }
    const uint64_t ticks = static_cast<uint64_t>(time * kFileTimePerSecond + kUnixEpochInFileTime);
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // Null times stay as they are: the access time is not touched.
    return ::SetFileTime(file.Get(), nullptr, nullptr, &written) != 0;
}

bool RemoveNonFolder(const std::wstring& path)
{
    std::wstring native;
    if (!win32::ToSystemPath(path, native)) {
        return false;
    }
    if (::DeleteFileW(native.c_str())) {
        return true;
    }
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // A link to a folder is removed as a folder, which removes the link only.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ::RemoveDirectoryW(native.c_str()) != 0;
    }
    // As on POSIX, the rights on the folder decide, not the file's own
    // read-only mark.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        ::SetFileAttributesW(native.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (::DeleteFileW(native.c_str())) {
            return true;
        }
        ::SetFileAttributesW(native.c_str(), attributes);
    }
    return false;
}

bool RenamePath(const std::wstring& from, const std::wstring& to)
{
    std::wstring nativeFrom;
    std::wstring nativeTo;
    return win32::ToSystemPath(from, nativeFrom) && win32::ToSystemPath(to, nativeTo) &&
           ::MoveFileExW(nativeFrom.c_str(), nativeTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::FILE* OpenFile(const std::wstring& path, const char* mode)
{
    std::wstring systemPath;
    if (!win32::ToSystemPath(path, systemPath)) {
        errno = ENOENT;
        return nullptr;
    }
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(systemPath.c_str(), wideMode.c_str());
}

bool IsOpenFileAtPath(std::FILE* file, const std::wstring& path)
{
    if (file == nullptr) {
        return false;
    }
    const intptr_t handle = ::_get_osfhandle(::_fileno(file));
    if (handle == -1) {
        return false;
    }
    HANDLE open = reinterpret_cast<HANDLE>(handle);
    BY_HANDLE_FILE_INFORMATION openInfo{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandle(open, &openInfo) ||
        !::GetFileInformationByHandleEx(open, FileStandardInfo, &standard, sizeof(standard)) ||
        standard.DeletePending || openInfo.nNumberOfLinks == 0) {
        return false;  // deleted: its name goes once the last handle closes
    }
    BY_HANDLE_FILE_INFORMATION namedInfo{};
    DWORD type = 0;
    if (!Query(path, namedInfo, type)) {
        return false;
    }
    // Wine reports the volume of an open file as 0 once the file was
    // renamed; the file index then decides alone.
    const bool sameVolume =
        openInfo.dwVolumeSerialNumber == namedInfo.dwVolumeSerialNumber || openInfo.dwVolumeSerialNumber == 0;
    return sameVolume && openInfo.nFileIndexHigh == namedInfo.nFileIndexHigh &&
           openInfo.nFileIndexLow == namedInfo.nFileIndexLow;
}

bool MakeFolder(const std::wstring& path)
{
    std::wstring native;
    return win32::ToSystemPath(path, native) && ::CreateDirectoryW(native.c_str(), nullptr) != 0;
}

std::error_code CheckFolderWritable(const std::wstring& folder)
{
    std::wstring path;
    if (const std::error_code error = AbsoluteFolder(folder, path)) {
        return error;
    }
    // Up to the nearest part of the path that exists.
    for (;;) {
        std::wstring native;
        if (!win32::ToSystemPath(path, native)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        const DWORD attributes = ::GetFileAttributesW(native.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return std::make_error_code(std::errc::not_a_directory);
            }
            return ProbeFolder(path);
        }
        const DWORD error = ::GetLastError();
        const std::wstring parent = win32::ParentOf(path);
        if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) || parent == path ||
            parent.empty()) {
            return win32::ErrorCodeOf(error);
        }
        path = parent;
    }
}

std::error_code CreateWritableFolder(const std::wstring& folder)
{
    std::wstring path;
    if (const std::error_code error = AbsoluteFolder(folder, path)) {
        return error;
    }
    if (const DWORD error = win32::MakeFolderChain(path)) {
        return win32::ErrorCodeOf(error);
    }
    return ProbeFolder(path);
}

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
    if (!detail::WideToNative(path, native) || native.find('\0') != std::string::npos) {
        native = "(a path without a native form)";
    }
    std::fprintf(stderr, "tarnwick: not using %s: %s\n", native.c_str(), why.c_str());
}

bool IsTrustedFile(const std::wstring& path, std::string& why)
{
    why.clear();
    std::wstring native;
    if (!win32::ToSystemPath(path, native)) {
        why = "the path has no native form";
        return false;
    }
    // The link or reparse point itself, not what it leads to, so that the
    // checks below are about the object at the name.
    win32::CHandle file(win32::OpenForQuery(native, false));
    if (!file.IsValid()) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            why = "cannot be examined: " + win32::ErrorText(error);
        }
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.Get(), &info)) {
        why = "is not a regular file";  // devices have no file information
        return false;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        why = "is a link or reparse point";
        return false;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(file.Get()) != FILE_TYPE_DISK) {
        why = "is not a regular file";
        return false;
    }
    why = win32::SecurityProblem(file.Get(), win32::kChangeRights);
    if (!why.empty()) {
        return false;
    }
    std::wstring folder = win32::ParentOf(path);
    if (folder.empty()) {
        folder = L".";
    }
    std::wstring nativeFolder;
    win32::CHandle folderHandle(win32::ToSystemPath(folder, nativeFolder) ? win32::OpenForQuery(nativeFolder, true)
                                                                          : INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION folderInfo{};
    if (!folderHandle.IsValid() || !::GetFileInformationByHandle(folderHandle.Get(), &folderInfo) ||
        (folderInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        why = "its folder " + detail::ToNative(folder) + " cannot be examined";
        return false;
    }
    const std::string problem = win32::SecurityProblem(folderHandle.Get(), win32::kChangeRights);
    if (!problem.empty()) {
        why = "its folder " + detail::ToNative(folder) + " is " + problem;
        return false;
    }
    return true;
}

}  // namespace platform
