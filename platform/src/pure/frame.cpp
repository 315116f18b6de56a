// Frame arithmetic of top-level windows (see frame.h).
#include "pure/frame.h"

#include <algorithm>

PureFrame pureFrameWith(DWORD style, bool menu, const PureFrame &sizable)
{
    PureFrame frame{0, 0, 0, 0};
    if (style & WS_THICKFRAME) {
        frame = sizable;
        frame.top = frame.bottom; // the caption is added below
    } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME)) {
        frame = {kPureDialogFrame, kPureDialogFrame, kPureDialogFrame, kPureDialogFrame};
    } else if (style & WS_BORDER) {
        frame = {kPureBorder, kPureBorder, kPureBorder, kPureBorder};
    }
    if ((style & WS_CAPTION) == WS_CAPTION)
        frame.top += sizable.top - sizable.bottom;
    if (menu)
        frame.top += kPureMenuHeight;
    return frame;
}

PureFrame pureSizableFromExtents(const PureFrame &extents)
{
    return {extents.left, extents.right, std::max(extents.top, extents.bottom + kPureBorder), extents.bottom};
}

PureFrame pureForeignFrame(const DWORD *style, const PureFrame *extents)
{
    // A window of the layer gets the frame its own copy of the layer gives
    // it; any other window the manager's extents, or none.
    if (!style)
        return extents ? *extents : PureFrame{0, 0, 0, 0};
    PureFrame sizable = extents && (*style & WS_THICKFRAME) ? pureSizableFromExtents(*extents) : kPureSimulatedSizable;
    return pureFrameWith(*style, false, sizable);
}

RECT pureOuterRect(const RECT &client, const PureFrame &frame)
{
    return {client.left - frame.left, client.top - frame.top, client.right + frame.right, client.bottom + frame.bottom};
}

int pureSystemMetric(int index, const PureFrame &sizable, int screenWidth, int screenHeight)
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
        return kPureBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kPureDialogFrame;
    case SM_CYMENU:
        return kPureMenuHeight;
    default:
        return 0;
    }
}
