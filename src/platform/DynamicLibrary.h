// Loading shared libraries at run time: by path or by file name from the
// executable's folder (only when owner and mode say no one else planted it),
// looking up their exports, unloading.
#pragma once

#include <string>

namespace platform {

// The file name this system gives a shared library of this base name:
// "lib<base>.so" on Linux, "<base>.dll" on Windows.
std::wstring SharedLibraryFileName(const std::wstring& baseName);

// Owns one loaded library; unloads it on destruction. Not copyable. Any
// thread, but one object is used by one thread at a time.
class CDynamicLibrary {
public:
    CDynamicLibrary() = default;
    ~CDynamicLibrary();
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // Loads the file at this path (a library already held is unloaded
    // first). Only the given path is tried: no search path. False when the
    // file does not load; the reason is kept for GetLastError.
    bool Load(const std::wstring& path);
    // Load, but only of a file that IsTrustedFile (FileSystem.h) lets pass:
    // a file that it refuses is never opened; IsRefused() then tells so and
    // GetLastError holds the reason.
    bool LoadTrusted(const std::wstring& path);
    // LoadTrusted of fileName (a bare file name) in the executable's folder.
    bool LoadFromExecutableFolder(const std::wstring& fileName);
    // A library of the system by the file name the executable would name it
    // by when linked against it (libcurl.so.4): found the way the system
    // finds the executable's own libraries, never in the current folder.
    // Windows: the file of that name beside the executable (where the
    // installer ships libcurl), used only when LoadTrusted would use it,
    // else System32; never the DLL search order.
    bool LoadSystemLibrary(const std::string& fileName);
    // The address of an exported symbol, or null when it is missing or
    // nothing is loaded.
    void* GetExport(const char* name) const;
    // GetExport into a function pointer of the export's type; false (and fn
    // null) when the export is missing.
    template <typename Fn>
    bool GetExportAs(const char* name, Fn& fn) const
    {
        fn = reinterpret_cast<Fn>(GetExport(name));
        return fn != nullptr;
    }
    void Unload();
    bool IsLoaded() const { return m_hModule != nullptr; }
    // Why the last Load failed (empty after a success).
    const std::string& GetLastError() const { return m_strError; }
    // True when the last load was refused by the owner and mode check.
    bool IsRefused() const { return m_bRefused; }

private:
    void* m_hModule = nullptr;
    std::string m_strError;
    bool m_bRefused = false;
};

}  // namespace platform
