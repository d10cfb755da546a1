// The window system of the platform the program was built for, chosen
// without the caller naming it: GTK on Linux, Win32 on Windows. Each shell
// library defines these two functions; the executable links its system's.
#pragma once

// Chooses this system's window backend for the process; call at start-up,
// before the first window. False when a backend was already made.
bool UseSystemBackend();

// True when windows can be shown now: a GTK window needs an X or Wayland
// display; a Windows program always has its desktop.
bool SystemHasWindowDisplay();
