// The one model of window handles: a handle is the X window id of a
// top-level window, so it names the same window in every process. Every
// window API sorts the handles it gets through here.
#ifndef PLAT_WIN32_HANDLE_H
#define PLAT_WIN32_HANDLE_H

#include "win32/window_record.h"

enum class Win32HandleKind {
    Invalid, // null, destroyed, beyond the 29 bits of an X id, HWND_BROADCAST
    Ours,    // a window of this process (of this copy of the layer)
    Foreign, // a window of another client of the display
};

// Sorts a window handle. Asks the X server only for a handle that is not ours.
Win32HandleKind win32ClassifyWindow(HWND window);

// The record of one of our windows; null with ERROR_INVALID_WINDOW_HANDLE
// for any other handle (the APIs that act on our own windows only).
Win32Window *win32OurWindowOrFail(HWND window);

#endif
