// Focus for a window of this process that another copy of the layer made: a
// library loaded into a program both carry the layer, and the window belongs
// to the process, not to one copy.
#include "window_table.h"

#include <X11/Xatom.h>

#include <unistd.h>

namespace {

// The X window a handle names, or None for a value no X window id can have
// (ids use 29 bits), so that garbage is not cut down to a real window.
Window platForeignXid(HWND window)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(window);
    return (id == 0 || (id & ~uintptr_t{0x1FFFFFFF})) ? None : static_cast<Window>(id);
}

// Whether `xid` exists on the display; fills its attributes when it does.
bool platWindowExists(Display *display, Window xid, XWindowAttributes &attributes)
{
    PlatX11ErrorTrap trap(display);
    Status ok = XGetWindowAttributes(display, xid, &attributes);
    return !trap.failed() && ok;
}

// The process id a window's program announced (_NET_WM_PID), or -1.
long platWindowPid(Display *display, Window xid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    PlatX11ErrorTrap trap(display);
    long pid = -1;
    if (XGetWindowProperty(display, xid, platX11Atoms().netWmPid, 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return trap.failed() ? -1 : pid;
}

// Raises `xid` and gives it the input focus, through the window manager's
// activation request when one runs (it owns stacking and focus then).
void platRaiseAndFocus(Display *display, Window xid, const XWindowAttributes &attributes)
{
    PlatX11ErrorTrap trap(display);
    if (platX11HasWindowManager()) {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = xid;
        request.xclient.message_type = platX11Atoms().netActiveWindow;
        request.xclient.format = 32;
        request.xclient.data.l[0] = 1; // from an application
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
    }
    XRaiseWindow(display, xid);
    // Only a viewable window can take the focus; X refuses the rest.
    if (attributes.map_state == IsViewable)
        XSetInputFocus(display, xid, RevertToParent, CurrentTime);
    trap.failed();
}

} // namespace

// Focuses a window of this process that another copy of the layer made; false
// when `window` is no such window (stale, garbage, another program's).
bool platFocusWindowOfProcess(HWND window)
{
    Display *display = platX11Display();
    Window xid = platForeignXid(window);
    XWindowAttributes attributes{};
    if (!display || xid == None || !platWindowExists(display, xid, attributes))
        return false;
    if (platWindowPid(display, xid) != static_cast<long>(getpid()))
        return false;
    platRaiseAndFocus(display, xid, attributes);
    XFlush(display);
    return true;
}
