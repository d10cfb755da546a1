// Reads the current pointer image from the X server GTK is connected to.
#include "CursorImage.h"

#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>

std::vector<unsigned long> CurrentCursorImage()
{
    std::vector<unsigned long> pixels;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return pixels;
    if (XFixesCursorImage* img = XFixesGetCursorImage(gdk_x11_display_get_xdisplay(display))) {
        pixels.assign(img->pixels, img->pixels + static_cast<size_t>(img->width) * img->height);
        pixels.push_back(img->width);
        pixels.push_back(img->height);
        XFree(img);
    }
    return pixels;
}
