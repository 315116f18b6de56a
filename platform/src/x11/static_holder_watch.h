// The X11 driver's watch on the holder of the static colours
// (x11/palette_display.h), for the connection and the event reader only: it
// names X types, which the Win32 tier must not see.
#ifndef PLAT_X11_STATIC_HOLDER_WATCH_H
#define PLAT_X11_STATIC_HOLDER_WATCH_H

#include <X11/Xlib.h>

// Asks the X server to say when a holder's connection ends (XFixes), so that
// a program waiting in its event loop learns it. Once per connection; a
// server without XFixes says nothing, and the holder's end is then found by
// the next call that reads the records.
void x11WatchStaticHolder(Display *display);

// True for the event that says a holder's connection ended.
bool x11IsStaticHolderGone(const XEvent &event);

#endif
