// The process's X11 connection, shared by every part of the layer that talks
// to the display. Only platform sources include this header.
#ifndef PLAT_X11_H
#define PLAT_X11_H

#include <X11/Xlib.h>

// The process's display connection, opened on first use from $DISPLAY; null
// when no display can be opened (callers then take their console fallbacks).
Display *platX11Display();

#endif
