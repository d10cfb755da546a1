// Where a picture from an image description lands: the part of the picture
// taken and the rectangle it covers. Shared by the drawing libraries so that
// they place pictures alike.
#pragma once

#include "ui/toolkit/UIParse.h"

// The picture's part (rcSource, in 1x picture units, clipped to the picture
// of iWidth x iHeight units) and the rectangle it is stretched over (dest=
// relative to rcItem, else rcItem). False when either is empty: nothing to draw.
bool PlaceImage(const TImageAttr& attr, const RECT& rcItem, int iWidth, int iHeight, RECT& rcSource,
                RECT& rcDest);
