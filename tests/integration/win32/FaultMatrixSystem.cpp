// The fault matrix on Windows: no private small disk, threads from a Toolhelp
// snapshot, and a small program with the paths it writes appended to it as
// the replacement package.
#include "integration/FaultMatrixSystem.h"

#include "platform/SystemHeaders.h"

#include <tlhelp32.h>

#include "support/TestFiles.h"

bool CanMountPrivateTmpfs(const std::string&, std::string& reason)
{
    reason = "Windows has no per-process small disk to put the Downloads folder on";
    return false;
}

std::vector<std::string> WithPrivateTmpfs(const std::string&, const std::string&, const std::vector<std::string>&)
{
    return {};
}

int ThreadsOf(int64_t pid)
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int threads = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == static_cast<DWORD>(pid)) ++threads;
    }
    ::CloseHandle(snapshot);
    return threads > 0 ? threads : -1;
}

bool WriteSwapReplacement(const std::string& path, const std::string& marker, const std::string& installedExe,
                          std::string& bytes)
{
    // The program reads the two paths from its own file's end (data after
    // the image is ignored by the loader).
    const std::string program = ReadFileBytes(SWAPPED_PACKAGE_PROGRAM);
    if (program.empty()) return false;
    bytes = program + "\nTARNWICK-SWAP\n" + marker + "\n" + installedExe + "\n";
    return WriteFileBytes(path, bytes);
}

std::vector<std::string> SystemWritesInProfile() { return {"AppData/LocalLow/Microsoft"}; }
