// The second process of the Windows platform tests. Started under the name
// "pwd-writer.exe" it appends its working folder to %PEER_RECORD%; otherwise
// argv[1] picks a role (paths are Windows paths, results go to files):
//   exit <code>                      end with that exit code
//   argv <out> <args...>             write its module path and argv as the
//                                    system splits its command line
//   cwd <out>                        write its working folder
//   stdin <out>                      write what reading standard input gives
//   sleep <ms>                       sleep, then end with 0
//   window <out>                     show a top-level window; exit 7 when asked
//                                    to close (writes "window" or "nowindow")
//   lock <name> <note> <out>         take the single-instance lock and note
//                                    <note> ("-": none); write "locked" and
//                                    wait to be ended, or "held:<their note>"
//                                    and exit 3
//   chainer <section> <event> <answer> <mutex>
//                                    the setup side of a chainer channel: three
//                                    progress steps, each signalled and answered
//   mutexdie <mutex> <out>           take the mutex and end without releasing it
//   regwrite <shadow> <id> <count>   with HKCU redirected to HKCU\<shadow>, write
//                                    <count> DWORDs under HKCU\Software\Race
//   crash <dump> <kind>              install the crash handler, then fail: segv,
//                                    divide, abort or overflow
//   lang <out>                       write the user's language code
//   objname <base> <out>             write a unique object name of this runner
//   killname <name> <out>            end the processes of that name, write
//                                    "found" or "none"
//   record <args...>                 append its arguments to %PEER_RECORD%
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The layout before any system header (S_OK and E_FAIL are macros there),
// and shellapi.h after windows.h.
// clang-format off
#include "install/ChainerLayout.h"
#include "platform/CrashHandler.h"
#include "platform/Locale.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SharedMemory.h"
#include "platform/SingleInstance.h"
#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"
#include <shellapi.h>
// clang-format on

namespace {

using platform::detail::ToNative;

bool WriteText(const std::wstring& path, const std::string& text, bool append = false)
{
    FILE* file = _wfopen(path.c_str(), append ? L"ab" : L"wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

// One field per line: "<byte count>:<UTF-8 bytes>", so any text survives.
std::string Field(const std::wstring& text)
{
    const std::string native = ToNative(text);
    return std::to_string(native.size()) + ":" + native + "\n";
}

std::wstring ModulePath()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n);
}

std::wstring CurrentFolder()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    return std::wstring(buffer.data(), n);
}

std::wstring RecordPath()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n =
        ::GetEnvironmentVariableW(L"PEER_RECORD", buffer.data(), static_cast<DWORD>(buffer.size()));
    return n > 0 && n < buffer.size() ? std::wstring(buffer.data(), n) : std::wstring();
}

int Record(const std::vector<std::wstring>& lines)
{
    const std::wstring path = RecordPath();
    std::string text;
    for (const std::wstring& line : lines) {
        text += ToNative(line) + "\n";
    }
    return !path.empty() && WriteText(path, text, true) ? 0 : 2;
}

int Lock(const std::wstring& name, const std::wstring& note, const std::wstring& out)
{
    platform::CSingleInstanceLock lock;
    std::string theirs;
    if (lock.IsHeldElsewhere(name, &theirs)) {
        WriteText(out, "held:" + theirs);
        return 3;
    }
    if (!lock.Holds()) {
        WriteText(out, "nolock");
        return 4;
    }
    if (note != L"-" && !lock.SetNote(ToNative(note))) {
        return 5;
    }
    WriteText(out, "locked");
    // Ended by the test; the limit only keeps a forgotten peer from staying.
    ::Sleep(120000);
    return 0;
}

int Chainer(const std::wstring& section, const std::wstring& event, const std::wstring& answer,
            const std::wstring& mutexName)
{
    platform::CSharedMemory memory;
    platform::CNamedEvent setupEvent, answerEvent;
    platform::CSharedMutex mutex;
    if (!memory.Open(section) || memory.GetSize() < ChainerSample::kSectionSize || !setupEvent.Open(event) ||
        !answerEvent.Open(answer) || !mutex.Open(mutexName)) {
        return 2;
    }
    uint8_t* view = memory.GetView();
    for (const uint8_t progress : {uint8_t(10), uint8_t(128), uint8_t(255)}) {
        if (!mutex.Lock()) {
            return 3;
        }
        view[ChainerSample::kOffDownloadProgress] = progress;
        if (progress == 255) {
            const int32_t result = 0;  // S_OK (the system's macro hides the layout's name)
            std::memcpy(view + ChainerSample::kOffDownloadResult, &result, sizeof(result));
            view[ChainerSample::kOffDownloadFinished] = 1;
        }
        mutex.Unlock();
        if (!setupEvent.Set()) {
            return 4;
        }
        if (answerEvent.Wait(20000) != platform::CNamedEvent::WAIT_SIGNALED) {
            return 5;
        }
    }
    return 0;
}

int MutexDie(const std::wstring& name, const std::wstring& out)
{
    platform::CSharedMutex mutex;
    if (!mutex.Open(name) || !mutex.Lock()) {
        return 2;
    }
    WriteText(out, "locked");
    // Ends holding it: the system marks the mutex abandoned.
    ::ExitProcess(0);
}

int RegWrite(const std::wstring& shadow, const std::wstring& id, int count)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, shadow.c_str(), 0, platform::KEY_ALL_ACCESS, &key) !=
            ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) {
        return 2;
    }
    for (int i = 0; i < count; ++i) {
        const std::wstring name = L"p" + id + L"_" + std::to_wstring(i);
        if (!platform::CRegistryStore::SetDword(platform::E_HIVE::CurrentUser, L"Software\\Race", name,
                                                static_cast<uint32_t>(i), platform::KEY_ALL_ACCESS)) {
            return 3;
        }
    }
    return 0;
}

volatile int g_nZero = 0;

int Recurse(int depth)
{
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (g_nZero != 0) {
        return 0;
    }
    return Recurse(depth + 1) + pad[0];
}

int Crash(const std::wstring& dump, const std::wstring& kind)
{
    if (!platform::InstallCrashHandler(dump)) {
        return 2;
    }
    if (kind == L"segv") {
        // A real fault on a page that cannot be touched.
        void* page = ::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
        if (page == nullptr) {
            return 5;
        }
        *static_cast<volatile int*>(page) = 1;
    } else if (kind == L"divide") {
        volatile int zero = g_nZero;
        volatile int result = 7 / zero;
        return result;
    } else if (kind == L"abort") {
        std::abort();
    } else if (kind == L"overflow") {
        return Recurse(0);
    }
    return 4;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ::PostQuitMessage(7);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

int Window(const std::wstring& out)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TarnwickPeerWindow";
    HWND window = ::RegisterClassW(&windowClass) != 0
                      ? ::CreateWindowExW(0, windowClass.lpszClassName, L"peer", WS_OVERLAPPEDWINDOW, 0, 0,
                                          100, 100, nullptr, nullptr, windowClass.hInstance, nullptr)
                      : nullptr;
    WriteText(out, window != nullptr ? "window" : "nowindow");
    if (window == nullptr) {
        return 6;
    }
    ::SetTimer(window, 1, 120000, nullptr);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) {
            return 0;
        }
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int Run(const std::vector<std::wstring>& args)
{
    const std::wstring module = ModulePath();
    const size_t slash = module.find_last_of(L"\\/");
    const std::wstring self = slash == std::wstring::npos ? module : module.substr(slash + 1);
    if (::CompareStringOrdinal(self.c_str(), -1, L"pwd-writer.exe", -1, TRUE) == CSTR_EQUAL) {
        return Record({CurrentFolder()});
    }
    const std::wstring role = args.size() > 1 ? args[1] : L"";
    const size_t n = args.size();
    if (role == L"exit" && n == 3) {
        return std::stoi(args[2]);
    }
    if (role == L"argv" && n >= 3) {
        std::string text = Field(module);
        for (const std::wstring& arg : args) {
            text += Field(arg);
        }
        return WriteText(args[2], text) ? 0 : 2;
    }
    if (role == L"cwd" && n == 3) {
        return WriteText(args[2], ToNative(CurrentFolder())) ? 0 : 2;
    }
    if (role == L"stdin" && n == 3) {
        HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        char buffer[16];
        DWORD got = 0;
        const char* what = "none";
        if (input != nullptr && input != INVALID_HANDLE_VALUE) {
            what = ::ReadFile(input, buffer, sizeof(buffer), &got, nullptr) ? (got == 0 ? "eof" : "data")
                                                                            : "error";
        }
        return WriteText(args[2], what) ? 0 : 2;
    }
    if (role == L"sleep" && n == 3) {
        ::Sleep(static_cast<DWORD>(std::stoul(args[2])));
        return 0;
    }
    if (role == L"window" && n == 3) {
        return Window(args[2]);
    }
    if (role == L"lock" && n == 5) {
        return Lock(args[2], args[3], args[4]);
    }
    if (role == L"chainer" && n == 6) {
        return Chainer(args[2], args[3], args[4], args[5]);
    }
    if (role == L"mutexdie" && n == 4) {
        return MutexDie(args[2], args[3]);
    }
    if (role == L"regwrite" && n == 5) {
        return RegWrite(args[2], args[3], std::stoi(args[4]));
    }
    if (role == L"crash" && n == 4) {
        return Crash(args[2], args[3]);
    }
    if (role == L"lang" && n == 3) {
        return WriteText(args[2], platform::GetUserLanguageCode()) ? 0 : 2;
    }
    if (role == L"objname" && n == 4) {
        return WriteText(args[3], ToNative(platform::UniqueObjectName(args[2], platform::NextObjectSerial())))
                   ? 0
                   : 2;
    }
    if (role == L"killname" && n == 4) {
        return WriteText(args[3], platform::KillProcessByName(args[2]) ? "found" : "none") ? 0 : 2;
    }
    if (role == L"record") {
        return Record(std::vector<std::wstring>(args.begin() + 2, args.end()));
    }
    return 64;
}

}  // namespace

int main()
{
    // The command line as the system splits it, in UTF-16 (the C runtime's
    // argv would be in the ANSI code page).
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (argv == nullptr) {
        return 63;
    }
    const std::vector<std::wstring> args(argv, argv + count);
    ::LocalFree(argv);
    return Run(args);
}
