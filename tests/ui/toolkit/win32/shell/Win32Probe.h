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

bool ProbePostWheel(void* hWnd, int screenX, int screenY, int delta);
bool ProbePostDoubleClick(void* hWnd, int x, int y);
bool ProbePostMouseLeave(void* hWnd);

// Whether the window has a big and a small icon of the given pixel widths.
bool ProbeHasIcons(void* hWnd, int bigWidth, int smallWidth);
// The pointer the window sets over its client area: 0 arrow, 1 hand, 2 I-beam, -1 another.
int ProbeClientCursor(void* hWnd);

// Real input from another thread, as a user's hand: the pointer to (x, y)
// on the screen, the left button down, moved by (dx, dy) in steps, released.
// Returns at once; the thread is joined by ProbeWaitDrag.
void ProbeStartDrag(int x, int y, int dx, int dy);
void ProbeWaitDrag();

// Tells the window its monitor's DPI changed, with the system's suggested rectangle.
void ProbeSendDpiChanged(void* hWnd, int dpi, const TProbeBox& suggested);
// Where the input method places its composition window (client pixels); false when it has no place.
bool ProbeImeCompositionPoint(void* hWnd, int& x, int& y);

// Makes the font files of a folder (.ttf, .otf, .ttc) GDI's for this
// process: the system's own dialogs draw with GDI, and the test prefix has
// no fonts of its own (wine's dialogs fail without any). The count added.
int ProbeAddGdiFonts(const std::wstring& sFolder);

// Answers an open folder picker owned by hOwner: with sFolder typed into
// its name box and OK, or cancelled when sFolder is empty. False while none
// is open. bOwnerDisabled tells whether the owner was disabled meanwhile.
bool ProbeAnswerFolderPicker(void* hOwner, const std::wstring& sFolder, bool& bOwnerDisabled);

// The clipboard through the system's own calls.
bool ProbeSetClipboard(const std::wstring& sText);
std::wstring ProbeGetClipboard();
