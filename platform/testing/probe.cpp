// X11 helpers for tests: what a test needs to see or do on the display from
// outside the layer: a message-box answerer that acts as the user, and
// synthetic keyboard and mouse input through the X test extension.
#include <w32test.h>

#include "x11.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct AnswererState {
    std::thread thread;
    int stopPipe[2] = {-1, -1};
    std::mutex lock;
    std::vector<W32TestBox> boxes;
    bool running = false;
};

AnswererState s_answerer;

// The connection of the input helpers, separate from the layer's, as the
// user's devices are.
Display *inputDisplay()
{
    static Display *display = [] {
        platX11Display(); // installs the layer's tolerant error handler first
        return XOpenDisplay(nullptr);
    }();
    return display;
}

// A whole 8-bit property as text; empty when missing.
std::string readText(Display *display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<char *>(data), count);
    if (data)
        XFree(data);
    return text;
}

// A 32-bit CARDINAL property; 0 when missing.
unsigned long readCardinal(Display *display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        value = static_cast<unsigned long>(reinterpret_cast<long *>(data)[0]);
    if (data)
        XFree(data);
    return value;
}

// The message box at or below `window` (a window manager may frame it).
Window findBox(Display *display, Window window, Atom textAtom, int depth)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool isBox = XGetWindowProperty(display, window, textAtom, 0, 0, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data) == Success &&
                 type != None;
    if (data)
        XFree(data);
    if (isBox)
        return window;
    if (depth == 0)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = findBox(display, children[i], textAtom, depth - 1);
        if (children)
            XFree(children);
    }
    return found;
}

// Closes a box as its user would: Return once the box has the keyboard
// focus (the box takes it as soon as it is shown).
void answerBox(Display *display, Window box)
{
    for (int turn = 0; turn < 400; ++turn) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == box)
            break;
        usleep(5000);
    }
    KeyCode key = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XSync(display, False);
}

// Keeps what a box shows: caption, text, owner.
void recordBox(Display *display, Window box)
{
    W32TestBox seen{};
    std::string caption = readText(display, box, XInternAtom(display, "W32_MESSAGEBOX_CAPTION", False));
    std::string text = readText(display, box, XInternAtom(display, "W32_MESSAGEBOX_TEXT", False));
    std::strncpy(seen.caption, caption.c_str(), sizeof seen.caption - 1);
    std::strncpy(seen.text, text.c_str(), sizeof seen.text - 1);
    seen.owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(
        readCardinal(display, box, XInternAtom(display, "W32_MESSAGEBOX_OWNER", False))));
    std::lock_guard<std::mutex> guard(s_answerer.lock);
    s_answerer.boxes.push_back(seen);
}

// The answerer thread: watches the root for new windows until told to stop.
void answererMain(Display *display, int stopFd)
{
    Window root = DefaultRootWindow(display);
    Atom textAtom = XInternAtom(display, "W32_MESSAGEBOX_TEXT", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::vector<Window> answered;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify) {
                // The server hands a destroyed window's id out again, to a
                // later box of another connection.
                Window gone = event.xdestroywindow.window;
                answered.erase(std::remove(answered.begin(), answered.end(), gone), answered.end());
                continue;
            }
            if (event.type != MapNotify)
                continue;
            Window box = findBox(display, event.xmap.window, textAtom, 3);
            if (!box || std::find(answered.begin(), answered.end(), box) != answered.end())
                continue;
            answered.push_back(box);
            // Its end is reported wherever a window manager has put it.
            XSelectInput(display, box, StructureNotifyMask);
            recordBox(display, box);
            answerBox(display, box);
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents)
            break;
    }
    XCloseDisplay(display);
}

// The keysym a test means by a Win32 virtual-key code.
KeySym keysymOf(UINT vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12)
        return XK_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_RETURN: return XK_Return;
    case VK_ESCAPE: return XK_Escape;
    case VK_SPACE: return XK_space;
    case VK_TAB: return XK_Tab;
    case VK_BACK: return XK_BackSpace;
    case VK_DELETE: return XK_Delete;
    case VK_LEFT: return XK_Left;
    case VK_UP: return XK_Up;
    case VK_RIGHT: return XK_Right;
    case VK_DOWN: return XK_Down;
    case VK_SHIFT: return XK_Shift_L;
    case VK_CONTROL: return XK_Control_L;
    case VK_MENU: return XK_Alt_L;
    case VK_CAPITAL: return XK_Caps_Lock;
    case VK_HOME: return XK_Home;
    case VK_END: return XK_End;
    case VK_INSERT: return XK_Insert;
    default: return NoSymbol;
    }
}

} // namespace

extern "C" {

void w32testBoxAnswererStart(void)
{
    if (s_answerer.running)
        return;
    platX11Display(); // installs the layer's tolerant error handler first
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    if (pipe(s_answerer.stopPipe) != 0) {
        XCloseDisplay(display);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(s_answerer.lock);
        s_answerer.boxes.clear();
    }
    // Select the root's events before returning, so no box shown after
    // Start can be missed.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    s_answerer.running = true;
    s_answerer.thread = std::thread(answererMain, display, s_answerer.stopPipe[0]);
}

int w32testBoxAnswererStop(W32TestBox *boxes, int max)
{
    if (s_answerer.running) {
        char byte = 1;
        ssize_t written = write(s_answerer.stopPipe[1], &byte, 1);
        (void)written;
        s_answerer.thread.join();
        close(s_answerer.stopPipe[0]);
        close(s_answerer.stopPipe[1]);
        s_answerer.running = false;
    }
    std::lock_guard<std::mutex> guard(s_answerer.lock);
    int total = static_cast<int>(s_answerer.boxes.size());
    for (int i = 0; boxes && i < total && i < max; ++i)
        boxes[i] = s_answerer.boxes[static_cast<size_t>(i)];
    return total;
}

void w32testKey(UINT virtualKey, BOOL down)
{
    Display *display = inputDisplay();
    KeySym sym = keysymOf(virtualKey);
    if (!display || sym == NoSymbol)
        return;
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
    XSync(display, False);
}

void w32testTapKey(UINT virtualKey)
{
    w32testKey(virtualKey, TRUE);
    w32testKey(virtualKey, FALSE);
}

void w32testMoveMouse(int x, int y)
{
    Display *display = inputDisplay();
    if (!display)
        return;
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void w32testButton(int button, BOOL down)
{
    Display *display = inputDisplay();
    if (!display)
        return;
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(display, False);
}

} // extern "C"

extern "C" BOOL w32testWaitForDisplay(DWORD milliseconds)
{
    Display *display = platX11Display();
    if (!display)
        return FALSE;
    if (XEventsQueued(display, QueuedAfterFlush) > 0)
        return TRUE;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(milliseconds)) > 0 ? TRUE : FALSE;
}
