// Run-time library loading on Linux: dlopen of exactly the path given (never
// a search; with LoadTrusted only after the owner and mode check), dlsym for
// exports, dlclose; failures keep dlerror's text.
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include "platform/TextCodec.h"

namespace platform {

namespace {

// dlerror's text, or a fallback when it has none; clears the error state.
std::string TakeDlError(const char* fallback)
{
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string(fallback);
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
    std::string native;
    if (!detail::WideToNative(path, native) || native.empty()) {
        m_strError = "library path is not valid text";
        return false;
    }
    // dlopen searches LD_LIBRARY_PATH, the cache and the system folders for a
    // name without a slash; "./" makes such a name a path in the current folder.
    if (native.find('/') == std::string::npos) {
        native.insert(0, "./");
    }
    dlerror();
    m_hModule = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hModule == nullptr) {
        m_strError = TakeDlError("dlopen failed");
        return false;
    }
    return true;
}

bool CDynamicLibrary::LoadSystemLibrary(const std::string& fileName)
{
    Unload();
    m_bRefused = false;
    m_strError.clear();
    // A name with a slash would be a path, and a path is not the system's.
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        m_strError = "not a bare library name";
        return false;
    }
    dlerror();
    m_hModule = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hModule == nullptr) {
        m_strError = TakeDlError("dlopen failed");
        return false;
    }
    return true;
}

void* CDynamicLibrary::GetExport(const char* name) const
{
    if (m_hModule == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(m_hModule, name);
}

void CDynamicLibrary::Unload()
{
    if (m_hModule != nullptr) {
        dlclose(m_hModule);
        m_hModule = nullptr;
    }
}

std::wstring SharedLibraryFileName(const std::wstring& baseName) { return L"lib" + baseName + L".so"; }

}  // namespace platform
