// Window classes and windows on X11: creation, showing, minimising and
// destruction with the messages Win32 sends on the way, rectangles and frame
// metrics, the update region, and activation and keyboard focus.
#include "window_table.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

struct PlatClass {
    std::string name; // as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr;
};

// Frame around the client area: left, right, top (caption included), bottom.
struct PlatFrame {
    int left, right, top, bottom;
};

// Frame of a sizable captioned window without a window manager: the numbers
// of the classic Win32 look.
constexpr PlatFrame kSimulatedSizable{4, 4, 23, 4};

struct PlatWindowState {
    std::map<std::string, PlatClass> classes; // keyed by lower-case name
    ATOM nextAtom = 0xC000;                   // Win32 hands out string atoms from here
    std::map<Window, std::unique_ptr<PlatWindow>> windows;
    std::map<Window, Window> glChildren;      // GL child -> its top-level window
    HWND active = nullptr;                    // the active window of this process
    HWND focus = nullptr;                     // the window with the keyboard focus
    int cascade = 0;                          // placements handed out by CW_USEDEFAULT
    unsigned long focusSerial = 0;            // request number of our last focus change
    // Frame of a sizable captioned window. Without a window manager these are
    // our own numbers (those of the classic Win32 look); a window manager's
    // _NET_FRAME_EXTENTS replace them once it reports its frame.
    PlatFrame sizable = kSimulatedSizable;
};

PlatWindowState s_win;

constexpr int kBorder = 1;      // SM_CXBORDER, SM_CYBORDER
constexpr int kDialogFrame = 3; // SM_CXDLGFRAME, SM_CYDLGFRAME
constexpr int kMenuHeight = 19; // SM_CYMENU

// Win32 compares class names without regard to letter case.
std::string platLowerName(const std::string &name)
{
    std::string lower = name;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// UTF-16 (our WCHAR strings) to UTF-8.
std::string platUtf16ToUtf8(LPCWSTR text)
{
    std::string out;
    if (!text)
        return out;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// 8-bit ANSI text to UTF-8; the ANSI code page is taken as Latin-1.
std::string platAnsiToUtf8(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 to 8-bit ANSI (Latin-1); characters beyond it become '?'.
std::string platUtf8ToAnsi(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) {
            code = c & (0x3F >> extra);
            for (int k = 1; k <= extra && i + k < text.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out += code < 0x100 ? static_cast<char>(code) : '?';
        i += extra + 1;
    }
    return out;
}

// The frame that the style gives a top-level window when a sizable captioned
// window has the frame `sizable`.
PlatFrame platFrameWith(DWORD style, bool menu, const PlatFrame &sizable)
{
    PlatFrame frame{0, 0, 0, 0};
    if (style & WS_THICKFRAME) {
        frame = sizable;
        frame.top = frame.bottom; // the caption is added below
    } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME)) {
        frame = {kDialogFrame, kDialogFrame, kDialogFrame, kDialogFrame};
    } else if (style & WS_BORDER) {
        frame = {kBorder, kBorder, kBorder, kBorder};
    }
    if ((style & WS_CAPTION) == WS_CAPTION)
        frame.top += sizable.top - sizable.bottom;
    if (menu)
        frame.top += kMenuHeight;
    return frame;
}

// The frame that the style gives a top-level window of this process.
PlatFrame platFrameFor(DWORD style, bool menu)
{
    return platFrameWith(style, menu, s_win.sizable);
}

// The screen size in pixels; a common default without a display.
int platScreenWidth()
{
    Display *display = platX11Display();
    return display ? DisplayWidth(display, DefaultScreen(display)) : 1024;
}

int platScreenHeight()
{
    Display *display = platX11Display();
    return display ? DisplayHeight(display, DefaultScreen(display)) : 768;
}

// The property in which each window of the layer publishes its style, so
// that a copy of the layer in another process frames it the same way.
Atom platStyleAtom(Display *display)
{
    return XInternAtom(display, "W32_STYLE", False);
}

// Stores the title in the window's X properties, where desktop tools and
// other programs (GetWindowTextA) read it: WM_NAME in Latin-1 and
// _NET_WM_NAME in UTF-8.
void platStoreTitle(PlatWindow &window, const std::string &utf8)
{
    Display *display = platX11Display();
    const PlatAtoms &atoms = platX11Atoms();
    window.title = platUtf8ToAnsi(utf8);
    XChangeProperty(display, window.xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(window.title.data()),
                    static_cast<int>(window.title.size()));
    XChangeProperty(display, window.xid, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(utf8.data()),
                    static_cast<int>(utf8.size()));
}

// Sets the properties a top-level window carries for the window manager and
// desktop tools: title, class, close protocol, process, placement hints.
void platSetTopLevelProperties(PlatWindow &window, const std::string &titleUtf8, HWND owner,
                               bool placed, int requestX, int requestY, bool managed)
{
    Display *display = platX11Display();
    const PlatAtoms &atoms = platX11Atoms();
    platStoreTitle(window, titleUtf8);

    XClassHint classHint;
    classHint.res_name = const_cast<char *>(window.className.c_str());
    classHint.res_class = const_cast<char *>(window.className.c_str());
    XSetClassHint(display, window.xid, &classHint);

    Atom protocols[] = {atoms.wmDeleteWindow};
    XSetWMProtocols(display, window.xid, protocols, 1);

    long pid = static_cast<long>(getpid());
    XChangeProperty(display, window.xid, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);
    long style = static_cast<long>(window.style);
    XChangeProperty(display, window.xid, platStyleAtom(display), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&style), 1);

    XSizeHints *hints = XAllocSizeHints();
    hints->flags = PSize | (placed ? (USPosition | PPosition) : 0);
    hints->x = requestX;
    hints->y = requestY;
    if (managed) {
        // The frame's top-left corner goes where Win32 puts the window's.
        hints->flags |= PWinGravity;
        hints->win_gravity = NorthWestGravity;
    }
    hints->width = std::max(1, window.clientWidth);
    hints->height = std::max(1, window.clientHeight);
    XSetWMNormalHints(display, window.xid, hints);
    XFree(hints);

    XWMHints *wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    XSetWMHints(display, window.xid, wmHints);
    XFree(wmHints);

    if (owner)
        XSetTransientForHint(display, window.xid, platXidOf(owner));
}

// The class registered under `name` (or under the atom a MAKEINTATOM names).
PlatClass *platFindClass(LPCSTR name)
{
    if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto &entry : s_win.classes)
            if (entry.second.atom == atom)
                return &entry.second;
        return nullptr;
    }
    auto it = s_win.classes.find(platLowerName(name));
    return it == s_win.classes.end() ? nullptr : &it->second;
}

// Registers a class under its UTF-8 name; 0 when the name is taken.
ATOM platRegisterClass(const std::string &name, UINT style, WNDPROC proc, HBRUSH background)
{
    if (name.empty() || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = platLowerName(name);
    if (s_win.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    PlatClass cls;
    cls.name = name;
    cls.atom = s_win.nextAtom++;
    cls.style = style;
    cls.proc = proc;
    cls.background = background;
    s_win.classes[key] = cls;
    return cls.atom;
}

// The X background of a class brush: the stock black and white brushes
// (GetStockObject's values) map onto the screen's pixels, anything else to
// no background so that GL content is never cleared behind the program.
void platBackgroundAttributes(HBRUSH brush, XSetWindowAttributes &attributes,
                              unsigned long &mask)
{
    Display *display = platX11Display();
    int screen = DefaultScreen(display);
    if (brush == GetStockObject(BLACK_BRUSH)) {
        attributes.background_pixel = BlackPixel(display, screen);
        mask |= CWBackPixel;
    } else if (brush == GetStockObject(WHITE_BRUSH)) {
        attributes.background_pixel = WhitePixel(display, screen);
        mask |= CWBackPixel;
    } else {
        attributes.background_pixmap = None;
        mask |= CWBackPixmap;
    }
}

// Reads `count` 32-bit CARDINALs of a window's property; false when the
// property is missing, shorter, of another type, or the window is gone.
bool platReadCardinals(Display *display, Window xid, Atom property, long *values,
                       unsigned long count)
{
    Atom type = None;
    int format = 0;
    unsigned long got = 0, after = 0;
    unsigned char *data = nullptr;
    PlatX11ErrorTrap trap(display);
    bool ok = XGetWindowProperty(display, xid, property, 0, static_cast<long>(count), False,
                                 XA_CARDINAL, &type, &format, &got, &after, &data) == Success &&
              data && type == XA_CARDINAL && format == 32 && got == count;
    if (ok)
        std::memcpy(values, data, count * sizeof(long));
    if (data)
        XFree(data);
    return !trap.failed() && ok;
}

// The window manager's frame around a window (_NET_FRAME_EXTENTS); false
// when it announced none or an empty one.
bool platFrameExtentsOf(Display *display, Window xid, PlatFrame &extents)
{
    long values[4] = {0, 0, 0, 0};
    if (!platReadCardinals(display, xid, platX11Atoms().netFrameExtents, values, 4))
        return false;
    extents = {static_cast<int>(values[0]), static_cast<int>(values[1]),
               static_cast<int>(values[2]), static_cast<int>(values[3])};
    return extents.left || extents.right || extents.top || extents.bottom;
}

// A sizable window's frame from the manager's extents: the caption shares
// its border line with the frame, so the top is at least that line taller.
PlatFrame platSizableFromExtents(const PlatFrame &extents)
{
    return {extents.left, extents.right, std::max(extents.top, extents.bottom + kBorder),
            extents.bottom};
}

// Takes the window manager's frame (_NET_FRAME_EXTENTS) of a sizable
// window as the frame of every sizable window, so that the metrics,
// AdjustWindowRect and GetWindowRect agree with the screen.
void platReadFrameExtents(PlatWindow &window)
{
    if (!(window.style & WS_THICKFRAME))
        return;
    PlatFrame extents{};
    if (platFrameExtentsOf(platX11Display(), window.xid, extents))
        s_win.sizable = platSizableFromExtents(extents);
}

// Waits (bounded) until the window is viewable, so that focus can be given
// to it: at once without a window manager, once the manager has framed and
// shown it otherwise. Events stay queued for the pump.
void platWaitForMap(Display *display, Window xid)
{
    for (int turn = 0; turn < 200; ++turn) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, xid, &attributes) ||
            attributes.map_state == IsViewable)
            return;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 10);
    }
}

// Reads where the client area actually is on the screen (a window manager
// may have placed or framed it) and sends WM_SIZE/WM_MOVE for changes.
void platSyncGeometry(PlatWindow &window)
{
    Display *display = platX11Display();
    Window root = DefaultRootWindow(display), child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (window.reparented || platX11HasWindowManager())
        platReadFrameExtents(window);
    PlatX11ErrorTrap trap(display);
    XGetGeometry(display, window.xid, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(display, window.xid, root, 0, 0, &x, &y, &child);
    if (trap.failed())
        return;
    XConfigureEvent event{};
    event.type = ConfigureNotify;
    event.window = window.xid;
    event.x = x;
    event.y = y;
    event.width = static_cast<int>(width);
    event.height = static_cast<int>(height);
    event.send_event = True; // root coordinates
    platWindowOnConfigure(window, event);
}

// Makes `window` the active and focused window of this process, sending
// WM_ACTIVATE and WM_KILLFOCUS/WM_SETFOCUS as Win32 does. `askX` also moves
// the X input focus (not when the X server reported the change itself).
void platActivate(HWND window, bool askX)
{
    PlatWindow *record = platFindWindow(window);
    if (!record)
        return;
    HWND previous = s_win.active;
    if (previous != window) {
        s_win.active = window;
        if (previous && platFindWindow(previous))
            platSend(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                     reinterpret_cast<LPARAM>(window));
        PlatWindow *again = platFindWindow(window);
        if (!again)
            return;
        platSend(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, again->minimized ? 1 : 0),
                 reinterpret_cast<LPARAM>(previous));
    }
    if (s_win.focus != window && platFindWindow(window)) {
        HWND lost = s_win.focus;
        s_win.focus = window;
        if (lost && platFindWindow(lost))
            platSend(lost, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
        platSend(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(lost), 0);
    }
    record = platFindWindow(window);
    if (askX && record && record->visible && !record->minimized) {
        Display *display = platX11Display();
        if (platX11HasWindowManager()) {
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = record->xid;
            request.xclient.message_type = platX11Atoms().netActiveWindow;
            request.xclient.format = 32;
            request.xclient.data.l[0] = 1; // from an application
            request.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &request);
        }
        s_win.focusSerial = NextRequest(display);
        XSetInputFocus(display, record->xid, RevertToParent, CurrentTime);
        XFlush(display);
    }
}

// Takes activation and focus away from `window` (deactivation by the
// window manager, hiding, minimising).
void platDeactivate(HWND window)
{
    PlatWindow *record = platFindWindow(window);
    if (s_win.active == window) {
        s_win.active = nullptr;
        platSend(window, WM_ACTIVATE,
                 MAKEWPARAM(WA_INACTIVE, record && record->minimized ? 1 : 0), 0);
    }
    if (s_win.focus == window && platFindWindow(window)) {
        s_win.focus = nullptr;
        platSend(window, WM_KILLFOCUS, 0, 0);
    }
}

// Minimising: Win32 reports a size of 0 by 0 and deactivates the window.
// With a window manager the window is iconified; without one nobody would
// show an icon, so the layer only unmaps it.
void platMinimize(PlatWindow &window)
{
    if (window.minimized)
        return;
    Window xid = window.xid;
    HWND handle = platHandleOf(xid);
    Display *display = platX11Display();
    window.minimized = true;
    if (!window.visible) {
        window.visible = true;
        platSend(handle, WM_SHOWWINDOW, TRUE, 0);
        if (!platFindWindow(handle))
            return; // destroyed by its window procedure
    }
    if (platX11HasWindowManager())
        XIconifyWindow(display, xid, DefaultScreen(display));
    else
        XUnmapWindow(display, xid);
    XFlush(display);
    platSend(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    platDeactivate(handle);
}

// Back from minimised: mapped again, its size reported, activated.
void platRestore(PlatWindow &window, bool activate)
{
    HWND handle = platHandleOf(window.xid);
    Display *display = platX11Display();
    window.minimized = false;
    XMapWindow(display, window.xid);
    platWaitForMap(display, window.xid);
    platSend(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window.clientWidth, window.clientHeight));
    if (activate)
        platActivate(handle, true);
}

// Creates the window: shared by CreateWindowExA and CreateWindowExW, which
// pass the creation record in their own character width.
HWND platCreateWindow(DWORD exStyle, PlatClass &cls, const std::string &titleUtf8, DWORD style,
                      int x, int y, int width, int height, HWND parent, bool wide,
                      void *createStruct)
{
    Display *display = platX11Display();
    if (!display) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    PlatFrame frame = platFrameFor(style, false);
    bool placed = x != CW_USEDEFAULT;
    if (!placed) {
        int step = 26 * (s_win.cascade++ % 10);
        x = 40 + step;
        y = 40 + step;
    }
    if (width == CW_USEDEFAULT) {
        width = platScreenWidth() * 3 / 4;
        height = platScreenHeight() * 3 / 4;
    }

    auto record = std::make_unique<PlatWindow>();
    record->className = cls.name;
    record->proc = cls.proc;
    record->classStyle = cls.style;
    record->background = cls.background;
    record->style = style & ~WS_VISIBLE;
    record->exStyle = exStyle;
    record->clientX = x + frame.left;
    record->clientY = y + frame.top;
    record->clientWidth = std::max(0, width - frame.left - frame.right);
    record->clientHeight = std::max(0, height - frame.top - frame.bottom);

    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    unsigned long mask = CWEventMask | CWBorderPixel;
    attributes.border_pixel = BlackPixel(display, screen);
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | ExposureMask | StructureNotifyMask |
                            FocusChangeMask | PropertyChangeMask;
    platBackgroundAttributes(cls.background, attributes, mask);
    // A window manager frames the window itself and places the frame at the
    // requested position; without one the X window is the client area and
    // goes where the simulated frame leaves it.
    bool managed = platX11HasWindowManager();
    int requestX = managed ? x : record->clientX;
    int requestY = managed ? y : record->clientY;
    record->xid = XCreateWindow(display, DefaultRootWindow(display), requestX, requestY,
                                static_cast<unsigned>(std::max(1, record->clientWidth)),
                                static_cast<unsigned>(std::max(1, record->clientHeight)), 0,
                                CopyFromParent, InputOutput, CopyFromParent, mask, &attributes);
    if (!record->xid) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    platSetTopLevelProperties(*record, titleUtf8, parent, placed, requestX, requestY, managed);
    platInputInit(display);
    HWND handle = platHandleOf(record->xid);
    PlatWindow &window = *record;
    s_win.windows[record->xid] = std::move(record);
    window.dc = platDCCreate(handle);
    XFlush(display);

    // The window procedure runs inside the creation, as on Win32.
    if (!platSend(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(createStruct))) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT calc{x, y, x + width, y + height};
    if (platFindWindow(handle))
        platSend(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
    if (!platFindWindow(handle) ||
        platSend(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(createStruct)) == -1) {
        if (platFindWindow(handle))
            DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PlatWindow *alive = platFindWindow(handle);
    if (!alive)
        return nullptr;
    platSend(handle, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(alive->clientWidth, alive->clientHeight));
    if ((alive = platFindWindow(handle)))
        platSend(handle, WM_MOVE, 0, MAKELPARAM(alive->clientX, alive->clientY));
    if (platFindWindow(handle) && (style & WS_VISIBLE))
        ShowWindow(handle, SW_SHOW);
    (void)wide;
    return platFindWindow(handle) ? handle : nullptr;
}

} // namespace

PlatWindow *platFindWindow(HWND window)
{
    auto it = s_win.windows.find(platXidOf(window));
    return it == s_win.windows.end() ? nullptr : it->second.get();
}

PlatWindow *platFindByX(Window xid)
{
    auto it = s_win.windows.find(xid);
    if (it != s_win.windows.end())
        return it->second.get();
    auto child = s_win.glChildren.find(xid);
    return child == s_win.glChildren.end() ? nullptr : platFindWindow(platHandleOf(child->second));
}

// Remembers which top-level window a GL child belongs to (gdi.cpp).
void platRegisterGLChild(Window child, Window topLevel)
{
    if (topLevel)
        s_win.glChildren[child] = topLevel;
    else
        s_win.glChildren.erase(child);
}

void platForEachWindow(const std::function<void(PlatWindow &)> &visit)
{
    for (auto &entry : s_win.windows)
        visit(*entry.second);
}

LRESULT platSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatWindow *record = platFindWindow(window);
    if (!record || !record->proc)
        return 0;
    PlatApiCallout program;
    return record->proc(window, message, wParam, lParam);
}

HWND platFocusWindow()
{
    return s_win.focus;
}

void platInvalidate(PlatWindow &window, const RECT *rect, bool erase)
{
    RECT all{0, 0, window.clientWidth, window.clientHeight};
    RECT add = all;
    if (rect) {
        add.left = std::max(rect->left, all.left);
        add.top = std::max(rect->top, all.top);
        add.right = std::min(rect->right, all.right);
        add.bottom = std::min(rect->bottom, all.bottom);
    }
    if (add.left >= add.right || add.top >= add.bottom)
        return;
    if (!window.hasUpdate) {
        window.update = add;
        window.hasUpdate = true;
    } else {
        window.update.left = std::min(window.update.left, add.left);
        window.update.top = std::min(window.update.top, add.top);
        window.update.right = std::max(window.update.right, add.right);
        window.update.bottom = std::max(window.update.bottom, add.bottom);
    }
    window.eraseUpdate = window.eraseUpdate || erase;
}

void platWindowOnConfigure(PlatWindow &window, const XConfigureEvent &event)
{
    if (event.window != window.xid || window.minimized)
        return;
    int x = event.x, y = event.y;
    if (window.reparented && !event.send_event) {
        // Inside a window manager's frame the event gives the position in
        // the frame; the client area's screen position is asked for instead.
        Display *display = platX11Display();
        Window child = 0;
        XTranslateCoordinates(display, window.xid, DefaultRootWindow(display), 0, 0, &x, &y,
                              &child);
    }
    HWND handle = platHandleOf(window.xid);
    bool resized = event.width != window.clientWidth || event.height != window.clientHeight;
    bool moved = x != window.clientX || y != window.clientY;
    window.clientWidth = event.width;
    window.clientHeight = event.height;
    window.clientX = x;
    window.clientY = y;
    if (resized) {
        platGLOnResize(window);
        if (window.classStyle & (CS_HREDRAW | CS_VREDRAW))
            platInvalidate(window, nullptr, true);
        platSend(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.width, event.height));
    }
    if (moved && platFindWindow(handle))
        platSend(handle, WM_MOVE, 0, MAKELPARAM(x, y));
}

void platWindowOnExpose(PlatWindow &window, const XExposeEvent &event)
{
    RECT rect{event.x, event.y, event.x + event.width, event.y + event.height};
    platInvalidate(window, &rect, true);
}

void platWindowOnMapChange(PlatWindow &window, bool mapped)
{
    HWND handle = platHandleOf(window.xid);
    if (!mapped && window.visible && !window.minimized) {
        // Unmapped by someone else: a window manager iconified it.
        window.minimized = true;
        platSend(handle, WM_SIZE, SIZE_MINIMIZED, 0);
        platDeactivate(handle);
    } else if (mapped && window.visible && window.minimized) {
        // Mapped again by the window manager: restored.
        window.minimized = false;
        platSend(handle, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(window.clientWidth, window.clientHeight));
    }
}

void platWindowOnFocus(PlatWindow &window, const XFocusChangeEvent &event)
{
    // Keyboard grabs and focus moving within our own window tree are no
    // activation changes.
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab)
        return;
    // Focus events older than our own last focus change are stale: the
    // activation they report has been replaced already.
    if (event.serial < s_win.focusSerial)
        return;
    if (event.detail == NotifyInferior || event.detail == NotifyPointer ||
        event.detail == NotifyVirtual || event.detail == NotifyNonlinearVirtual)
        return;
    HWND handle = platHandleOf(window.xid);
    if (event.type == FocusIn) {
        if (s_win.active != handle || s_win.focus != handle)
            platActivate(handle, false);
    } else {
        platDeactivate(handle);
    }
}

void platWindowOnReparent(PlatWindow &window, const XReparentEvent &event)
{
    Display *display = platX11Display();
    window.reparented = event.parent != DefaultRootWindow(display);
}

void platWindowOnProperty(PlatWindow &window, const XPropertyEvent &event)
{
    if (event.atom == platX11Atoms().netFrameExtents && event.state == PropertyNewValue)
        platReadFrameExtents(window);
}

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA *windowClass)
{
    PlatApiCall call("RegisterClassA");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!windowClass || !windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platRegisterClass(windowClass->lpszClassName, windowClass->style,
                             windowClass->lpfnWndProc, windowClass->hbrBackground);
}

ATOM WINAPI RegisterClassW(const WNDCLASSW *windowClass)
{
    PlatApiCall call("RegisterClassW");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!windowClass || !windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platRegisterClass(platUtf16ToUtf8(windowClass->lpszClassName), windowClass->style,
                             windowClass->lpfnWndProc, windowClass->hbrBackground);
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param)
{
    PlatApiCall call("CreateWindowExA");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    PlatClass *cls = className ? platFindClass(className) : nullptr;
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x,
                         static_cast<LONG>(style), windowName, className, exStyle};
    return platCreateWindow(exStyle, *cls, platAnsiToUtf8(windowName ? windowName : ""), style,
                            x, y, width, height, parent, false, &create);
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param)
{
    PlatApiCall call("CreateWindowExW");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    PlatClass *cls = nullptr;
    if (className && reinterpret_cast<uintptr_t>(className) < 0x10000)
        cls = platFindClass(reinterpret_cast<LPCSTR>(className));
    else if (className)
        cls = platFindClass(platUtf16ToUtf8(className).c_str());
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x,
                         static_cast<LONG>(style), windowName, className, exStyle};
    return platCreateWindow(exStyle, *cls, platUtf16ToUtf8(windowName), style, x, y, width,
                            height, parent, true, &create);
}

BOOL WINAPI ShowWindow(HWND window, int command)
{
    PlatApiEntry entry;
    PlatWindow *record = platFindWindow(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Display *display = platX11Display();
    BOOL wasVisible = record->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        if (record->visible) {
            record->visible = false;
            record->style &= ~WS_VISIBLE;
            platSend(window, WM_SHOWWINDOW, FALSE, 0);
            XUnmapWindow(display, record->xid);
            XFlush(display);
            platDeactivate(window);
        }
        return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        platMinimize(*record);
        return wasVisible;
    default:
        break;
    }
    bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    if (record->minimized) {
        platRestore(*record, activate);
        return wasVisible;
    }
    if (!record->visible) {
        record->visible = true;
        record->style |= WS_VISIBLE;
        platSend(window, WM_SHOWWINDOW, TRUE, 0);
        if (!(record = platFindWindow(window)))
            return wasVisible;
        XMapWindow(display, record->xid);
        platWaitForMap(display, record->xid);
    }
    if (activate)
        platActivate(window, true);
    if ((record = platFindWindow(window)))
        platSyncGeometry(*record);
    return wasVisible;
}

BOOL WINAPI DestroyWindow(HWND window)
{
    PlatApiCall call("DestroyWindow");
    PlatWindow *record = platFindWindow(window);
    if (record && !record->destroying && call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (record->destroying)
        return TRUE;
    record->destroying = true;
    Display *display = platX11Display();
    if (record->visible) {
        record->visible = false;
        XUnmapWindow(display, record->xid);
    }
    // Focus and activation leave quietly: the window is going away.
    if (s_win.active == window)
        s_win.active = nullptr;
    if (s_win.focus == window)
        s_win.focus = nullptr;
    platInputOnDestroy(window);
    platSend(window, WM_DESTROY, 0, 0);
    platSend(window, WM_NCDESTROY, 0, 0);
    if ((record = platFindWindow(window))) {
        platDCOnDestroy(*record);
        XDestroyWindow(display, record->xid);
        XFlush(display);
        s_win.windows.erase(record->xid);
    }
    platDropMessagesOf(window);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window)
{
    PlatApiEntry entry;
    if (!window)
        return FALSE;
    if (platFindWindow(window))
        return TRUE;
    Display *display = platX11Display();
    if (!display || reinterpret_cast<uintptr_t>(window) > 0xFFFFFFFFu)
        return FALSE;
    // Handles are X window ids, so any window on the display is a window.
    PlatX11ErrorTrap trap(display);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(display, platXidOf(window), &attributes);
    return ok && !trap.failed() ? TRUE : FALSE;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatApiEntry entry;
    switch (message) {
    case WM_NCCREATE:
    case WM_NCACTIVATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (BeginPaint(window, &paint))
            EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // The X server has painted the class background already.
        return 1;
    case WM_SETTEXT: {
        PlatWindow *record = platFindWindow(window);
        if (!record)
            return FALSE;
        const char *text = reinterpret_cast<const char *>(lParam);
        platStoreTitle(*record, platAnsiToUtf8(text ? text : ""));
        XFlush(platX11Display());
        return TRUE;
    }
    case WM_GETTEXTLENGTH: {
        PlatWindow *record = platFindWindow(window);
        return record ? static_cast<LRESULT>(record->title.size()) : 0;
    }
    case WM_GETTEXT: {
        PlatWindow *record = platFindWindow(window);
        char *buffer = reinterpret_cast<char *>(lParam);
        if (!record || !buffer || wParam == 0)
            return 0;
        size_t copied = std::min(record->title.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buffer, record->title.data(), copied);
        buffer[copied] = '\0';
        return static_cast<LRESULT>(copied);
    }
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window, through WM_CLOSE as the system menu would.
        if (wParam == VK_F4)
            platSend(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

namespace {

// Where the client area of any X window on the display is: its screen
// position and size. False for ids no X window can have (bits above 29) and
// for windows that are gone.
bool platScreenGeometry(HWND window, RECT &client)
{
    Display *display = platX11Display();
    uintptr_t id = reinterpret_cast<uintptr_t>(window);
    if (!display || id == 0 || (id & ~uintptr_t{0x1FFFFFFF}))
        return false;
    Window xid = static_cast<Window>(id), child = 0;
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    PlatX11ErrorTrap trap(display);
    Status ok = XGetWindowAttributes(display, xid, &attributes);
    Bool same = ok && XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x,
                                            &y, &child);
    if (trap.failed() || !ok || !same)
        return false;
    client = {x, y, x + attributes.width, y + attributes.height};
    return true;
}

// The frame around a window this process does not own. A window of the layer
// (it publishes its style) gets the frame the owning copy gives it: the
// style's, with the manager's extents as the sizable frame when announced.
// Any other window gets the manager's extents, or none without a manager.
PlatFrame platForeignFrame(Window xid)
{
    Display *display = platX11Display();
    PlatFrame extents{0, 0, 0, 0};
    bool framed = platFrameExtentsOf(display, xid, extents);
    long style = 0;
    if (!platReadCardinals(display, xid, platStyleAtom(display), &style, 1))
        return framed ? extents : PlatFrame{0, 0, 0, 0};
    PlatFrame sizable = framed && (style & WS_THICKFRAME) ? platSizableFromExtents(extents)
                                                          : kSimulatedSizable;
    return platFrameWith(static_cast<DWORD>(style), false, sizable);
}

} // namespace

BOOL WINAPI GetClientRect(HWND window, LPRECT rect)
{
    PlatApiCall call("GetClientRect");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    PlatWindow *record = platFindWindow(window);
    RECT screen{};
    if (!record && rect && platScreenGeometry(window, screen)) {
        // Another program's window (or another copy of the layer's).
        *rect = {0, 0, screen.right - screen.left, screen.bottom - screen.top};
        return TRUE;
    }
    if (!record || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    rect->left = rect->top = 0;
    rect->right = record->minimized ? 0 : record->clientWidth;
    rect->bottom = record->minimized ? 0 : record->clientHeight;
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect)
{
    PlatApiCall call("GetWindowRect");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    PlatWindow *record = platFindWindow(window);
    RECT screen{};
    if (!record && rect && platScreenGeometry(window, screen)) {
        // Another program's window (or another copy of the layer's).
        PlatFrame frame = platForeignFrame(platXidOf(window));
        *rect = {screen.left - frame.left, screen.top - frame.top, screen.right + frame.right,
                 screen.bottom + frame.bottom};
        return TRUE;
    }
    if (!record || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    PlatFrame frame = platFrameFor(record->style, false);
    rect->left = record->clientX - frame.left;
    rect->top = record->clientY - frame.top;
    rect->right = record->clientX + record->clientWidth + frame.right;
    rect->bottom = record->clientY + record->clientHeight + frame.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    PlatApiCall call("AdjustWindowRect");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE; // the rectangle stays as it was
    }
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PlatFrame frame = platFrameFor(style, menu != FALSE);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

int WINAPI GetSystemMetrics(int index)
{
    PlatApiCall call("GetSystemMetrics");
    if (call.fails())
        return 0; // Win32 gives no last error for it
    // The caption is counted with the border line below it, which the frame
    // shares: top of the frame = SM_CYFRAME + SM_CYCAPTION - SM_CYBORDER.
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return platScreenWidth();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
        return platScreenHeight();
    case SM_CXFRAME:
        return s_win.sizable.left;
    case SM_CYFRAME:
        return s_win.sizable.bottom;
    case SM_CYCAPTION:
        return s_win.sizable.top - s_win.sizable.bottom + kBorder;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kDialogFrame;
    case SM_CYMENU:
        return kMenuHeight;
    default:
        return 0;
    }
}

BOOL WINAPI InvalidateRect(HWND window, const RECT *rect, BOOL erase)
{
    PlatApiCall call("InvalidateRect");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // nothing added to the update region
    }
    if (!window) {
        // A null window invalidates every window of the program.
        platForEachWindow([&](PlatWindow &each) { platInvalidate(each, nullptr, erase != FALSE); });
        return TRUE;
    }
    PlatWindow *record = platFindWindow(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    platInvalidate(*record, rect, erase != FALSE);
    return TRUE;
}

HWND WINAPI GetFocus(void)
{
    return s_win.focus;
}

HWND WINAPI SetFocus(HWND window)
{
    PlatApiCall call("SetFocus");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr; // the focus stays where it is
    }
    HWND previous = s_win.focus;
    if (window && !platFindWindow(window)) {
        // Another copy of the layer in this process (a loaded library's) may
        // own it; the X server then tells that copy of its new focus.
        if (platFocusWindowOfProcess(window))
            return previous;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (window)
        platActivate(window, true);
    else if (previous)
        platDeactivate(previous);
    return previous;
}

BOOL WINAPI SetForegroundWindow(HWND window)
{
    PlatApiCall call("SetForegroundWindow");
    if (call.fails())
        return FALSE; // Win32 gives no last error for it; nothing moves
    if (platFindWindow(window)) {
        platActivate(window, true);
        return TRUE;
    }
    Display *display = platX11Display();
    if (!display || !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Another program's window: ask the window manager, as a pager does,
    // and move the X focus there ourselves where the window can take it.
    Window xid = platXidOf(window);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xid;
    request.xclient.message_type = platX11Atoms().netActiveWindow;
    request.xclient.format = 32;
    request.xclient.data.l[0] = 2; // from a pager: the user's own request
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XWindowAttributes attributes;
    PlatX11ErrorTrap trap(display);
    if (XGetWindowAttributes(display, xid, &attributes) && attributes.map_state == IsViewable) {
        XRaiseWindow(display, xid);
        XSetInputFocus(display, xid, RevertToParent, CurrentTime);
    }
    bool failed = trap.failed();
    // The program keeps no window of its own active any more.
    if (!failed && s_win.active)
        platDeactivate(s_win.active);
    return failed ? FALSE : TRUE;
}

HWND WINAPI GetForegroundWindow(void)
{
    PlatApiEntry entry;
    if (s_win.active)
        return s_win.active;
    Display *display = platX11Display();
    if (!display)
        return nullptr;
    if (platX11HasWindowManager()) {
        // The manager knows the active client window (the focus may sit on
        // its frame).
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        Window active = None;
        if (XGetWindowProperty(display, DefaultRootWindow(display),
                               platX11Atoms().netActiveWindow, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32 && count == 1)
            active = static_cast<Window>(reinterpret_cast<unsigned long *>(data)[0]);
        if (data)
            XFree(data);
        if (active != None)
            return platHandleOf(active);
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display))
        return nullptr;
    // The top-level window that holds the focus (a child may have it).
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(display, focus, &root, &parent, &children, &count)) {
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        focus = parent;
    }
    return platHandleOf(focus);
}

} // extern "C"
