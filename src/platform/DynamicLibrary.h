// Loading shared libraries at run time: by file name from the executable's
// folder, looking up their exports, unloading.
#pragma once

#include <string>

namespace platform {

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
    // Loads fileName (a bare file name) from the executable's folder.
    bool LoadFromExecutableFolder(const std::wstring& fileName);
    // The address of an exported symbol, or null when it is missing or
    // nothing is loaded.
    void* GetExport(const char* name) const;
    void Unload();
    bool IsLoaded() const { return m_hModule != nullptr; }
    // Why the last Load failed (empty after a success).
    const std::string& GetLastError() const { return m_strError; }

private:
    void* m_hModule = nullptr;
    std::string m_strError;
};

}  // namespace platform
