// Windows of "another program" for tests: each is made through an X
// connection of its own, kept open for the window's lifetime, as a separate
// process would hold it.
#include <w32testsupport.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <mutex>
#include <string>

namespace {

struct ForeignState {
    std::mutex lock;
    std::map<Window, Display *> connections; // each window's own connection
};

ForeignState s_foreign;

// The Latin-1 text of a title in UTF-8, for _NET_WM_NAME.
std::string utf8FromLatin1(const char *text)
{
    std::string utf8;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p < 0x80) {
            utf8.push_back(static_cast<char>(*p));
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (*p >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (*p & 0x3F)));
        }
    }
    return utf8;
}

// Gives the window its title both ways that programs do.
void setTitle(Display *display, Window window, const char *title)
{
    XTextProperty property;
    property.value = reinterpret_cast<unsigned char *>(const_cast<char *>(title));
    property.encoding = XA_STRING;
    property.format = 8;
    property.nitems = std::char_traits<char>::length(title);
    XSetWMName(display, window, &property);
    std::string utf8 = utf8FromLatin1(title);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(utf8.data()), static_cast<int>(utf8.size()));
}

// Waits until the server has mapped `window` (after a window manager, if one
// runs, has let it through).
void waitUntilMapped(Display *display, Window window)
{
    XEvent event;
    do {
        XWindowEvent(display, window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
}

} // namespace

extern "C" HWND w32testCreateForeignWindow(const char *title, BOOL mapped)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0,
                                        WhitePixel(display, DefaultScreen(display)));
    XSelectInput(display, window, StructureNotifyMask);
    if (title)
        setTitle(display, window, title);
    if (mapped) {
        XMapWindow(display, window);
        waitUntilMapped(display, window);
    }
    XSync(display, False);
    std::lock_guard<std::mutex> guard(s_foreign.lock);
    s_foreign.connections[window] = display;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

extern "C" void w32testDestroyForeignWindow(HWND handle)
{
    Window window = static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
    Display *display = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_foreign.lock);
        auto it = s_foreign.connections.find(window);
        if (it == s_foreign.connections.end())
            return;
        display = it->second;
        s_foreign.connections.erase(it);
    }
    XDestroyWindow(display, window);
    // Closing the connection flushes and waits for the server to take it.
    XCloseDisplay(display);
}

extern "C" BOOL w32testCutConnectionOf(HWND handle)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return FALSE;
    XKillClient(display, static_cast<XID>(reinterpret_cast<uintptr_t>(handle)));
    // Closing the connection flushes and waits for the server to take it.
    XCloseDisplay(display);
    return TRUE;
}
