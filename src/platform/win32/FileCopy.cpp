// Windows backend of the file copies: no in-kernel step (the shared loop of
// ../FileCopy.cpp then copies through its 1 MiB buffer), positioned
// ReadFile/WriteFile, and opens that refuse links, folders and devices for
// the small files a child process writes.
#include "platform/FileCopy.h"

#include <cerrno>

#include "platform/FileCopyDetail.h"
#include "platform/TextCodec.h"
#include "platform/win32/FileSecurity.h"
#include "platform/win32/SystemPath.h"

namespace platform {

namespace {

// Other handles may read, write and delete, as on POSIX where nothing locks
// a file: the caller's own checks decide what happens to a file that
// changes meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool SystemPathOf(const std::string& path, std::wstring& systemPath)
{
    std::wstring wide;
    return detail::NativeToWide(path, wide) && win32::ToSystemPath(wide, systemPath);
}

HANDLE OpenExisting(const std::string& path, DWORD access, DWORD flags = 0)
{
    std::wstring native;
    if (!SystemPathOf(path, native)) {
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(native.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

// A regular file opened for reading: a link or reparse point is opened as
// itself and refused, as are folders and devices (checked on the handle, so
// a swap after a check cannot matter). Reading a device or pipe could wait;
// nothing here is read before these checks.
HANDLE OpenRegularForRead(const std::string& path)
{
    win32::CHandle file(OpenExisting(path, GENERIC_READ, FILE_FLAG_OPEN_REPARSE_POINT));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.IsValid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return INVALID_HANDLE_VALUE;
    }
    return file.Release();
}

// Removes whatever is at the name except a folder (a link is removed, never
// followed); true when nothing is there any more.
bool RemoveAnyFile(const std::wstring& native)
{
    if (::DeleteFileW(native.c_str())) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return true;  // a missing folder fails when the copy is made
    }
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && ::RemoveDirectoryW(native.c_str());
    }
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           ::SetFileAttributesW(native.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
           ::DeleteFileW(native.c_str());
}

}  // namespace

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& data)
{
    data.clear();
    win32::CHandle in(OpenRegularForRead(path));
    return in.IsValid() && detail::ReadUpTo(reinterpret_cast<intptr_t>(in.Get()), maxBytes, data);
}

bool CopyRegularFile(const std::string& src, const std::string& dst, size_t maxBytes)
{
    std::wstring nativeDst;
    if (!SystemPathOf(dst, nativeDst) || !RemoveAnyFile(nativeDst)) {
        return false;
    }
    std::string data;
    if (!ReadRegularFile(src, maxBytes, data)) {
        return false;
    }
    // CREATE_NEW fails on anything at the name, a link included; the copy is
    // this user's alone, as mode 0600 makes it on POSIX.
    win32::CPrivateSecurity security;
    win32::CHandle out(::CreateFileW(nativeDst.c_str(), GENERIC_WRITE, 0, security.Get(), CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    return out.IsValid() &&
           detail::WriteAllAt(reinterpret_cast<intptr_t>(out.Get()), data.data(), data.size(), 0);
}

int64_t SystemKernelCopyStep(intptr_t, int64_t&, intptr_t, int64_t&, size_t, int& error)
{
    // Windows has no copy between two open files inside the kernel.
    error = ENOSYS;
    return -1;
}

bool AppendFile(const std::string& dst, const std::string& src)
{
    win32::CHandle in(OpenExisting(src, GENERIC_READ));
    if (!in.IsValid()) {
        return false;
    }
    win32::CHandle out(OpenExisting(dst, GENERIC_WRITE));
    if (!out.IsValid()) {
        return false;
    }
    LARGE_INTEGER size{};
    LARGE_INTEGER end{};
    if (!::GetFileSizeEx(in.Get(), &size) || !::GetFileSizeEx(out.Get(), &end)) {
        return false;
    }
    return detail::AppendOpenFile(reinterpret_cast<intptr_t>(in.Get()), size.QuadPart,
                                  reinterpret_cast<intptr_t>(out.Get()), end.QuadPart);
}

namespace detail {

namespace {

OVERLAPPED At(int64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    position.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return position;
}

// ReadFile and WriteFile take at most 4 GiB - 1 per call.
constexpr size_t kMaxTransfer = 1u << 30;

}  // namespace

int64_t ReadAt(intptr_t file, char* buffer, size_t size, int64_t offset)
{
    OVERLAPPED position = At(offset);
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), buffer, want, &done, &position)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return done;
}

bool WriteAllAt(intptr_t file, const char* data, size_t size, int64_t offset)
{
    while (size > 0) {
        OVERLAPPED position = At(offset);
        DWORD done = 0;
        const DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
        if (!::WriteFile(reinterpret_cast<HANDLE>(file), data, want, &done, &position) || done == 0) {
            return false;
        }
        data += done;
        size -= done;
        offset += done;
    }
    return true;
}

}  // namespace detail

}  // namespace platform
