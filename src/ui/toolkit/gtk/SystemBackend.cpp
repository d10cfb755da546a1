// The GTK backend as this system's window backend.
#include "ui/toolkit/SystemBackend.h"

#include <cstdlib>

#include "ui/toolkit/gtk/GtkBackend.h"

bool UseSystemBackend() { return UseGtkBackend(); }

bool SystemHasWindowDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}
