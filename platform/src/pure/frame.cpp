// Frame arithmetic of top-level windows (see frame.h).
#include "pure/frame.h"

#include <algorithm>

PlatFrame platFrameWith(DWORD style, bool menu, const PlatFrame &sizable)
{
    PlatFrame frame{0, 0, 0, 0};
    if (style & WS_THICKFRAME) {
        frame = sizable;
        frame.top = frame.bottom; // the caption is added below
    } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME)) {
        frame = {kPlatDialogFrame, kPlatDialogFrame, kPlatDialogFrame, kPlatDialogFrame};
    } else if (style & WS_BORDER) {
        frame = {kPlatBorder, kPlatBorder, kPlatBorder, kPlatBorder};
    }
    if ((style & WS_CAPTION) == WS_CAPTION)
        frame.top += sizable.top - sizable.bottom;
    if (menu)
        frame.top += kPlatMenuHeight;
    return frame;
}

PlatFrame platSizableFromExtents(const PlatFrame &extents)
{
    return {extents.left, extents.right, std::max(extents.top, extents.bottom + kPlatBorder),
            extents.bottom};
}

PlatFrame platForeignFrame(const DWORD *style, const PlatFrame *extents)
{
    // A window of the layer gets the frame its own copy of the layer gives
    // it; any other window the manager's extents, or none.
    if (!style)
        return extents ? *extents : PlatFrame{0, 0, 0, 0};
    PlatFrame sizable = extents && (*style & WS_THICKFRAME) ? platSizableFromExtents(*extents)
                                                            : kPlatSimulatedSizable;
    return platFrameWith(*style, false, sizable);
}

RECT platOuterRect(const RECT &client, const PlatFrame &frame)
{
    return {client.left - frame.left, client.top - frame.top, client.right + frame.right,
            client.bottom + frame.bottom};
}

int platSystemMetric(int index, const PlatFrame &sizable, int screenWidth, int screenHeight)
{
    // As on Win32 the caption metric counts the border line below the
    // caption: top of the frame = SM_CYFRAME + SM_CYCAPTION.
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return screenWidth;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
        return screenHeight;
    case SM_CXFRAME:
        return sizable.left;
    case SM_CYFRAME:
        return sizable.bottom;
    case SM_CYCAPTION:
        return sizable.top - sizable.bottom;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return kPlatBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kPlatDialogFrame;
    case SM_CYMENU:
        return kPlatMenuHeight;
    default:
        return 0;
    }
}
