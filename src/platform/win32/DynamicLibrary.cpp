// Run-time library loading on Windows: LoadLibraryExW of a full path only,
// never the DLL search order (the library's own folder and System32 serve
// its dependencies), with LoadTrusted only after the owner and access-list
// check (DynamicLibrary.cpp); system libraries are looked for beside the executable first (where
// the installer ships libcurl), then in System32. Failures keep the
// system's message.
#include "platform/DynamicLibrary.h"

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/PathSeparator.h"
#include "platform/TextCodec.h"
#include "platform/win32/SystemPath.h"

namespace platform {

namespace {

// LoadLibraryExW without the error box the system may show for a broken
// image; the reason of a failure in `error`.
HMODULE LoadQuietly(const std::wstring& path, DWORD flags, std::string& error)
{
    DWORD previous = 0;
    const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, flags);
    const DWORD code = ::GetLastError();
    if (quiet) {
        ::SetThreadErrorMode(previous, nullptr);
    }
    if (module == nullptr) {
        error = detail::ToNative(path) + ": " + win32::ErrorText(code);
    }
    return module;
}

}  // namespace

CDynamicLibrary::~CDynamicLibrary() { Unload(); }

bool CDynamicLibrary::Load(const std::wstring& path)
{
    Unload();
    m_strError.clear();
    m_bRefused = false;
    if (path.empty()) {
        m_strError = "empty library path";
        return false;
    }
    std::wstring checked;
    if (!win32::ToSystemPath(path, checked)) {
        m_strError = "library path is not valid text";
        return false;
    }
    // A relative path (a bare name too) is taken from the current folder,
    // never searched for: the search flags below need a full path, and with
    // one they only say where the library's own dependencies are found.
    const std::wstring full = win32::FullPathOf(path);
    if (full.empty()) {
        m_strError = detail::ToNative(path) + ": " + win32::ErrorText(::GetLastError());
        return false;
    }
    m_hModule =
        LoadQuietly(full, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32, m_strError);
    return m_hModule != nullptr;
}

bool CDynamicLibrary::LoadSystemLibrary(const std::string& fileName)
{
    Unload();
    m_bRefused = false;
    m_strError.clear();
    std::wstring name;
    if (!detail::NativeToWide(fileName, name) || !IsBareFileName(name)) {
        m_strError = "not a bare library name";
        return false;
    }
    // The libraries the installer ships lie beside it; they are used only
    // when the owner and access-list check lets them pass.
    const std::wstring folder = GetExecutableFolder();
    if (!folder.empty() && PathExists(folder + name)) {
        return LoadTrusted(folder + name);
    }
    m_hModule = LoadQuietly(name, LOAD_LIBRARY_SEARCH_SYSTEM32, m_strError);
    return m_hModule != nullptr;
}

void* CDynamicLibrary::GetExport(const char* name) const
{
    if (m_hModule == nullptr || name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_hModule), name));
}

void CDynamicLibrary::Unload()
{
    if (m_hModule != nullptr) {
        ::FreeLibrary(static_cast<HMODULE>(m_hModule));
        m_hModule = nullptr;
    }
}

std::wstring SharedLibraryFileName(const std::wstring& baseName) { return baseName + L".dll"; }

}  // namespace platform
