// The pointer image the X server shows, read through XFixes, for the Xvfb
// suite (kept apart: the X headers' macros clash with GoogleTest's names).
#pragma once

#include <vector>

// ARGB pixels of the current pointer, then its width and height; empty when
// the server gives none. Window thread, GTK initialised on an X display.
std::vector<unsigned long> CurrentCursorImage();
