// Picture placement from image descriptions.
#include "ui/toolkit/ImagePlacement.h"

bool PlaceImage(const TImageAttr& attr, const RECT& rcItem, int iWidth, int iHeight, RECT& rcSource,
                RECT& rcDest)
{
    // Without source= the whole picture is taken. Only the right and bottom edges are clamped: on
    // a 100-wide picture, a right edge of 120 becomes 100.
    rcSource = attr.bSource ? attr.rcSource : RECT{0, 0, iWidth, iHeight};
    if (rcSource.right > iWidth) rcSource.right = iWidth;
    if (rcSource.bottom > iHeight) rcSource.bottom = iHeight;
    rcDest = rcItem;
    // The dest= offsets are added to rcItem's top-left corner and are not clipped to rcItem.
    if (attr.bDest) {
        rcDest = RECT{rcItem.left + attr.rcDest.left, rcItem.top + attr.rcDest.top, rcItem.left + attr.rcDest.right,
                      rcItem.top + attr.rcDest.bottom};
    }
    return !RectIsEmpty(rcSource) && !RectIsEmpty(rcDest);
}
