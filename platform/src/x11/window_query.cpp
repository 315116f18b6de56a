// The X11 driver's questions about any window on the display, ours or
// another program's: title, geometry, frame, published style, the active
// window; and activating another program's window.
#include "x11/window.h"

#include "x11/driver.h"
#include "pure/text.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>

bool x11Title(HWND window, std::string &utf8)
{
    const auto [display, xid] = x11Target(window);
    utf8.clear();
    if (!display || xid == None)
        return false;
    const X11Atoms &atoms = x11Atoms();
    X11ErrorTrap trap(display);
    X11Property read;
    if (x11ReadProperty(display, xid, atoms.netWmName, atoms.utf8String, read) && read.format == 8) {
        utf8.assign(read.data.begin(), read.data.end());
    } else if (x11ReadProperty(display, xid, atoms.wmName, AnyPropertyType, read) && read.format == 8) {
        // STRING is Latin-1; compound text keeps its Latin-1 runs readable,
        // which is as good as it gets here.
        std::string text(read.data.begin(), read.data.end());
        utf8 = read.type == atoms.utf8String ? text : pureLatin1ToUtf8(text);
    }
    if (trap.failed())
        return false;
    utf8.resize(std::min(utf8.size(), utf8.find('\0')));
    return true;
}

bool x11ClientRect(HWND window, RECT &screen)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return false;
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    X11ErrorTrap trap(display);
    Status ok = XGetWindowAttributes(display, xid, &attributes);
    bool same = ok && x11ScreenPosition(display, xid, x, y);
    if (trap.failed() || !ok || !same)
        return false;
    screen = {x, y, x + attributes.width, y + attributes.height};
    return true;
}

bool x11FrameExtents(HWND window, PureFrame &extents)
{
    const auto [display, xid] = x11Target(window);
    long values[4] = {0, 0, 0, 0};
    if (!display || xid == None)
        return false;
    X11ErrorTrap trap(display);
    bool read = x11ReadCardinals(display, xid, x11Atoms().netFrameExtents, values, 4);
    if (trap.failed() || !read)
        return false;
    extents = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
               static_cast<int>(values[3])};
    return extents.left || extents.right || extents.top || extents.bottom;
}

bool x11PublishedStyle(HWND window, DWORD &style)
{
    const auto [display, xid] = x11Target(window);
    long value = 0;
    if (!display || xid == None)
        return false;
    X11ErrorTrap trap(display);
    bool read = x11ReadCardinals(display, xid, x11StyleAtom(display), &value, 1);
    if (trap.failed() || !read)
        return false;
    style = static_cast<DWORD>(value);
    return true;
}

bool x11ActivateForeign(HWND window)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None)
        return false;
    x11RequestActivation(display, xid, true);
    XWindowAttributes attributes;
    X11ErrorTrap trap(display);
    if (XGetWindowAttributes(display, xid, &attributes) && attributes.map_state == IsViewable) {
        XRaiseWindow(display, xid);
        XSetInputFocus(display, xid, RevertToParent, CurrentTime);
    }
    return !trap.failed();
}

bool x11FocusWindowOfProcess(HWND window)
{
    const auto [display, xid] = x11Target(window);
    XWindowAttributes attributes{};
    if (!display || xid == None || !x11Attributes(display, xid, attributes))
        return false;
    long pid = -1;
    {
        X11ErrorTrap trap(display);
        if (!x11ReadCardinals(display, xid, x11Atoms().netWmPid, &pid, 1) || trap.failed())
            return false;
    }
    if (pid != static_cast<long>(getpid()))
        return false;
    // Raised and focused through the window manager's activation request
    // when one runs (it owns stacking and focus then); only a viewable
    // window can take the focus, X refuses the rest.
    X11ErrorTrap trap(display);
    if (x11HasWindowManager())
        x11RequestActivation(display, xid, false);
    XRaiseWindow(display, xid);
    if (attributes.map_state == IsViewable)
        XSetInputFocus(display, xid, RevertToParent, CurrentTime);
    trap.failed();
    XFlush(display);
    return true;
}

HWND x11ActiveWindow()
{
    Display *display = x11Display();
    if (!display)
        return nullptr;
    Window root = DefaultRootWindow(display);
    if (x11HasWindowManager()) {
        // The manager knows the active client window (the focus may sit on
        // its frame).
        std::vector<Window> active = x11ReadWindows(display, root, x11Atoms().netActiveWindow);
        if (active.size() == 1 && active[0] != None)
            return x11HandleOf(active[0]);
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root)
        return nullptr;
    // The top-level window that holds the focus (a child may have it).
    std::vector<Window> children;
    Window parent = 0;
    while (x11Children(display, focus, children, &parent) && parent != root && parent != 0)
        focus = parent;
    return x11HandleOf(focus);
}

void x11ScreenSize(int &width, int &height)
{
    // A common default without a display.
    Display *display = x11Display();
    width = display ? DisplayWidth(display, DefaultScreen(display)) : 1024;
    height = display ? DisplayHeight(display, DefaultScreen(display)) : 768;
}
