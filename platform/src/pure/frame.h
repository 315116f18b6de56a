// Frame arithmetic of top-level windows: the frame a style gives a window,
// what AdjustWindowRect adds and what GetSystemMetrics reports. Pure: the
// sizable frame that a window manager announces comes in as a number.
#ifndef PLAT_PURE_FRAME_H
#define PLAT_PURE_FRAME_H

#include <windows.h>

// Frame around the client area: left, right, top (caption included), bottom.
struct PureFrame {
    int left, right, top, bottom;
};

// Frame of a sizable captioned window without a window manager: the numbers
// of the classic Win32 look.
constexpr PureFrame kPureSimulatedSizable{4, 4, 23, 4};

constexpr int kPureBorder = 1;      // SM_CXBORDER, SM_CYBORDER
constexpr int kPureDialogFrame = 3; // SM_CXDLGFRAME, SM_CYDLGFRAME
constexpr int kPureMenuHeight = 19; // SM_CYMENU

// The frame that `style` gives a top-level window (with a menu bar when
// `menu`) when a sizable captioned window has the frame `sizable`.
PureFrame pureFrameWith(DWORD style, bool menu, const PureFrame &sizable);

// A sizable window's frame from a window manager's extents: the caption
// shares its border line with the frame, so the top is at least that taller.
PureFrame pureSizableFromExtents(const PureFrame &extents);

// The frame of a window another program owns. `style` is null when the
// window publishes none (it is no window of the layer); `extents` is null
// when no window manager announced a frame for it.
PureFrame pureForeignFrame(const DWORD *style, const PureFrame *extents);

// The window rectangle around a client rectangle.
RECT pureOuterRect(const RECT &client, const PureFrame &frame);

// GetSystemMetrics' value for `index` on a screen of the given size whose
// sizable frame is `sizable`; 0 for an index the layer does not know.
int pureSystemMetric(int index, const PureFrame &sizable, int screenWidth, int screenHeight);

#endif
