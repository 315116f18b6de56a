// Giving the keyboard focus to any window of the display from outside, as a
// user's click does under a window manager, through a connection of its own.
#include <w32testsupport.h>

#include <X11/Xlib.h>

#include <cstdint>

extern "C" BOOL w32testGiveFocus(HWND window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return FALSE;
    XWindowAttributes attributes;
    const Window xid = static_cast<Window>(reinterpret_cast<uintptr_t>(window));
    // Only a mapped window can take the focus; anything else is refused.
    const bool viewable = XGetWindowAttributes(display, xid, &attributes) && attributes.map_state == IsViewable;
    if (viewable)
        XSetInputFocus(display, xid, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return viewable ? TRUE : FALSE;
}
