// Small helpers of the Windows platform tests: a private temp folder, file
// reads and writes on wide paths, the peer program and waiting for a
// condition.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"

namespace win32_test {

// A new, empty folder under the system's temp folder, removed with
// everything in it at the end.
class CTempFolder {
public:
    explicit CTempFolder(const std::wstring& prefix = L"tarnwick")
    {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        for (unsigned attempt = 0; !error && attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                base / (prefix + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                        std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt));
            if (std::filesystem::create_directory(candidate, error) && !error) {
                m_path = candidate;
                break;
            }
        }
    }
    ~CTempFolder()
    {
        std::error_code error;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    std::wstring Path() const { return m_path.wstring(); }
    std::wstring File(const std::wstring& name) const { return (m_path / name).wstring(); }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::wstring& path)
{
    std::string data;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return data;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) data.append(buffer, got);
    std::fclose(file);
    return data;
}

inline bool WriteBytes(const std::wstring& path, const std::string& data)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && ok;
}

inline bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder of the running test program, ending in '\'.
inline std::wstring OwnFolder()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), n);
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The peer program: built beside the tests (the build names it in
// PLATFORM_PEER; only its file name is taken, the folder is this program's,
// which is a Windows path whatever the build machine).
inline std::wstring PeerPath()
{
    const std::string built = PLATFORM_PEER;
    return OwnFolder() + platform::detail::FromNative(built.substr(built.find_last_of("/\\") + 1));
}

// True when the tests run under wine rather than Windows.
inline bool IsWine()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Polls until done() or the limit.
template <typename F>
bool WaitFor(F done, int limitMs = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Starts the peer with a role and its arguments.
inline bool StartPeer(platform::CProcess& process, const std::vector<std::wstring>& args,
                      const std::wstring& folder = L"")
{
    std::vector<std::wstring> argv{PeerPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return process.Start(argv, folder);
}

// Ends a process at once, as a crash would.
inline bool KillNow(const platform::CProcess& process)
{
    HANDLE handle = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.GetPid()));
    if (handle == nullptr) return false;
    const bool ok = ::TerminateProcess(handle, 99) != FALSE;
    ::CloseHandle(handle);
    return ok;
}

// The file's text once it is not empty (empty at the limit).
inline std::string WaitForText(const std::wstring& path, int limitMs = 20000)
{
    std::string text;
    WaitFor([&] { return !(text = ReadBytes(path)).empty(); }, limitMs);
    return text;
}

}  // namespace win32_test
