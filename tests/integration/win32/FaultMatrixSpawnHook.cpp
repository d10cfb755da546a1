// CreateProcessW of the fault-matrix driver: the installer's process layer is
// linked into this executable and calls CreateProcessW through its import
// table, whose entry is pointed here when a swap is armed; an armed swap
// replaces the package file when the checked copy of it starts, and the real
// CreateProcessW follows.
#include "integration/FaultMatrixSpawnHook.h"

#include "platform/SystemHeaders.h"

#include <atomic>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "platform/TextCodec.h"
#include "support/TestFiles.h"

namespace {

using CreateProcessFn = decltype(&::CreateProcessW);

std::mutex g_mtxSwap;
std::string g_strPackagePath;  // under g_mtxSwap; empty: not armed
std::string g_strReplacement;  // under g_mtxSwap
bool g_bInPlace = false;       // under g_mtxSwap
std::atomic<bool> g_bSwapDone{false};
CreateProcessFn g_fnReal = nullptr;  // set before the entry is patched

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name;
}

std::wstring Normalised(std::wstring path)
{
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    return path;
}

// The checked copy carries the package's file name in a folder of its own;
// the package itself is never started by its own path.
void SwapIfArmed(const wchar_t* program)
{
    if (program == nullptr) return;
    std::lock_guard<std::mutex> lock(g_mtxSwap);
    if (g_strPackagePath.empty()) return;
    const std::wstring package = platform::detail::FromNative(g_strPackagePath);
    if (FileNameOf(program) != FileNameOf(package) || Normalised(program) == Normalised(package)) return;
    if (!g_bInPlace) {
        g_bSwapDone = ::MoveFileExW(platform::detail::FromNative(g_strReplacement).c_str(), package.c_str(),
                                    MOVEFILE_REPLACE_EXISTING) != FALSE;
    } else {
        // Same file, new content: written through the existing file. The
        // copy about to start is rewritten too where the system lets anyone
        // (it must not: it is held open against writing).
        const std::string bytes = ReadFileBytes(g_strReplacement);
        g_bSwapDone = !bytes.empty() && WriteFileBytes(g_strPackagePath, bytes);
        HANDLE copy = ::CreateFileW(program, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (copy != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(copy, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            ::CloseHandle(copy);
        }
    }
    g_strPackagePath.clear();  // once
}

BOOL WINAPI HookedCreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags,
                                 LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                                 LPPROCESS_INFORMATION info)
{
    SwapIfArmed(application);
    return g_fnReal(application, commandLine, processAttributes, threadAttributes, inherit, flags, environment,
                    folder, startup, info);
}

// Points this executable's import of kernel32's CreateProcessW at the hook.
bool PatchImport()
{
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name != 0;
         ++module) {
        if (::lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), "kernel32.dll") != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "CreateProcessW") != 0) continue;
            g_fnReal = reinterpret_cast<CreateProcessFn>(slots->u1.Function);
            DWORD old = 0;
            if (!::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old))
                return false;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(&HookedCreateProcessW);
            ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
            return true;
        }
    }
    return false;
}

}  // namespace

bool ArmPackageSwap(const std::string& packagePath, const std::string& replacement, bool inPlace)
{
    static const bool s_bPatched = PatchImport();
    std::lock_guard<std::mutex> lock(g_mtxSwap);
    g_strPackagePath = packagePath;
    g_strReplacement = replacement;
    g_bInPlace = inPlace;
    return s_bPatched;
}

bool PackageSwapDone() { return g_bSwapDone; }
