// This user's programs folder on a POSIX system: /opt for root, else the data
// home under the profile CUiTest makes (XDG_DATA_HOME unset).
#include <unistd.h>

#include "SystemFacts.h"
#include "core/TextHelpers.h"

std::wstring ExpectedProgramsFolder(const std::string& testFolder)
{
    return ::geteuid() == 0 ? L"/opt" : Utf8ToWide(testFolder + "/home/.local/share");
}
