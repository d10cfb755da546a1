// This user's programs folder on Windows: the 32-bit programs folder for an
// elevated process, else the user's own programs folder, as the shell names
// them.
#include <shlobj.h>

#include "SystemFacts.h"
#include "platform/SystemHeaders.h"

namespace {

bool IsElevated()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool ok = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != 0;
    ::CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) result = path;
    ::CoTaskMemFree(path);
    return result;
}

}  // namespace

std::wstring ExpectedProgramsFolder(const std::string&)
{
    return IsElevated() ? KnownFolder(FOLDERID_ProgramFilesX86) : KnownFolder(FOLDERID_UserProgramFiles);
}
