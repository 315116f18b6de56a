// What the X11 driver's files share among themselves, X types included.
// The Win32 tier never includes this.
#ifndef PLAT_X11_DRIVER_H
#define PLAT_X11_DRIVER_H

#include "x11/display.h"

#include <windows.h>

#include <string>

struct Win32KeyEvent;

// ---- windows (window.cpp) ----

// The connection and the X window a handle names: the start of every call
// on a window. Either may be missing (no display; None for a handle that
// no X id can be).
struct X11Target {
    Display *display;
    Window xid;
};
X11Target x11Target(HWND window);

// The property in which each window of the layer publishes its style, so
// that a copy of the layer in another process frames it the same way.
Atom x11StyleAtom(Display *display);

// Whether a window manager has put our window `xid` into a frame; the
// event reader records it from ReparentNotify.
bool x11IsReparented(Window xid);
void x11SetReparented(Window xid, bool reparented);

// The request number of our last focus change: focus events older than it
// report an activation that has been replaced already.
unsigned long x11FocusSerial();

// The screen position of a window's top-left corner; false when it is gone.
bool x11ScreenPosition(Display *display, Window xid, int &x, int &y);

// ---- keyboard (keyboard.cpp) ----

// Prepares keyboard handling for a connection (detectable auto-repeat).
void x11KeyboardInit(Display *display);

// What an X key event reports: its keysyms, modifiers and characters.
void x11ReadKey(XKeyEvent &event, Win32KeyEvent &key);

// ---- GL (glx.cpp) ----

// The top-level window whose GL child `xid` is, or None.
Window x11GlxTopLevelOf(Window xid);

// The GL child over top-level window `parent`'s client area, or None.
Window x11GlxChildOf(Window parent);

// ---- colormaps (colormap.cpp) ----

// Frees the colormap of a top-level window that is going away.
void x11ForgetColormap(Window xid);

// The colormap the screen shows now; None when none is installed.
Colormap x11InstalledColormap(Display *display);

#endif
