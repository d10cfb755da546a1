// Whether a text fits a label control as the control draws it: in the
// control's fonts and markup, wrapped at its width where it wraps, on one
// line otherwise, measured by the toolkit's own text measuring.
#pragma once

#include <string>

class CLabelUI;
class CPaintManagerUI;

// The room is the control's rectangle less its text padding and less
// iMargin on the left and on the right. Empty when the text fits; otherwise
// what does not fit, with the measured size and the room ("text 357x27 in
// room 290x27", or the word that a wrapping control would have to cut).
std::string TextMisfit(CPaintManagerUI& manager, CLabelUI& label, const std::wstring& sText, int iMargin = 0);

// Height of the text as the control draws it (wrapped at its room's width
// when the control wraps).
int TextHeight(CPaintManagerUI& manager, CLabelUI& label, const std::wstring& sText);
