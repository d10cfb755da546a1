// The 2x variant name of a picture file.
#include "ui/toolkit/PictureVariant.h"

std::wstring HighResolutionName(const std::wstring& sFile)
{
    size_t slash = sFile.find_last_of(L'/');
    size_t dot = sFile.find_last_of(L'.');
    // No extension when there is no dot, the last dot lies in a directory, or it starts the name:
    // "a.d/b" -> "a.d/b@2x", ".x" -> ".x@2x".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ||
        dot == (slash == std::wstring::npos ? 0 : slash + 1))
        return sFile + L"@2x";
    return sFile.substr(0, dot) + L"@2x" + sFile.substr(dot);
}
