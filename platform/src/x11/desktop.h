// The X11 driver's view of the whole display: every top-level window of
// every program, in stacking order.
#ifndef PLAT_X11_DESKTOP_H
#define PLAT_X11_DESKTOP_H

#include <windows.h>

#include <vector>

// Every top-level window, top of the stacking order first; under a
// reparenting window manager the client window stands for its frame.
// Empty without a display.
std::vector<HWND> x11TopLevelWindows();

#endif
