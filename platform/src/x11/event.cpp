// The X11 driver's event reader: every X event of the connection goes to
// the modal filters or, for our windows, to the Win32 tier's upcalls with
// no X types left. Also posting to other processes'
// windows, which travels as X client messages.
#include "x11/event.h"

#include "win32/upcalls.h"
#include "x11/driver.h"
#include "x11/event_filter.h"
#include "x11/static_holder_watch.h"
#include "x11/window.h"

#include <X11/Xatom.h>

#include <set>

namespace {

struct X11EventState {
    std::vector<X11EventFilter> filters;
};

X11EventState s_events;

// The held buttons and keys of an X state mask.
Win32PointerState x11PointerState(unsigned state)
{
    Win32PointerState held;
    held.left = state & Button1Mask;
    held.middle = state & Button2Mask;
    held.right = state & Button3Mask;
    held.shift = state & ShiftMask;
    held.control = state & ControlMask;
    return held;
}

// A posted message from another process, or the window manager's close.
void x11OnClientMessage(const XClientMessageEvent &event)
{
    const X11Atoms &atoms = x11Atoms();
    HWND handle = x11HandleOf(event.window);
    if (!win32OwnsWindow(handle))
        return;
    if (event.message_type == atoms.postMessage && event.format == 32) {
        // 32 bits of each parameter travel; lParam is signed, wParam not.
        win32OnPostedMessage(handle, static_cast<UINT>(event.data.l[0]),
                             static_cast<WPARAM>(static_cast<uint32_t>(event.data.l[1])),
                             static_cast<LPARAM>(static_cast<int32_t>(event.data.l[2])));
    } else if (event.message_type == atoms.wmProtocols && static_cast<Atom>(event.data.l[0]) == atoms.wmDeleteWindow) {
        win32OnCloseRequest(handle);
    }
}

// A change of the top-level window's geometry, in screen coordinates.
void x11OnConfigure(Display *display, const XConfigureEvent &event)
{
    int x = event.x, y = event.y;
    // Inside a window manager's frame the event gives the position in the
    // frame; the client area's screen position is asked for instead.
    if (x11IsReparented(event.window) && !event.send_event)
        x11ScreenPosition(display, event.window, x, y);
    win32OnClientMoved(x11HandleOf(event.window), x, y, event.width, event.height);
}

// The mode of an X focus event.
Win32FocusMode x11FocusMode(int mode)
{
    switch (mode) {
    case NotifyGrab:
        return Win32FocusMode::Grab;
    case NotifyUngrab:
        return Win32FocusMode::Ungrab;
    case NotifyWhileGrabbed:
        return Win32FocusMode::WhileGrabbed;
    default:
        return Win32FocusMode::Normal;
    }
}

// The detail of an X focus event.
Win32FocusDetail x11FocusDetail(int detail)
{
    switch (detail) {
    case NotifyAncestor:
        return Win32FocusDetail::Ancestor;
    case NotifyVirtual:
        return Win32FocusDetail::Virtual;
    case NotifyInferior:
        return Win32FocusDetail::Inferior;
    case NotifyNonlinear:
        return Win32FocusDetail::Nonlinear;
    case NotifyNonlinearVirtual:
        return Win32FocusDetail::NonlinearVirtual;
    case NotifyPointer:
        return Win32FocusDetail::Pointer;
    case NotifyPointerRoot:
        return Win32FocusDetail::PointerRootDetail;
    default:
        return Win32FocusDetail::DetailNone;
    }
}

// A focus change of a top-level window, unless it is stale.
void x11OnFocus(const XFocusChangeEvent &event)
{
    // Focus events older than our own last focus change are stale.
    if (event.serial < x11FocusSerial())
        return;
    win32OnFocusChanged(x11HandleOf(event.window), event.type == FocusIn, x11FocusMode(event.mode),
                        x11FocusDetail(event.detail));
}

// Keys, buttons and motion of one of our windows.
void x11OnInput(HWND handle, XEvent &event)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease: {
        Win32KeyEvent key;
        x11ReadKey(event.xkey, key);
        win32OnKey(handle, key);
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent &button = event.xbutton;
        win32OnButton(handle, static_cast<int>(button.button), event.type == ButtonPress, x11PointerState(button.state),
                      button.x, button.y, POINT{button.x_root, button.y_root}, static_cast<DWORD>(button.time));
        break;
    }
    case MotionNotify: {
        const XMotionEvent &motion = event.xmotion;
        win32OnMotion(handle, x11PointerState(motion.state), motion.x, motion.y, POINT{motion.x_root, motion.y_root},
                      static_cast<DWORD>(motion.time));
        break;
    }
    default:
        break;
    }
}

// Routes one X event to the modal filters or the Win32 tier.
void x11HandleEvent(Display *display, XEvent &event)
{
    if (x11IsStaticHolderGone(event)) {
        win32OnStaticHolderGone();
        return;
    }
    for (auto it = s_events.filters.rbegin(); it != s_events.filters.rend(); ++it)
        if ((*it)(event))
            return;
    if (event.type == ClientMessage) {
        x11OnClientMessage(event.xclient);
        return;
    }
    Window topLevel = event.xany.window;
    if (Window owner = x11GlxTopLevelOf(topLevel))
        topLevel = owner;
    HWND handle = x11HandleOf(topLevel);
    if (!win32OwnsWindow(handle))
        return;
    bool onTopLevel = event.xany.window == topLevel;
    switch (event.type) {
    case Expose: {
        const XExposeEvent &expose = event.xexpose;
        win32OnExposed(handle, RECT{expose.x, expose.y, expose.x + expose.width, expose.y + expose.height});
        break;
    }
    case ConfigureNotify:
        if (onTopLevel)
            x11OnConfigure(display, event.xconfigure);
        break;
    case MapNotify:
    case UnmapNotify:
        if (onTopLevel && !x11MapReportIsStale(handle, event.xany.serial))
            win32OnMapChanged(handle, event.type == MapNotify);
        break;
    case FocusIn:
    case FocusOut:
        if (onTopLevel)
            x11OnFocus(event.xfocus);
        break;
    case ReparentNotify:
        if (onTopLevel)
            x11SetReparented(topLevel, event.xreparent.parent != DefaultRootWindow(display));
        break;
    case PropertyNotify:
        if (onTopLevel && event.xproperty.atom == x11Atoms().netFrameExtents &&
            event.xproperty.state == PropertyNewValue)
            win32OnFrameChanged(handle);
        break;
    default:
        x11OnInput(handle, event);
        break;
    }
}

} // namespace

void x11PumpEvents()
{
    Display *display = x11Display();
    if (!display)
        return;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        x11HandleEvent(display, event);
    }
}

void x11PushEventFilter(X11EventFilter filter)
{
    s_events.filters.push_back(std::move(filter));
}

void x11PopEventFilter()
{
    if (!s_events.filters.empty())
        s_events.filters.pop_back();
}

void x11PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Display *display = x11Display();
    Window target = x11WindowOf(window);
    if (!display || target == None)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = x11Atoms().postMessage;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(message);
    event.xclient.data.l[1] = static_cast<long>(static_cast<uint32_t>(wParam));
    event.xclient.data.l[2] = static_cast<long>(static_cast<int32_t>(lParam));
    // No event mask: the event goes to the program that made the window.
    XSendEvent(display, target, False, NoEventMask, &event);
}

std::vector<HWND> x11BroadcastTargets()
{
    Display *display = x11Display();
    if (!display)
        return {};
    Window root = DefaultRootWindow(display);
    std::vector<Window> children;
    x11Children(display, root, children);
    std::set<Window> targets(children.begin(), children.end());
    for (Window client : x11ReadWindows(display, root, x11Atoms().netClientList))
        targets.insert(client);
    std::vector<HWND> handles;
    for (Window target : targets)
        handles.push_back(x11HandleOf(target));
    return handles;
}

void x11Sync()
{
    if (Display *display = x11Display())
        XSync(display, False);
}
