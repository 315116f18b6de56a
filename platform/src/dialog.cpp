// MessageBoxA: a real modal X11 dialog with the caption as its title, the
// text in its lines and an OK button. Its modal loop keeps dispatching the
// thread's other messages, so the program's windows still paint. Without a
// display the box goes to standard error and is answered at once.
#include "window_table.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMinWidth = 220;

struct PlatBox {
    Window window = 0;
    XFontStruct *font = nullptr;
    GC gc = nullptr;
    std::vector<std::string> lines;
    int width = 0, height = 0;
    XRectangle button{};
    unsigned long face = 0, shadow = 0, light = 0, ink = 0;
    bool pressed = false; // the button is held down by the mouse
    bool done = false;
};

// The text's lines: Win32 breaks at "\n", and "\r\n" counts as one break.
std::vector<std::string> platSplitLines(const std::string &text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    // A text ending in a line feed has no empty last line to show.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

// A pixel of the default colormap for an RGB colour, `fallback` when none is free.
unsigned long platColor(Display *display, unsigned short r, unsigned short g, unsigned short b,
                        unsigned long fallback)
{
    XColor color{};
    color.red = static_cast<unsigned short>(r * 257);
    color.green = static_cast<unsigned short>(g * 257);
    color.blue = static_cast<unsigned short>(b * 257);
    color.flags = DoRed | DoGreen | DoBlue;
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    return XAllocColor(display, colormap, &color) ? color.pixel : fallback;
}

// Sets an 8-bit text property.
void platSetStringProperty(Display *display, Window window, Atom property, Atom type,
                           const std::string &value)
{
    XChangeProperty(display, window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(value.data()),
                    static_cast<int>(value.size()));
}

// Latin-1 to UTF-8, for the title that desktop tools show.
std::string platLatin1ToUtf8(const std::string &text)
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

// Paints the text lines and the OK button (raised, or sunk while pressed).
void platDrawBox(Display *display, PlatBox &box)
{
    XSetForeground(display, box.gc, box.ink);
    int lineHeight = box.font->ascent + box.font->descent;
    int y = kMargin + box.font->ascent;
    for (const std::string &line : box.lines) {
        XDrawString(display, box.window, box.gc, kMargin, y, line.data(),
                    static_cast<int>(line.size()));
        y += lineHeight;
    }
    const XRectangle &b = box.button;
    XSetForeground(display, box.gc, box.face);
    XFillRectangle(display, box.window, box.gc, b.x, b.y, b.width, b.height);
    // A raised button, sunken while pressed; the outer line marks the default.
    XSetForeground(display, box.gc, box.pressed ? box.shadow : box.light);
    XDrawLine(display, box.window, box.gc, b.x + 1, b.y + 1, b.x + b.width - 2, b.y + 1);
    XDrawLine(display, box.window, box.gc, b.x + 1, b.y + 1, b.x + 1, b.y + b.height - 2);
    XSetForeground(display, box.gc, box.pressed ? box.light : box.shadow);
    XDrawLine(display, box.window, box.gc, b.x + 1, b.y + b.height - 2, b.x + b.width - 2,
              b.y + b.height - 2);
    XDrawLine(display, box.window, box.gc, b.x + b.width - 2, b.y + 1, b.x + b.width - 2,
              b.y + b.height - 2);
    XSetForeground(display, box.gc, box.ink);
    XDrawRectangle(display, box.window, box.gc, b.x, b.y, b.width - 1, b.height - 1);
    const char *label = "OK";
    int labelWidth = XTextWidth(box.font, label, 2);
    XDrawString(display, box.window, box.gc, b.x + (b.width - labelWidth) / 2,
                b.y + (b.height + box.font->ascent - box.font->descent) / 2, label, 2);
}

// True when the point (box coordinates) lies on the OK button.
bool platInButton(const PlatBox &box, int x, int y)
{
    return x >= box.button.x && x < box.button.x + box.button.width && y >= box.button.y &&
           y < box.button.y + box.button.height;
}

// Handles one X event of the box; Enter, Escape, Space, a click on OK or
// the window manager's close end it.
void platBoxEvent(Display *display, PlatBox &box, XEvent &event)
{
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            platDrawBox(display, box);
        break;
    case KeyPress: {
        KeySym sym = XLookupKeysym(&event.xkey, 0);
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space)
            box.done = true;
        break;
    }
    case ButtonPress:
        if (event.xbutton.button == Button1 && platInButton(box, event.xbutton.x, event.xbutton.y)) {
            box.pressed = true;
            platDrawBox(display, box);
        }
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1 && box.pressed) {
            box.pressed = false;
            platDrawBox(display, box);
            if (platInButton(box, event.xbutton.x, event.xbutton.y))
                box.done = true;
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type == x11Atoms().wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == x11Atoms().wmDeleteWindow)
            box.done = true;
        break;
    default:
        break;
    }
}

// Lays the box out around its text and creates its window, centred over the
// owner when it is ours, else on the screen.
void platCreateBox(Display *display, PlatBox &box, HWND owner, const std::string &caption,
                   const std::string &text)
{
    int screen = DefaultScreen(display);
    box.font = XLoadQueryFont(display, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
    if (!box.font)
        box.font = XLoadQueryFont(display, "fixed");
    box.lines = platSplitLines(text);
    int textWidth = 0;
    for (const std::string &line : box.lines)
        textWidth = std::max(textWidth, XTextWidth(box.font, line.data(), static_cast<int>(line.size())));
    int lineHeight = box.font->ascent + box.font->descent;
    box.width = std::max(kMinWidth, textWidth + 2 * kMargin);
    box.height = kMargin + static_cast<int>(box.lines.size()) * lineHeight + kMargin +
                 kButtonHeight + kMargin;
    box.button = XRectangle{static_cast<short>((box.width - kButtonWidth) / 2),
                            static_cast<short>(box.height - kMargin - kButtonHeight),
                            kButtonWidth, kButtonHeight};

    int centreX = DisplayWidth(display, screen) / 2, centreY = DisplayHeight(display, screen) / 2;
    if (PlatWindow *ownerRecord = platFindWindow(owner)) {
        centreX = ownerRecord->clientX + ownerRecord->clientWidth / 2;
        centreY = ownerRecord->clientY + ownerRecord->clientHeight / 2;
    }
    box.face = platColor(display, 212, 208, 200, WhitePixel(display, screen));
    box.light = WhitePixel(display, screen);
    box.shadow = platColor(display, 128, 128, 128, BlackPixel(display, screen));
    box.ink = BlackPixel(display, screen);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = box.face;
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask;
    box.window = XCreateWindow(display, DefaultRootWindow(display), centreX - box.width / 2,
                               centreY - box.height / 2, static_cast<unsigned>(box.width),
                               static_cast<unsigned>(box.height), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    box.gc = XCreateGC(display, box.window, 0, nullptr);
    XSetFont(display, box.gc, box.font->fid);

    const X11Atoms &atoms = x11Atoms();
    platSetStringProperty(display, box.window, XA_WM_NAME, XA_STRING, caption);
    platSetStringProperty(display, box.window, atoms.netWmName, atoms.utf8String,
                          platLatin1ToUtf8(caption));
    // What the box shows, readable from outside (tests, accessibility tools).
    platSetStringProperty(display, box.window, atoms.boxCaption, XA_STRING, caption);
    platSetStringProperty(display, box.window, atoms.boxText, XA_STRING, text);
    long ownerId = static_cast<long>(platXidOf(owner));
    XChangeProperty(display, box.window, atoms.boxOwner, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&ownerId), 1);
    if (owner)
        XSetTransientForHint(display, box.window, platXidOf(owner));
    Atom dialogType = atoms.netWmWindowTypeDialog;
    XChangeProperty(display, box.window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&dialogType), 1);
    Atom protocols[] = {atoms.wmDeleteWindow};
    XSetWMProtocols(display, box.window, protocols, 1);
    XClassHint classHint{const_cast<char *>("messagebox"), const_cast<char *>("#32770")};
    XSetClassHint(display, box.window, &classHint);
    XSizeHints *hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->min_width = hints->max_width = box.width;
    hints->min_height = hints->max_height = box.height;
    XSetWMNormalHints(display, box.window, hints);
    XFree(hints);
}

// Maps the box and gives it the keyboard focus once the server shows it.
void platShowBox(Display *display, PlatBox &box)
{
    XMapRaised(display, box.window);
    // Viewable at once without a window manager; once framed with one.
    for (int turn = 0; turn < 200; ++turn) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, box.window, &attributes) ||
            attributes.map_state == IsViewable)
            break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 10);
    }
    if (x11HasWindowManager()) {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = box.window;
        request.xclient.message_type = x11Atoms().netActiveWindow;
        request.xclient.format = 32;
        request.xclient.data.l[0] = 1; // from an application
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
    }
    XSetInputFocus(display, box.window, RevertToParent, CurrentTime);
    XFlush(display);
}

// True for keyboard and mouse messages: the owner is disabled while the
// box is open, as on Win32, so its input is dropped.
bool platIsInput(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) ||
           (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK);
}

} // namespace

extern "C" int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    PlatApiCall call("MessageBoxA");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0; // no box is shown
    }
    (void)type; // one OK button whatever the type asks for
    std::string captionText = caption ? caption : "Error";
    std::string bodyText = text ? text : "";
    Display *display = x11Display();
    if (!display) {
        std::fprintf(stderr, "%s: %s\n", captionText.c_str(), bodyText.c_str());
        return IDOK;
    }
    // Win32 shows no box for an owner that is not a window (a stale or
    // garbage handle): it fails at once.
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The window with the focus gets it back when the box goes, as on Win32.
    HWND restore = owner ? owner : platFocusWindow();
    PlatBox box;
    platCreateBox(display, box, owner, captionText, bodyText);
    platPushEventFilter([display, &box](XEvent &event) {
        if (event.xany.window != box.window)
            return false;
        platBoxEvent(display, box, event);
        return true;
    });
    platShowBox(display, box);

    // The modal loop: the thread's other messages go on being dispatched,
    // except input to the disabled owner; the quit request stays queued for
    // the program's own loop.
    while (!box.done) {
        MSG msg;
        while (!box.done && platPeekNoQuit(&msg)) {
            if (owner && msg.hwnd == owner && platIsInput(msg.message))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!box.done)
            platWaitForWork();
    }

    platPopEventFilter();
    XFreeGC(display, box.gc);
    XFreeFont(display, box.font);
    XDestroyWindow(display, box.window);
    XFlush(display);
    if (PlatWindow *restoreRecord = platFindWindow(restore))
        if (restoreRecord->visible && !restoreRecord->minimized)
            SetFocus(restore);
    return IDOK;
}
