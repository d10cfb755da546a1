// The skin folder next to the executable: its name, said once for the whole
// installer (layouts, pictures, Config.ini, Language.ini and the catalogs).
#pragma once

#include <string>

#include "platform/PathSeparator.h"

constexpr wchar_t kSkinFolderName[] = L"skin_anima";

// <exeFolder>skin_anima/, exeFolder ending in the system's separator, as
// the result does.
inline std::wstring SkinFolderOf(const std::wstring& exeFolder)
{
    return exeFolder + kSkinFolderName + platform::kPathSeparator;
}
