// The slide show of the download window: the next slide's picture, title and
// text on every tick of the window's slide timer, brought in by AnimLayout.
#pragma once

#include <string>

class CPaintManagerUI;

// Window thread only. The slide counter is one per process: 0 before the
// first slide, then 1, 2, 3, 1, ...

// Shows the next slide of a window that has "VerticalLayout_background"
// (other windows are left alone): places its title and text (right edge 608,
// top 95), sets Download_Pic<N>.png as the background of the control
// "AnimLayout" and starts its transition.
void ShowNextSlide(CPaintManagerUI& manager);

// Places the slide texts: "Download_PageAnima_Title" (translated titleKey in
// layout font 13) with its right edge at `right`, its top at `top` and its
// height that of the text wrapped at the control's width;
// "Download_PageAnima_Text" (translated textKey in layout font 14) 30 units
// plus the title's height below `top`, as high as
// the lines the text needs at the control's width. Both keep their widths;
// a missing control is skipped.
void PlaceSlideTexts(CPaintManagerUI& manager, const std::wstring& titleKey, const std::wstring& textKey,
                     int right, int top);

// The number of the slide shown last (0 before the first).
int GetSlideCounter();
