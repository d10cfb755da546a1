// The program the fault matrix puts in place of a checked package on
// Windows. If the installer ever started it, it writes "ran" into the marker
// file and "swapped" over the installed product; both paths follow the
// line "TARNWICK-SWAP" at the end of its own file.
#include <cstring>
#include <string>

#include "platform/SystemHeaders.h"

namespace {

std::wstring Wide(const std::string& text)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string ReadAll(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

void WriteAll(const std::string& path, const char* text)
{
    HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    ::CloseHandle(file);
}

}  // namespace

int main()
{
    wchar_t self[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, 32768);
    if (length == 0 || length >= 32768) return 1;
    const std::string bytes = ReadAll(self);
    const std::string tag = "\nTARNWICK-SWAP\n";
    const size_t at = bytes.rfind(tag);
    if (at == std::string::npos) return 1;
    const size_t markerEnd = bytes.find('\n', at + tag.size());
    if (markerEnd == std::string::npos) return 1;
    const size_t targetEnd = bytes.find('\n', markerEnd + 1);
    WriteAll(bytes.substr(at + tag.size(), markerEnd - at - tag.size()), "ran\n");
    WriteAll(bytes.substr(markerEnd + 1, targetEnd - markerEnd - 1), "swapped");
    return 0;
}
