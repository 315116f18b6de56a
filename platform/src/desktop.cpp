// user32 over the whole display: the top-level windows of every program, in
// stacking order, and their texts. A window handle is the X window id, so
// windows of other processes (and of another copy of this layer) are named
// the same way as our own.
#include "internal.h"
#include "x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// How deep below a window manager's frame the client window is looked for.
constexpr int kFrameDepth = 3;

// Atoms only this file uses, interned once per connection.
struct DesktopAtoms {
    Atom clientListStacking = None;
    Atom compoundText = None;
};

const DesktopAtoms &platDesktopAtoms(Display *display)
{
    static DesktopAtoms atoms = [display] {
        DesktopAtoms a;
        a.clientListStacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
        a.compoundText = XInternAtom(display, "COMPOUND_TEXT", False);
        return a;
    }();
    return atoms;
}

// The X window a handle names; None for a value that no X window id can have
// (ids use 29 bits), so that a garbage handle is not cut down to a real one.
Window platWindowOf(HWND window)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(window);
    return (id & ~uintptr_t{0x1FFFFFFF}) ? None : static_cast<Window>(id);
}

HWND platHandleOf(Window window)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

// Reads a whole property; false when it is missing or the window is gone.
bool platReadProperty(Display *display, Window window, Atom property, Atom wantedType,
                      Atom &type, int &format, std::vector<unsigned char> &bytes)
{
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    type = None;
    format = 0;
    if (XGetWindowProperty(display, window, property, 0, 1L << 20, False, wantedType, &type,
                           &format, &count, &after, &data) != Success ||
        type == None) {
        if (data)
            XFree(data);
        return false;
    }
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    bytes.assign(data, data + count * unit);
    XFree(data);
    return true;
}

// Whether a window manager has marked `window` as a client (WM_STATE).
bool platIsClient(Display *display, Window window)
{
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    return platReadProperty(display, window, platX11Atoms().wmState, AnyPropertyType, type,
                            format, bytes);
}

// The client window inside a window manager's frame, or null.
Window platClientBelow(Display *display, Window frame, int depth)
{
    if (platIsClient(display, frame))
        return frame;
    if (depth == 0)
        return None;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, frame, &root, &parent, &children, &count))
        return None;
    Window client = None;
    for (unsigned int i = count; i-- > 0 && client == None;)
        client = platClientBelow(display, children[i], depth - 1);
    if (children)
        XFree(children);
    return client;
}

// The root's children from the top of the stacking order down; under a
// reparenting window manager each frame stands for the client inside it.
std::vector<Window> platRootChildrenTopFirst(Display *display, bool managed)
{
    std::vector<Window> windows;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return windows;
    for (unsigned int i = count; i-- > 0;) {
        Window client = managed ? platClientBelow(display, children[i], kFrameDepth) : None;
        windows.push_back(client != None ? client : children[i]);
    }
    if (children)
        XFree(children);
    return windows;
}

// The window manager's own list of its clients, top first; empty without one.
std::vector<Window> platManagedTopFirst(Display *display)
{
    std::vector<Window> windows;
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    if (!platReadProperty(display, DefaultRootWindow(display),
                          platDesktopAtoms(display).clientListStacking, XA_WINDOW, type, format,
                          bytes) ||
        format != 32)
        return windows;
    const long *ids = reinterpret_cast<const long *>(bytes.data());
    size_t count = bytes.size() / sizeof(long);
    for (size_t i = count; i-- > 0;) // the list runs bottom to top
        windows.push_back(static_cast<Window>(ids[i]));
    return windows;
}

// Every top-level window, top of the stacking order first. A window manager's
// stacking list orders the windows it manages (it knows their order across
// virtual roots and frames); unmanaged ones, hidden windows among them, follow
// in the server's own order.
std::vector<Window> platTopLevelWindows(Display *display)
{
    PlatX11ErrorTrap trap(display); // windows may vanish while we look
    bool managed = platX11HasWindowManager();
    std::vector<Window> windows = managed ? platManagedTopFirst(display) : std::vector<Window>();
    for (Window window : platRootChildrenTopFirst(display, managed)) {
        if (std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    }
    trap.failed();
    return windows;
}

// The ANSI code page (Windows-1252) byte for a Unicode character, '?' when
// it has none.
char platAnsiOf(char32_t c)
{
    static const char32_t k80to9F[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
        0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (k80to9F[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

// UTF-8 to the ANSI code page, best effort: malformed bytes become '?'.
std::string platAnsiFromUtf8(const std::vector<unsigned char> &utf8)
{
    std::string ansi;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = utf8[i];
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2
                  : (lead >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F)
                   : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            unsigned char next = utf8[i + k];
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        ansi.push_back(valid ? platAnsiOf(c) : '?');
        i += valid ? static_cast<size_t>(extra) + 1 : 1;
    }
    return ansi;
}

// A window's text: _NET_WM_NAME (UTF-8) when set, else WM_NAME. False when
// the window does not exist.
bool platWindowText(Display *display, Window window, std::string &text)
{
    PlatX11ErrorTrap trap(display);
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
    text.clear();
    if (platReadProperty(display, window, platX11Atoms().netWmName, platX11Atoms().utf8String,
                         type, format, bytes) &&
        type == platX11Atoms().utf8String && format == 8) {
        text = platAnsiFromUtf8(bytes);
    } else if (platReadProperty(display, window, platX11Atoms().wmName, AnyPropertyType, type,
                                format, bytes) &&
               format == 8) {
        // STRING is Latin-1, which the ANSI code page contains; compound text
        // keeps its Latin-1 runs readable, which is as good as it gets here.
        text = type == platX11Atoms().utf8String ? platAnsiFromUtf8(bytes)
                                                 : std::string(bytes.begin(), bytes.end());
    }
    if (trap.failed())
        return false;
    text.resize(std::min(text.size(), text.find('\0')));
    return true;
}

} // namespace

extern "C" {

BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM param)
{
    PlatApiCall call("EnumWindows");
    if (call.fails()) {
        // No list of windows could be made: the callback is never called.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (!callback) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Display *display = platX11Display();
    if (!display)
        return TRUE; // no display: a desktop without windows
    // A snapshot, so that the callback may create or destroy windows.
    for (Window window : platTopLevelWindows(display)) {
        PlatApiCallout program;
        if (!callback(platHandleOf(window), param))
            return FALSE;
    }
    return TRUE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR text, int size)
{
    PlatApiCall call("GetWindowTextA");
    if (!text || size <= 0)
        return 0;
    text[0] = '\0';
    if (call.fails()) {
        // As for a window that went away meanwhile.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Display *display = platX11Display();
    std::string title;
    Window id = platWindowOf(window);
    if (!display || id == None || !platWindowText(display, id, title)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    size_t count = std::min(title.size(), static_cast<size_t>(size - 1));
    title.copy(text, count);
    text[count] = '\0';
    return static_cast<int>(count);
}

LPSTR WINAPI CharNextA(LPCSTR text)
{
    // Every character of the single-byte ANSI code page is one byte; the end
    // of the text stays where it is.
    return const_cast<LPSTR>(text && *text ? text + 1 : text);
}

} // extern "C"
