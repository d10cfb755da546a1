// Path conversion between this process and the Linux side of wine.
#include "support/win32/LinuxPath.h"

#include <vector>

#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"

using platform::detail::FromNative;
using platform::detail::ToNative;

namespace {

// Wine's own conversion, for drives other than Z: (C: is a folder of the
// wine prefix). Returns memory of the process heap.
using WineUnixFileNameFn = char*(CDECL*)(const wchar_t*);

WineUnixFileNameFn WineUnixFileName()
{
    static const WineUnixFileNameFn s_fn = reinterpret_cast<WineUnixFileNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return s_fn;
}

std::wstring FullPath(const std::wstring& path)
{
    std::vector<wchar_t> vecFull(MAX_PATH);
    for (;;) {
        const DWORD nLength = GetFullPathNameW(path.c_str(), static_cast<DWORD>(vecFull.size()), vecFull.data(), nullptr);
        if (nLength == 0) return std::wstring();
        if (nLength < vecFull.size()) return std::wstring(vecFull.data(), nLength);
        vecFull.resize(nLength);
    }
}

}  // namespace

std::string ToLinuxPath(const std::string& windowsPath)
{
    const std::wstring strWide = FromNative(windowsPath);
    if (strWide.empty()) return std::string();
    std::wstring strFull = FullPath(strWide);
    if (strFull.size() >= 3 && (strFull[0] == L'Z' || strFull[0] == L'z') && strFull[1] == L':' &&
        strFull[2] == L'\\') {
        strFull.erase(0, 2);
        for (wchar_t& c : strFull) {
            if (c == L'\\') c = L'/';
        }
        return ToNative(strFull);
    }
    const WineUnixFileNameFn fnUnixName = WineUnixFileName();
    if (strFull.empty() || !fnUnixName) return std::string();
    char* pszUnix = fnUnixName(strFull.c_str());
    if (!pszUnix) return std::string();
    std::string strUnix = pszUnix;
    HeapFree(GetProcessHeap(), 0, pszUnix);
    // A trailing separator the Windows path did not have (wine adds one to folders).
    if (strUnix.size() > 1 && strUnix.back() == '/' && strFull.back() != L'\\') strUnix.pop_back();
    return !strUnix.empty() && strUnix[0] == '/' ? strUnix : std::string();
}

std::string FromLinuxPath(const std::string& linuxPath)
{
    if (linuxPath.empty() || linuxPath[0] != '/') return std::string();
    std::string strWindows = "Z:" + linuxPath;
    for (char& c : strWindows) {
        if (c == '/') c = '\\';
    }
    return strWindows;
}

bool RunningUnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
