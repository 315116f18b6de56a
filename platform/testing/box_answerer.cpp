// The message-box answerer: a thread with a display connection of its own
// that acts as the user in front of every message box a test makes, and
// keeps what each box showed.
#include <w32testsupport.h>

#include "pure/text.h"
#include "x11/display.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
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

// A text the box publishes (UTF-8, see x11/message_box.h) as the ANSI bytes
// the program passed; empty when missing.
std::string readText(Display *display, Window window, Atom property)
{
    X11Property value;
    if (!x11ReadProperty(display, window, property, AnyPropertyType, value) || value.format != 8)
        return {};
    return pureUtf8ToAnsi(std::string(value.data.begin(), value.data.end()));
}

// A 32-bit CARDINAL property; 0 when missing.
unsigned long readCardinal(Display *display, Window window, Atom property)
{
    long value = 0;
    return x11ReadCardinals(display, window, property, &value, 1) ? static_cast<unsigned long>(value) : 0;
}

// The message box at or below `window` (a window manager may frame it).
Window findBox(Display *display, Window window, Atom textAtom, int depth)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool isBox = XGetWindowProperty(display, window, textAtom, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                    &after, &data) == Success &&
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

// Keeps what a box shows: caption, text, owner, style.
void recordBox(Display *display, Window box)
{
    W32TestBox seen{};
    std::string caption = readText(display, box, XInternAtom(display, "W32_MESSAGEBOX_CAPTION", False));
    std::string text = readText(display, box, XInternAtom(display, "W32_MESSAGEBOX_TEXT", False));
    std::strncpy(seen.caption, caption.c_str(), sizeof seen.caption - 1);
    std::strncpy(seen.text, text.c_str(), sizeof seen.text - 1);
    seen.owner = reinterpret_cast<HWND>(
        static_cast<uintptr_t>(readCardinal(display, box, XInternAtom(display, "W32_MESSAGEBOX_OWNER", False))));
    seen.style = static_cast<UINT>(readCardinal(display, box, XInternAtom(display, "W32_MESSAGEBOX_STYLE", False)));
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

} // namespace

extern "C" {

void w32testBoxAnswererStart(void)
{
    if (s_answerer.running)
        return;
    x11Display(); // installs the layer's tolerant error handler first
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

} // extern "C"
