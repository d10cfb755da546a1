// Atomic whole-file writes on Windows: a new file of a unique name beside the
// target (CREATE_NEW: never an existing file), written whole, then moved over
// the target.
#include "AtomicFile.h"

#include <cerrno>
#include <string>

#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"

// The fourth parameter is unnamed, so the executable request has no effect on Windows.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, bool)
{
    const std::wstring target = platform::detail::FromNative(path);
    // An empty conversion result is treated as an unusable path and reported as EINVAL.
    if (target.empty()) {
        errno = EINVAL;
        return false;
    }
    // Both separators are accepted; with neither, the folder is empty and the temporary file is
    // created relative to the current folder.
    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    // Process id plus a counter shared by every call in the process keeps names unique; for
    // example, the third call in process 4120 uses ".sample-setup-4120-3".
    static LONG s_nCounter = 0;
    const std::wstring temp = folder + L".sample-setup-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::InterlockedIncrement(&s_nCounter));
    HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && size > 0) {
        // WriteFile takes a DWORD count, so large buffers go in 1 GiB pieces. A write of zero
        // bytes counts as failure so the loop cannot spin.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        ok = ::WriteFile(file, p, chunk, &written, nullptr) != FALSE && written > 0;
        p += written;
        size -= written;
    }
    ok = ::CloseHandle(file) != FALSE && ok;
    // WRITE_THROUGH makes the move return only once it is flushed to disk.
    if (ok && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(temp.c_str());
    // Every write, close or move failure is reported as EIO; the Win32 error code is not kept.
    errno = EIO;
    return false;
}
