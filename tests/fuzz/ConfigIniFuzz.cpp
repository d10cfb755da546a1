// Fuzz target: Config.ini as the install context loads it from the skin
// folder, followed by every getter that reads what was loaded.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/InstallPublic.h"
#include "core/TextHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string s_exeFolder = [] {
        const std::string folder = fuzz::ScratchFolder();
        mkdir((folder + "skin_anima").c_str(), 0700);
        return folder;
    }();
    fuzz::WriteWholeFile(s_exeFolder + "skin_anima/Config.ini", data, size);

    CInstallPublic context;
    context.LoadConfig(Utf8ToWide(s_exeFolder));
    context.GetDefaultDirName();
    context.GetDefaultExeName();
    context.GetLicenseLink();
    context.GetPrivacyLink();
    context.SkipNetFramework();
    context.GetRunnerName(L"setup.exe");
    context.GetRunnerName(L"");
    context.SetLanguage(L"german");
    context.GetPrivacyLink();
    return 0;
}
