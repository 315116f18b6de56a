// The X11 driver's view of the whole display: the top-level windows of
// every program in stacking order, seen through window managers' frames
// and their own stacking lists.
#include "x11/desktop.h"

#include "x11/display.h"
#include "x11/window.h"

#include <algorithm>

namespace {

// How deep below a window manager's frame the client window is looked for.
constexpr int kFrameDepth = 3;

// Whether a window manager has marked `window` as a client (WM_STATE).
bool x11IsClient(Display *display, Window window)
{
    X11Property state;
    return x11ReadProperty(display, window, x11Atoms().wmState, AnyPropertyType, state);
}

// The client window inside a window manager's frame, or None.
Window x11ClientBelow(Display *display, Window frame, int depth)
{
    if (x11IsClient(display, frame))
        return frame;
    std::vector<Window> children;
    if (depth == 0 || !x11Children(display, frame, children))
        return None;
    Window client = None;
    for (size_t i = children.size(); i-- > 0 && client == None;)
        client = x11ClientBelow(display, children[i], depth - 1);
    return client;
}

// The root's children from the top of the stacking order down; under a
// reparenting window manager each frame stands for the client inside it.
std::vector<Window> x11RootChildrenTopFirst(Display *display, bool managed)
{
    std::vector<Window> children, windows;
    x11Children(display, DefaultRootWindow(display), children);
    for (size_t i = children.size(); i-- > 0;) {
        Window client = managed ? x11ClientBelow(display, children[i], kFrameDepth) : None;
        windows.push_back(client != None ? client : children[i]);
    }
    return windows;
}

// The window manager's own list of its clients, top first; empty without one.
std::vector<Window> x11ManagedTopFirst(Display *display)
{
    static Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    std::vector<Window> windows = x11ReadWindows(display, DefaultRootWindow(display), stacking);
    std::reverse(windows.begin(), windows.end()); // the list runs bottom to top
    return windows;
}

} // namespace

std::vector<HWND> x11TopLevelWindows()
{
    Display *display = x11Display();
    if (!display)
        return {};
    // A window manager's stacking list orders the windows it manages (it
    // knows their order across virtual roots and frames); unmanaged ones,
    // hidden windows among them, follow in the server's own order.
    X11ErrorTrap trap(display); // windows may vanish while we look
    bool managed = x11HasWindowManager();
    std::vector<Window> windows = managed ? x11ManagedTopFirst(display) : std::vector<Window>();
    for (Window window : x11RootChildrenTopFirst(display, managed)) {
        if (std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    }
    trap.failed();
    std::vector<HWND> handles;
    for (Window window : windows)
        handles.push_back(x11HandleOf(window));
    return handles;
}
