// The process's X11 connection, its atoms and error trapping.
#include "x11.h"

#include <X11/Xatom.h>

#include <atomic>

namespace {

struct X11State {
    Display *display = nullptr;
    bool tried = false; // opening failed once: do not retry on every call
    PlatAtoms atoms{};
    XErrorHandler previousHandler = nullptr; // the handler ours replaced
    XErrorHandler defaultHandler = nullptr;  // Xlib's own, which ends the process
};

X11State s_x11;

// Counts X errors of every connection in the process; traps compare counts.
std::atomic<unsigned long> s_errorCount{0};

// Records an error instead of ending the process (Xlib's default handler
// exits, which a stale window handle must never cause). The handler is one
// per process while the layer may be there twice (a program and a library
// it loads each carry a copy): the handler replaced is called as well, so
// the other copy's error traps keep working, unless it is Xlib's own.
int platX11OnError(Display *display, XErrorEvent *error)
{
    s_errorCount.fetch_add(1);
    XErrorHandler previous = s_x11.previousHandler;
    if (previous && previous != s_x11.defaultHandler && previous != platX11OnError)
        previous(display, error);
    return 0;
}

// Interns every atom of PlatAtoms in one round trip.
void platX11InternAtoms(Display *display, PlatAtoms &atoms)
{
    const char *names[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE", "WM_NAME", "WM_CLASS",
        "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
        "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_DIALOG", "W32_POSTMESSAGE", "W32_MESSAGEBOX_CAPTION",
        "W32_MESSAGEBOX_TEXT", "W32_MESSAGEBOX_OWNER",
    };
    Atom *targets[] = {
        &atoms.wmProtocols, &atoms.wmDeleteWindow, &atoms.wmState, &atoms.wmChangeState,
        &atoms.wmName, &atoms.wmClass, &atoms.utf8String, &atoms.netWmName, &atoms.netWmPid,
        &atoms.netWmState, &atoms.netWmStateHidden, &atoms.netWmStateMaximizedVert,
        &atoms.netWmStateMaximizedHorz, &atoms.netFrameExtents, &atoms.netRequestFrameExtents,
        &atoms.netSupportingWmCheck, &atoms.netClientList, &atoms.netActiveWindow,
        &atoms.netWmWindowType, &atoms.netWmWindowTypeDialog, &atoms.postMessage,
        &atoms.boxCaption, &atoms.boxText, &atoms.boxOwner,
    };
    constexpr int count = sizeof(names) / sizeof(names[0]);
    static_assert(count == sizeof(targets) / sizeof(targets[0]), "one target per atom name");
    Atom values[count];
    XInternAtoms(display, const_cast<char **>(names), count, False, values);
    for (int i = 0; i < count; ++i)
        *targets[i] = values[i];
}

} // namespace

Display *platX11Display()
{
    if (!s_x11.tried) {
        s_x11.tried = true;
        // Tests run a message-box answerer on a thread of its own.
        XInitThreads();
        s_x11.display = XOpenDisplay(nullptr);
        if (s_x11.display) {
            // Setting none restores Xlib's handler and hands back the one in
            // place; setting ours then hands back Xlib's, to recognise it.
            s_x11.previousHandler = XSetErrorHandler(nullptr);
            s_x11.defaultHandler = XSetErrorHandler(platX11OnError);
            platX11InternAtoms(s_x11.display, s_x11.atoms);
        }
    }
    return s_x11.display;
}

const PlatAtoms &platX11Atoms()
{
    return s_x11.atoms;
}

PlatX11ErrorTrap::PlatX11ErrorTrap(Display *display) : m_display(display)
{
    XSync(m_display, False);
    m_savedCount = s_errorCount.load();
}

PlatX11ErrorTrap::~PlatX11ErrorTrap() = default;

bool PlatX11ErrorTrap::failed()
{
    XSync(m_display, False);
    return s_errorCount.load() != m_savedCount;
}

bool platX11HasWindowManager()
{
    Display *display = platX11Display();
    if (!display)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Window root = DefaultRootWindow(display);
    bool present = false;
    if (XGetWindowProperty(display, root, s_x11.atoms.netSupportingWmCheck, 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
        Window check = static_cast<Window>(reinterpret_cast<unsigned long *>(data)[0]);
        // A stale property (the manager died) names a window that is gone.
        PlatX11ErrorTrap trap(display);
        XWindowAttributes attributes;
        present = XGetWindowAttributes(display, check, &attributes) && !trap.failed();
    }
    if (data)
        XFree(data);
    return present;
}
