// The X11 driver's connection, its atoms and error trapping, and the
// helpers for idioms that several driver files share.
// Standard headers first: Xlibint.h defines min and max as macros.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "x11/display.h"
#include "x11/static_holder_watch.h"

#include "diagnostic.h"
#include "lifecycle.h"
#include "trace.h"

#include <X11/Xatom.h>
#include <X11/Xlibint.h>

#include <poll.h>

namespace {

struct X11State {
    Display *display = nullptr;
    bool tried = false; // opening failed once (or the connection was closed): no retry
    X11Atoms atoms{};
    XErrorHandler previousHandler = nullptr;     // the handler ours replaced
    XErrorHandler defaultHandler = nullptr;      // Xlib's own, which ends the process
    bool lost = false;                           // the server went away: the connection is dead until the unload
    XIOErrorHandler previousIOHandler = nullptr; // the broken-connection handler ours replaced
    bool ioHandlerSet = false;
};

X11State s_x11;

// Counts X errors of the layer's connection; traps compare counts.
std::atomic<unsigned long> s_errorCount{0};

// Takes every error of the layer's own connection before Xlib's handler
// would see it: counted for the traps, never passed on. Installed on the
// connection itself, so it goes with it, and the process-wide handler
// (the host's) never hears of our errors.
Bool x11OnConnectionError(Display *, XErrorEvent *, xError *)
{
    s_errorCount.fetch_add(1);
    return False; // handled: no handler is called
}

// The program's process-wide handler: an X error on any other connection of
// the program is passed to the handler ours replaced (unless that is Xlib's
// own, which would end the process; a stale window must never do that).
int x11OnError(Display *display, XErrorEvent *error)
{
    XErrorHandler previous = s_x11.previousHandler;
    if (previous && previous != s_x11.defaultHandler && previous != x11OnError)
        previous(display, error);
    return 0;
}

#if W32_HAVE_IO_ERROR_EXIT_HANDLER
// Xlib ends the process when a connection breaks (the server went away or
// killed it); a library must never end its host. The connection is marked
// lost instead: Xlib's calls on it return at once from then on, a message box
// in progress ends as if cancelled, and later uses find no display.
void x11OnConnectionLost(Display *, void *)
{
    s_x11.lost = true;
}

// Xlib asks the process-wide broken-connection handler before the
// connection's own, and its default one ends the process: the layer's
// connection goes on to x11OnConnectionLost, any other to the handler this
// one replaced (the host's, or Xlib's), as before.
int x11OnIOError(Display *display)
{
    if (display == s_x11.display)
        return 0;
    return s_x11.previousIOHandler ? s_x11.previousIOHandler(display) : 0;
}

// Takes the broken-connection handlers for the layer's connection.
void x11SurviveConnectionLoss(Display *display)
{
    XSetIOErrorExitHandler(display, x11OnConnectionLost, nullptr);
    s_x11.previousIOHandler = XSetIOErrorHandler(x11OnIOError);
    s_x11.ioHandlerSet = true;
}

// Gives the host back its broken-connection handler, unless the host has
// set another since.
void x11RestoreIOHandler()
{
    if (!s_x11.ioHandlerSet)
        return;
    XIOErrorHandler current = XSetIOErrorHandler(s_x11.previousIOHandler);
    if (current != x11OnIOError)
        XSetIOErrorHandler(current);
    s_x11.previousIOHandler = nullptr;
    s_x11.ioHandlerSet = false;
}
#endif

// Closes the connection when the library carrying the layer is unloaded:
// the server then destroys every window, colormap and context still on it,
// and the connection's error hook goes with it.
void x11Close()
{
    if (s_x11.display)
        XCloseDisplay(s_x11.display); // a lost one too: its memory and descriptor
#if W32_HAVE_IO_ERROR_EXIT_HANDLER
    x11RestoreIOHandler(); // only now: closing a lost connection may call it
#endif
    s_x11.display = nullptr;
    s_x11.lost = false;
    s_x11.tried = true; // a call after the unload finds no display
}

// Says which display could not be opened, once per process: on standard
// error for a program of our own, whose message ("create window failed")
// cannot tell; on the win trace channel inside a library, whose host may load
// it for every call and owns its standard error.
void x11ReportNoDisplay()
{
    const char *name = XDisplayName(nullptr);
    const bool named = name && *name;
    if (!platLayerInProgram()) {
        PLAT_TRACE(PLAT_TRACE_WIN, named ? "cannot open display \"%s\"" : "cannot open display: %s",
                   named ? name : "DISPLAY is not set");
        return;
    }
    if (named)
        platPrintDiagnostic("cannot open display \"%s\"\n", name);
    else
        platPrintDiagnostic("cannot open display: DISPLAY is not set\n");
}

// Interns every atom of X11Atoms in one round trip.
void x11InternAtoms(Display *display, X11Atoms &atoms)
{
    const char *names[] = {
        "WM_PROTOCOLS",
        "WM_DELETE_WINDOW",
        "WM_STATE",
        "WM_CHANGE_STATE",
        "WM_NAME",
        "WM_CLASS",
        "UTF8_STRING",
        "_NET_WM_NAME",
        "_NET_WM_PID",
        "_NET_WM_STATE",
        "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_MAXIMIZED_VERT",
        "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_FRAME_EXTENTS",
        "_NET_REQUEST_FRAME_EXTENTS",
        "_NET_SUPPORTING_WM_CHECK",
        "_NET_CLIENT_LIST",
        "_NET_ACTIVE_WINDOW",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_DIALOG",
        "W32_POSTMESSAGE",
        "W32_MESSAGEBOX_CAPTION",
        "W32_MESSAGEBOX_TEXT",
        "W32_MESSAGEBOX_OWNER",
        "W32_MESSAGEBOX_STYLE",
    };
    Atom *targets[] = {
        &atoms.wmProtocols,
        &atoms.wmDeleteWindow,
        &atoms.wmState,
        &atoms.wmChangeState,
        &atoms.wmName,
        &atoms.wmClass,
        &atoms.utf8String,
        &atoms.netWmName,
        &atoms.netWmPid,
        &atoms.netWmState,
        &atoms.netWmStateHidden,
        &atoms.netWmStateMaximizedVert,
        &atoms.netWmStateMaximizedHorz,
        &atoms.netFrameExtents,
        &atoms.netRequestFrameExtents,
        &atoms.netSupportingWmCheck,
        &atoms.netClientList,
        &atoms.netActiveWindow,
        &atoms.netWmWindowType,
        &atoms.netWmWindowTypeDialog,
        &atoms.postMessage,
        &atoms.boxCaption,
        &atoms.boxText,
        &atoms.boxOwner,
        &atoms.boxStyle,
    };
    constexpr int count = sizeof(names) / sizeof(names[0]);
    static_assert(count == sizeof(targets) / sizeof(targets[0]), "one target per atom name");
    Atom values[count];
    XInternAtoms(display, const_cast<char **>(names), count, False, values);
    for (int i = 0; i < count; ++i)
        *targets[i] = values[i];
}

} // namespace

Display *x11Display()
{
    if (s_x11.lost)
        return nullptr;
    if (!s_x11.tried) {
        s_x11.tried = true;
        // No XInitThreads here: it is process-wide, cannot be undone, and a
        // library that calls it after its host has used Xlib breaks the
        // host's connections. Xlib from 1.8 on makes itself thread-safe when
        // it is loaded, before any of our calls.
        s_x11.display = XOpenDisplay(nullptr);
        if (!s_x11.display) {
            x11ReportNoDisplay();
            return nullptr;
        }
        for (int code = 1; code < 256; ++code)
            XESetWireToError(s_x11.display, code, x11OnConnectionError);
        if (platLayerInProgram()) {
            // Setting none restores Xlib's handler and hands back the one in
            // place; setting ours then hands back Xlib's, to recognise it.
            s_x11.previousHandler = XSetErrorHandler(nullptr);
            s_x11.defaultHandler = XSetErrorHandler(x11OnError);
        } else {
#if W32_HAVE_IO_ERROR_EXIT_HANDLER
            x11SurviveConnectionLoss(s_x11.display);
#endif
        }
        x11InternAtoms(s_x11.display, s_x11.atoms);
        x11WatchStaticHolder(s_x11.display);
        platAtUnload(x11Close);
        x11GlxChooseBackend(); // asks this connection about its screen
    }
    return s_x11.display;
}

bool x11ConnectionLost()
{
    return s_x11.lost;
}

const X11Atoms &x11Atoms()
{
    return s_x11.atoms;
}

X11ErrorTrap::X11ErrorTrap(Display *display) : m_display(display)
{
    XSync(m_display, False);
    m_savedCount = s_errorCount.load();
}

X11ErrorTrap::~X11ErrorTrap() = default;

bool X11ErrorTrap::failed()
{
    XSync(m_display, False);
    return s_errorCount.load() != m_savedCount;
}

bool x11HasWindowManager()
{
    Display *display = x11Display();
    if (!display)
        return false;
    std::vector<Window> check = x11ReadWindows(display, DefaultRootWindow(display), s_x11.atoms.netSupportingWmCheck);
    if (check.size() != 1)
        return false;
    // A stale property (the manager died) names a window that is gone.
    XWindowAttributes attributes;
    return x11Attributes(display, check[0], attributes);
}

bool x11ReadProperty(Display *display, Window window, Atom property, Atom type, X11Property &out, long maxItems)
{
    unsigned char *data = nullptr;
    unsigned long after = 0;
    out = X11Property{};
    bool ok = XGetWindowProperty(display, window, property, 0, maxItems, False, type, &out.type, &out.format,
                                 &out.items, &after, &data) == Success &&
              out.type != None && (type == AnyPropertyType || out.type == type);
    if (ok && data) {
        size_t unit = out.format == 32 ? sizeof(long) : static_cast<size_t>(out.format / 8);
        out.data.assign(data, data + out.items * unit);
    }
    if (data)
        XFree(data);
    if (!ok)
        out = X11Property{};
    return ok;
}

bool x11ReadCardinals(Display *display, Window window, Atom property, long *values, unsigned long count)
{
    X11Property read;
    if (!x11ReadProperty(display, window, property, XA_CARDINAL, read, static_cast<long>(count)) || read.format != 32 ||
        read.items != count)
        return false;
    std::copy(read.longs(), read.longs() + count, values);
    return true;
}

std::vector<Window> x11ReadWindows(Display *display, Window window, Atom property)
{
    X11Property read;
    if (!x11ReadProperty(display, window, property, XA_WINDOW, read) || read.format != 32)
        return {};
    return std::vector<Window>(read.longs(), read.longs() + read.items);
}

void x11RequestActivation(Display *display, Window window, bool fromPager)
{
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = x11Atoms().netActiveWindow;
    request.xclient.format = 32;
    request.xclient.data.l[0] = fromPager ? 2 : 1;
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

bool x11WaitViewable(Display *display, Window window)
{
    for (int turn = 0; turn < 200; ++turn) { // a bound against hanging
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return false;
        if (attributes.map_state == IsViewable)
            return true;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 10);
    }
    return false;
}

bool x11Attributes(Display *display, Window window, XWindowAttributes &attributes)
{
    X11ErrorTrap trap(display);
    Status ok = XGetWindowAttributes(display, window, &attributes);
    return !trap.failed() && ok;
}

bool x11Children(Display *display, Window window, std::vector<Window> &children, Window *parent)
{
    Window root = 0, up = 0, *list = nullptr;
    unsigned count = 0;
    children.clear();
    if (!XQueryTree(display, window, &root, &up, &list, &count))
        return false;
    children.assign(list, list + count);
    if (list)
        XFree(list);
    if (parent)
        *parent = up;
    return true;
}
