// CHeadlessInput: input injected into a window the way a shell delivers it,
// for tests of window logic without a display.
#pragma once

#include <string>

#include "ui/toolkit/UIDefs.h"

class CWindowWnd;
class CControlUI;

// Window thread only. Every call goes through the window's shell sink, so hit
// tests, caption dragging, focus and notifications behave as with real input.
class CHeadlessInput {
public:
    static void MoveMouse(CWindowWnd& wnd, POINT ptClient);
    // Move, press and release at a client point.
    static void Click(CWindowWnd& wnd, POINT ptClient);
    static void DoubleClick(CWindowWnd& wnd, POINT ptClient);
    // Clicks the centre of a control of an attached tree; false when it has no window.
    static bool ClickControl(CControlUI* pControl);
    // A key press; uModifiers MK_SHIFT / MK_CONTROL / MK_ALT (Alt+Down, F4).
    static void PressKey(CWindowWnd& wnd, UINT vk, UINT uModifiers = 0);
    // Press, move to ptTo and release, with the button held in between.
    static void Drag(CWindowWnd& wnd, POINT ptFrom, POINT ptTo);
    // Text as an input method commits it.
    static void TypeText(CWindowWnd& wnd, const std::wstring& sText);
    // The window system's close request (Alt+F4).
    static void RequestClose(CWindowWnd& wnd);
};
