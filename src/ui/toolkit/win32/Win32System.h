// The system side of the Win32 shell: helpers its files share (DPI look-ups
// that newer systems have and wine 8 partly lacks, the icon from a PNG).
// Included only by this folder's system-side files.
#pragma once

#include "ui/toolkit/d2d/D2DSystem.h"

#include <string>

// DPI of the window's monitor (GetDpiForWindow where the system has it, else the system DPI).
int W32DpiForWindow(HWND hWnd);
// DPI of the monitor a point of the screen is on (device pixels).
int W32DpiForPoint(POINT pt);
// The system DPI (the primary monitor's).
int W32SystemDpi();
// Per-monitor awareness: v2 where the system has it, else v1, else nothing.
void W32MakeDpiAware();

// The hidden window of the loop (null before W32Init): it owns what the
// clipboard holds from this process.
HWND W32LoopWindow();

// An icon from a PNG file (straight-alpha BGRA through WIC); null when it cannot be read.
HICON W32IconFromPng(const std::wstring& sPath);
