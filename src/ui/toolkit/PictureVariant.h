// The name of a picture's variant for doubled displays. Plain strings only:
// the drawing libraries' system-side files use it too.
#pragma once

#include <string>

// The file name of the 2x variant of a picture: "@2x" before the extension
// of the last path component ("a/b.png" -> "a/b@2x.png", "b" -> "b@2x").
std::wstring HighResolutionName(const std::wstring& sFile);
