// The X11 driver's connection, shared by every part of the layer that talks
// to the display, and one helper for each X11 idiom that several places
// need (reading a property, asking the window manager to activate a window,
// waiting until a window is viewable, listing children). Only the X11
// driver's files include it.
#ifndef PLAT_X11_DISPLAY_H
#define PLAT_X11_DISPLAY_H

#include <X11/Xlib.h>

#include <vector>

// The layer's display connection, opened on first use from $DISPLAY; null
// when no display can be opened (callers then take their console fallbacks;
// the display that could not be opened is named once: on standard error in a
// program of our own, on the win trace channel inside a library).
// Every X error of this connection is recorded for X11ErrorTrap instead
// of ending the process (Xlib's default), so that a call naming a window that
// has gone away fails like a Win32 call on a stale handle; the recording sits
// on the connection itself, so that the process-wide Xlib error handler
// stays the host's. Only when the layer is part of the program itself does it
// also replace that handler, so that no connection of the program ends it.
// Inside a library the connection is closed when the library is unloaded.
Display *x11Display();

// True once the connection of a library's copy of the layer broke (the
// server went away): x11Display() then answers null until the unload.
bool x11ConnectionLost();

// Atoms the layer uses, interned once per connection.
struct X11Atoms {
    Atom wmProtocols, wmDeleteWindow, wmState, wmChangeState, wmName, wmClass;
    Atom utf8String, netWmName, netWmPid, netWmState, netWmStateHidden;
    Atom netWmStateMaximizedVert, netWmStateMaximizedHorz;
    Atom netFrameExtents, netRequestFrameExtents, netSupportingWmCheck, netClientList;
    Atom netActiveWindow, netWmWindowType, netWmWindowTypeDialog;
    Atom postMessage;                             // W32_POSTMESSAGE: a posted message between processes
    Atom boxCaption, boxText, boxOwner, boxStyle; // W32_MESSAGEBOX_*: what a message box shows
};

// The atoms of x11Display()'s connection; only valid when it is open.
const X11Atoms &x11Atoms();

// Chooses how windows get GL on the connection x11Display() has just opened
// (direct GLX, or off-screen frames on a palette screen): once, there (glx.cpp).
void x11GlxChooseBackend();

// Records X errors of the layer's connection raised between its construction
// and failed(): the constructor syncs, failed() syncs and tells whether any
// arrived.
// Nesting is allowed; the innermost trap sees its own errors.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display *display);
    ~X11ErrorTrap();
    bool failed(); // syncs, then true when an error arrived since construction
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

private:
    Display *m_display;
    unsigned long m_savedCount;
};

// Declared in x11/window.h too, for the Win32 tier; defined here beside
// the connection it asks (display.cpp cannot see windows.h: Xlibint.h
// has a BOOL of its own).
bool x11HasWindowManager();

// ---- idioms ----

// A window property as XGetWindowProperty hands it over: 32-bit items come
// as longs (Xlib widens them), 8-bit ones as bytes.
struct X11Property {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    std::vector<unsigned char> data;
    const long *longs() const { return reinterpret_cast<const long *>(data.data()); }
};

// Reads up to `maxItems` items of a property of `type` (AnyPropertyType:
// any). Exists because every read needs the same four checks and the XFree;
// false when the property is missing, of another type, or the window is
// gone (the error stays on the connection; callers trap when they care).
bool x11ReadProperty(Display *display, Window window, Atom property, Atom type, X11Property &out,
                     long maxItems = 1L << 20);

// Exactly `count` 32-bit CARDINALs of a property; false otherwise.
bool x11ReadCardinals(Display *display, Window window, Atom property, long *values, unsigned long count);

// The window ids of a WINDOW-typed property, in the order stored.
std::vector<Window> x11ReadWindows(Display *display, Window window, Atom property);

// Asks the window manager to activate `window` (_NET_ACTIVE_WINDOW), as
// an application (`fromPager` false) or as a pager acting for the user,
// which managers obey even against their focus-stealing rules.
void x11RequestActivation(Display *display, Window window, bool fromPager);

// Waits (bounded, about two seconds) until `window` is viewable: at once
// without a window manager, once the manager has framed and shown it
// otherwise. Needed because X refuses the focus to a window not yet
// viewable. Events stay queued for the pump. False when it never was.
bool x11WaitViewable(Display *display, Window window);

// The attributes of a window, with its X errors trapped; false when the
// window does not exist (a stale handle).
bool x11Attributes(Display *display, Window window, XWindowAttributes &attributes);

// The children of a window, bottom of the stacking order first, and its
// parent; false when the window is gone.
bool x11Children(Display *display, Window window, std::vector<Window> &children, Window *parent = nullptr);

#endif
