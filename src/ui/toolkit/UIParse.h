// Parsing of the attribute value forms that layouts use: colours, rectangles,
// sizes, booleans, image descriptions and attribute lists.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/UIDefs.h"

// "#AARRGGBB", "#RRGGBB" (opaque) or "0xAARRGGBB". False on anything else.
bool ParseColor(const std::wstring& text, DWORDCOLOR& color);

// "l,t,r,b" with optional blanks. False unless four integers.
bool ParseRect(const std::wstring& text, RECT& rc);

// "cx,cy". False unless two integers.
bool ParseSize(const std::wstring& text, SIZE& sz);

// Whole decimal integer (optional sign). False otherwise.
bool ParseInt(const std::wstring& text, int& value);

// "true"/"false" (also "1"/"0"). False otherwise.
bool ParseBool(const std::wstring& text, bool& value);

// "name,name2, name3": control names split at commas and blanks, empty ones
// dropped. False when no name is left.
bool ParseNameList(const std::wstring& text, std::vector<std::wstring>& names);

// An image description: "file='x.png' dest='0,0,10,10' source='..' fade='200'"
// or a bare "x.png".
struct TImageAttr {
    std::wstring sFile;
    RECT rcDest;
    bool bDest = false;
    RECT rcSource;
    bool bSource = false;
    int iFade = 255;
};
bool ParseImageAttr(const std::wstring& text, TImageAttr& image);

// name="value" name2='value2' ... as used by <Default value="..."> and
// SetAttributeList. False on a malformed list (what parsed so far is kept).
bool ParseAttributeList(const std::wstring& text, std::vector<std::pair<std::wstring, std::wstring>>& items);
