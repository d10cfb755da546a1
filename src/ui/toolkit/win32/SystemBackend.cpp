// The Win32 backend as this system's window backend.
#include "ui/toolkit/SystemBackend.h"

#include "ui/toolkit/win32/Win32Backend.h"

bool UseSystemBackend() { return UseWin32Backend(); }

bool SystemHasWindowDisplay() { return true; }
