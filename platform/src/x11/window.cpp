// The X11 driver's top-level windows: creating, mapping and destroying X
// windows, their properties and titles, geometry, frames and focus.
#include "x11/window.h"

#include "pure/text.h"
#include "x11/driver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Per-process window bookkeeping, used from this file's functions with no lock: the set of framed
// windows and the request numbers needed to tell stale X reports from fresh ones.
struct X11WindowState {
    std::set<Window> reparented;               // our windows a window manager has framed
    unsigned long focusSerial = 0;             // request number of our last focus change
    // x11MapWindow, x11UnmapWindow and x11IconifyWindow each overwrite this with the serial of the
    // request they are about to send; x11DestroyWindow drops the entry.
    std::map<Window, unsigned long> mapSerial; // request number of our last map or unmap
};

X11WindowState s_xwin;

// Stores one 32-bit CARDINAL in a property.
void x11SetCardinal(Display *display, Window xid, Atom property, long value)
{
    // Format-32 property data is handed to Xlib as an array of long, so the value is passed
    // through a long even though only 32 bits are stored.
    XChangeProperty(display, xid, property, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&value),
                    1);
}

// Stores an 8-bit text property of `type`.
void x11SetText(Display *display, Window xid, Atom property, Atom type, const std::string &text)
{
    XChangeProperty(display, xid, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
}

// Sets the hints a top-level window carries for the window manager:
// class, close protocol, placement, input, owner.
void x11SetHints(Display *display, Window xid, const X11WindowSpec &spec)
{
    XClassHint classHint;
    // Both the resource name and the resource class get spec.className.
    classHint.res_name = const_cast<char *>(spec.className.c_str());
    classHint.res_class = const_cast<char *>(spec.className.c_str());
    XSetClassHint(display, xid, &classHint);

    // With WM_DELETE_WINDOW listed, a window manager asks the window to close with a message
    // instead of killing the client's connection.
    Atom protocols[] = {x11Atoms().wmDeleteWindow};
    XSetWMProtocols(display, xid, protocols, 1);

    XSizeHints *hints = XAllocSizeHints();
    // PSize is always set; the position flags only when spec.placed, otherwise the window manager
    // may choose where the window goes.
    hints->flags = PSize | (spec.placed ? (USPosition | PPosition) : 0);
    hints->x = spec.x;
    hints->y = spec.y;
    if (spec.managed) {
        // The frame's top-left corner goes where Win32 puts the window's.
        hints->flags |= PWinGravity;
        hints->win_gravity = NorthWestGravity;
    }
    // X rejects zero-sized windows, so width and height are at least 1 here and in
    // x11CreateWindow.
    hints->width = std::max(1, spec.width);
    hints->height = std::max(1, spec.height);
    XSetWMNormalHints(display, xid, hints);
    XFree(hints);

    XWMHints *wmHints = XAllocWMHints();
    // Input set to True lets the window manager give the window keyboard focus; it starts in the
    // normal (not iconic) state.
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    XSetWMHints(display, xid, wmHints);
    XFree(wmHints);

    if (spec.owner)
        XSetTransientForHint(display, xid, x11WindowOf(spec.owner));
}

} // namespace

// The handle is the X window id itself. X resource ids fit in 29 bits, so any higher bit set gives
// None: 0x04000012 stays 0x04000012, while 0x20000000 gives None.
unsigned long x11WindowOf(HWND window)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(window);
    return (id & ~uintptr_t{0x1FFFFFFF}) ? None : static_cast<unsigned long>(id);
}

HWND x11HandleOf(unsigned long xid)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(xid));
}

bool x11Available()
{
    return x11Display() != nullptr;
}

// The property in which each window of the layer publishes its style, so
// that a copy of the layer in another process frames it the same way.
Atom x11StyleAtom(Display *display)
{
    return XInternAtom(display, "W32_STYLE", False);
}

X11Target x11Target(HWND window)
{
    return {x11Display(), x11WindowOf(window)};
}

// Asks the server, so a window destroyed by someone else reads as absent.
bool x11Exists(HWND window)
{
    const auto [display, xid] = x11Target(window);
    XWindowAttributes attributes;
    return display && xid != None && x11Attributes(display, xid, attributes);
}

HWND x11CreateWindow(const X11WindowSpec &spec)
{
    Display *display = x11Display();
    if (!display)
        return nullptr;
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    // Input, exposure, structure, focus and property-change events are all selected on every
    // window.
    unsigned long mask = CWEventMask | CWBorderPixel;
    attributes.border_pixel = BlackPixel(display, screen);
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    // The stock black and white brushes map onto the screen's pixels;
    // anything else gets no background, so that GL content is never
    // cleared behind the program.
    if (spec.background == X11Background::Unpainted) {
        attributes.background_pixmap = None;
        mask |= CWBackPixmap;
    } else {
        attributes.background_pixel =
            spec.background == X11Background::Black ? BlackPixel(display, screen) : WhitePixel(display, screen);
        mask |= CWBackPixel;
    }
    Window xid =
        XCreateWindow(display, DefaultRootWindow(display), spec.x, spec.y,
                      static_cast<unsigned>(std::max(1, spec.width)), static_cast<unsigned>(std::max(1, spec.height)),
                      0, CopyFromParent, InputOutput, CopyFromParent, mask, &attributes);
    // A zero id means no window was made; the caller gets a null handle.
    if (!xid)
        return nullptr;
    HWND handle = x11HandleOf(xid);
    x11SetTitle(handle, spec.titleUtf8);
    x11SetHints(display, xid, spec);
    // _NET_WM_PID carries this process's id.
    x11SetCardinal(display, xid, x11Atoms().netWmPid, static_cast<long>(getpid()));
    x11SetCardinal(display, xid, x11StyleAtom(display), static_cast<long>(spec.style));
    x11KeyboardInit(display);
    XFlush(display);
    return handle;
}

void x11DestroyWindow(HWND window)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return;
    // The records go before the window does, so a later window given the same id starts with no
    // frame or map serial.
    s_xwin.reparented.erase(xid);
    s_xwin.mapSerial.erase(xid);
    XDestroyWindow(display, xid);
    x11ForgetColormap(xid);
    XFlush(display);
}

void x11MapWindow(HWND window)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return;
    // NextRequest is the serial the map request will carry; a map report with a lower serial
    // predates it.
    s_xwin.mapSerial[xid] = NextRequest(display);
    XMapWindow(display, xid);
    x11WaitViewable(display, xid);
}

void x11UnmapWindow(HWND window)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return;
    s_xwin.mapSerial[xid] = NextRequest(display);
    XUnmapWindow(display, xid);
    XFlush(display);
}

void x11IconifyWindow(HWND window)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return;
    s_xwin.mapSerial[xid] = NextRequest(display);
    // Without a window manager nothing would iconify the window, so it is simply unmapped.
    if (x11HasWindowManager())
        XIconifyWindow(display, xid, DefaultScreen(display));
    else
        XUnmapWindow(display, xid);
    XFlush(display);
}

void x11SetTitle(HWND window, const std::string &utf8)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return;
    const X11Atoms &atoms = x11Atoms();
    // WM_NAME gets the Latin-1 form as STRING, _NET_WM_NAME the UTF-8 as UTF8_STRING.
    x11SetText(display, xid, XA_WM_NAME, XA_STRING, pureUtf8ToLatin1(utf8));
    x11SetText(display, xid, atoms.netWmName, atoms.utf8String, utf8);
    XFlush(display);
}

void x11FocusWindow(HWND window)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return;
    // With a window manager, activation is requested first, yet the focus is still set directly
    // below.
    if (x11HasWindowManager())
        x11RequestActivation(display, xid, false);
    // Recorded before XSetInputFocus so that x11FocusSerial gives that request's serial, against
    // which focus events can be compared.
    s_xwin.focusSerial = NextRequest(display);
    XSetInputFocus(display, xid, RevertToParent, CurrentTime);
    XFlush(display);
}

void x11GrabPointer(HWND window)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return;
    // With owner_events False every pointer event is reported to xid; no confine window and no
    // cursor change.
    XGrabPointer(display, xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XFlush(display);
}

void x11UngrabPointer()
{
    if (Display *display = x11Display()) {
        XUngrabPointer(display, CurrentTime);
        // Synchronously: pointer events that follow must find the grab gone.
        XSync(display, False);
    }
}

bool x11ScreenPosition(Display *display, Window xid, int &x, int &y)
{
    Window child = 0;
    // Translates xid's origin (0, 0) into root coordinates; false when the two are on different
    // screens.
    return XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

bool x11Reparented(HWND window)
{
    return s_xwin.reparented.count(x11WindowOf(window)) != 0;
}

// The same lookup as x11Reparented, keyed by the raw X id instead of a handle.
bool x11IsReparented(Window xid)
{
    return s_xwin.reparented.count(xid) != 0;
}

void x11SetReparented(Window xid, bool reparented)
{
    if (reparented)
        s_xwin.reparented.insert(xid);
    else
        s_xwin.reparented.erase(xid);
}

unsigned long x11FocusSerial()
{
    return s_xwin.focusSerial;
}

// A window with no recorded map or unmap never has stale reports. With 120 recorded, a report of
// serial 118 is stale, one of 120 is not.
bool x11MapReportIsStale(HWND window, unsigned long serial)
{
    auto it = s_xwin.mapSerial.find(x11WindowOf(window));
    return it != s_xwin.mapSerial.end() && serial < it->second;
}
