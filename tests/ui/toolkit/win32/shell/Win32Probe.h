// What the real-window tests ask the system directly, with plain types: the
// test files include the toolkit's headers, which clash with windows.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TProbeBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

void* ProbeFindWindow(const std::wstring& sClass);
std::wstring ProbeClassName(void* hWnd);
std::wstring ProbeWindowText(void* hWnd);
TProbeBox ProbeWindowRect(void* hWnd);
// Borderless: a popup without caption or frame; and whether it has a task-bar button.
bool ProbeIsBorderless(void* hWnd);
bool ProbeHasTaskbarButton(void* hWnd);
bool ProbeIsEnabled(void* hWnd);
bool ProbeIsForegroundOrFocus(void* hWnd);
// The window's region: -1 when it has none, else 1 inside and 0 outside at (x, y) of the window.
int ProbeRegionHit(void* hWnd, int x, int y);
// Screen pixels (0xRRGGBB) of a rectangle, read through the screen's DC; empty when refused.
std::vector<uint32_t> ProbeGrabScreen(const TProbeBox& box);
TProbeBox ProbePrimaryWorkArea();

// Input as the system would queue it (coordinates in device pixels of the client).
bool ProbePostClick(void* hWnd, int x, int y);
bool ProbePostKey(void* hWnd, unsigned vk, bool bSystemKey);
bool ProbePostChar(void* hWnd, wchar_t ch);
bool ProbePostClose(void* hWnd);

// The clipboard through the system's own calls.
bool ProbeSetClipboard(const std::wstring& sText);
std::wstring ProbeGetClipboard();
