// What library loading does the same way on every system: the trust check
// before a load, and the executable's own folder. Each system's file loads
// and looks up (posix/, win32/).
#include "platform/DynamicLibrary.h"

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/PathSeparator.h"

namespace platform {

bool CDynamicLibrary::LoadTrusted(const std::wstring& path)
{
    std::string why;
    if (!path.empty() && !IsTrustedFile(path, why) && !why.empty()) {
        Unload();
        m_strError = why;
        m_bRefused = true;
        return false;
    }
    // A missing file fails in Load as before. The folder passed the check,
    // so only this user or the system could swap the file before it loads.
    return Load(path);
}

bool CDynamicLibrary::LoadFromExecutableFolder(const std::wstring& fileName)
{
    if (!IsBareFileName(fileName)) {
        Unload();
        m_bRefused = false;
        m_strError = "not a bare file name";
        return false;
    }
    const std::wstring folder = GetExecutableFolder();
    if (folder.empty()) {
        Unload();
        m_bRefused = false;
        m_strError = "the executable's folder is unknown";
        return false;
    }
    return LoadTrusted(folder + fileName);
}

}  // namespace platform
