// The layer's X11 connection, shared by every part of the layer that talks
// to the display. Only platform sources include this header.
#ifndef PLAT_X11_H
#define PLAT_X11_H

#include <X11/Xlib.h>

// The layer's display connection, opened on first use from $DISPLAY; null
// when no display can be opened (callers then take their console fallbacks;
// the display that could not be opened is named once on standard error).
// Every X error of this connection is recorded for PlatX11ErrorTrap instead
// of ending the process (Xlib's default), so that a call naming a window that
// has gone away fails like a Win32 call on a stale handle; the recording sits
// on the connection itself, so that the process-wide Xlib error handler
// stays the host's. Only when the layer is part of the program itself does it
// also replace that handler, so that no connection of the program ends it.
// Inside a library the connection is closed when the library is unloaded.
Display *platX11Display();

// Atoms the layer uses, interned once per connection.
struct PlatAtoms {
    Atom wmProtocols, wmDeleteWindow, wmState, wmChangeState, wmName, wmClass;
    Atom utf8String, netWmName, netWmPid, netWmState, netWmStateHidden;
    Atom netWmStateMaximizedVert, netWmStateMaximizedHorz;
    Atom netFrameExtents, netRequestFrameExtents, netSupportingWmCheck, netClientList;
    Atom netActiveWindow, netWmWindowType, netWmWindowTypeDialog;
    Atom postMessage;           // W32_POSTMESSAGE: a posted message between processes
    Atom boxCaption, boxText, boxOwner; // W32_MESSAGEBOX_*: what a message box shows
};

// The atoms of platX11Display()'s connection; only valid when it is open.
const PlatAtoms &platX11Atoms();

// Records X errors of the layer's connection raised between its construction
// and failed(): the constructor syncs, failed() syncs and tells whether any
// arrived.
// Nesting is allowed; the innermost trap sees its own errors.
class PlatX11ErrorTrap {
public:
    explicit PlatX11ErrorTrap(Display *display);
    ~PlatX11ErrorTrap();
    bool failed(); // syncs, then true when an error arrived since construction
    PlatX11ErrorTrap(const PlatX11ErrorTrap &) = delete;
    PlatX11ErrorTrap &operator=(const PlatX11ErrorTrap &) = delete;

private:
    Display *m_display;
    unsigned long m_savedCount;
};

// True when a window manager runs on the display (it announces itself through
// _NET_SUPPORTING_WM_CHECK); without one the layer simulates frames and
// minimising itself. Checked afresh on every call (cheap: one property read).
bool platX11HasWindowManager();

#endif
