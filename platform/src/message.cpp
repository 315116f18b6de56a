// The message queue: posted and input messages, the quit request, WM_PAINT
// generated from update regions, the retrieval order of Win32, X events
// turned into messages, and posting across processes as X client messages.
#include "window_table.h"

#include "lifecycle.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct PlatQueueState {
    std::mutex lock;              // posting may come from other threads
    std::deque<MSG> posted;       // PostMessageA, WM_CHAR from TranslateMessage
    std::deque<MSG> input;        // keys, buttons, moves
    bool quit = false;            // PostQuitMessage was called
    int quitCode = 0;
    int wakeRead = -1, wakeWrite = -1; // wakes a blocked GetMessageA
    std::atomic<bool> waiting{false};
    std::vector<PlatEventFilter> filters;
    bool rootWatched = false;     // PropertyChangeMask selected on the root
};

PlatQueueState s_queue;

// Closes the wake pipe when the library carrying the layer is unloaded.
void platCloseWakePipe()
{
    for (int *fd : {&s_queue.wakeRead, &s_queue.wakeWrite}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// The pipe that lets a post from another thread end a blocked wait.
void platEnsureWakePipe()
{
    if (s_queue.wakeRead >= 0)
        return;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        s_queue.wakeRead = fds[0];
        s_queue.wakeWrite = fds[1];
        platAtUnload(platCloseWakePipe);
    }
}

// Ends a blocked GetMessageA wait (only needed while one is waiting).
void platWake()
{
    if (s_queue.waiting.load() && s_queue.wakeWrite >= 0) {
        char byte = 1;
        ssize_t written = write(s_queue.wakeWrite, &byte, 1);
        (void)written; // a full pipe wakes the waiter just as well
    }
}

// True when the message passes PeekMessage's window and range filters.
bool platMatches(const MSG &msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (window == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd)
            return false;
    } else if (window && msg.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// A queue entry with its time stamp and the pointer position.
MSG platMakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = time;
    msg.pt = platInputLastCursor();
    return msg;
}

// Takes the first matching message of `queue` (under the lock).
bool platTakeFrom(std::deque<MSG> &queue, MSG *out, HWND window, UINT filterMin, UINT filterMax,
                  bool remove)
{
    std::lock_guard<std::mutex> guard(s_queue.lock);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (platMatches(*it, window, filterMin, filterMax)) {
            *out = *it;
            if (remove)
                queue.erase(it);
            return true;
        }
    }
    return false;
}

// Lets the root window's property changes reach the layer (the display-wide
// palette state lives there), keeping whatever else this connection selected.
void platWatchRoot(Display *display)
{
    if (s_queue.rootWatched)
        return;
    s_queue.rootWatched = true;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes))
        XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask);
}

// A posted message from another process arrives as a client message.
void platOnClientMessage(const XClientMessageEvent &event)
{
    const PlatAtoms &atoms = platX11Atoms();
    if (event.message_type == atoms.postMessage && event.format == 32) {
        PlatWindow *record = platFindWindow(platHandleOf(event.window));
        if (!record)
            return;
        // 32 bits of each parameter travel; lParam is signed, wParam not.
        platPostLocal(platHandleOf(record->xid), static_cast<UINT>(event.data.l[0]),
                      static_cast<WPARAM>(static_cast<uint32_t>(event.data.l[1])),
                      static_cast<LPARAM>(static_cast<int32_t>(event.data.l[2])));
        return;
    }
    if (event.message_type == atoms.wmProtocols &&
        static_cast<Atom>(event.data.l[0]) == atoms.wmDeleteWindow) {
        // The window manager's close button: Win32 sends WM_CLOSE.
        if (PlatWindow *record = platFindWindow(platHandleOf(event.window)))
            platSend(platHandleOf(record->xid), WM_CLOSE, 0, 0);
    }
}

// Routes one X event to the modal filters, the palette hook, the windows
// and the input translation.
void platHandleEvent(XEvent &event)
{
    for (auto it = s_queue.filters.rbegin(); it != s_queue.filters.rend(); ++it)
        if ((*it)(event))
            return;
    Display *display = platX11Display();
    if (event.type == PropertyNotify && event.xproperty.window == DefaultRootWindow(display)) {
        platPaletteOnRootProperty(event.xproperty.atom);
        return;
    }
    if (event.type == ClientMessage) {
        platOnClientMessage(event.xclient);
        return;
    }
    PlatWindow *record = platFindByX(event.xany.window);
    if (!record)
        return;
    bool topLevel = event.xany.window == record->xid;
    switch (event.type) {
    case Expose:
        platWindowOnExpose(*record, event.xexpose);
        break;
    case ConfigureNotify:
        if (topLevel)
            platWindowOnConfigure(*record, event.xconfigure);
        break;
    case MapNotify:
    case UnmapNotify:
        if (topLevel)
            platWindowOnMapChange(*record, event.type == MapNotify);
        break;
    case FocusIn:
    case FocusOut:
        if (topLevel)
            platWindowOnFocus(*record, event.xfocus);
        break;
    case ReparentNotify:
        if (topLevel)
            platWindowOnReparent(*record, event.xreparent);
        break;
    case PropertyNotify:
        if (topLevel)
            platWindowOnProperty(*record, event.xproperty);
        break;
    default:
        platInputOnEvent(*record, event);
        break;
    }
}

// The first visible window (of the filter) whose update region is not empty.
PlatWindow *platFindPaint(HWND window)
{
    PlatWindow *found = nullptr;
    platForEachWindow([&](PlatWindow &each) {
        if (found || !each.hasUpdate || !each.visible || each.minimized || each.destroying)
            return;
        if (window && window != reinterpret_cast<HWND>(-1) && platHandleOf(each.xid) != window)
            return;
        if (window == reinterpret_cast<HWND>(-1))
            return;
        found = &each;
    });
    return found;
}

// One look at the queue in Win32's order: posted messages, input, the quit
// request (only once nothing posted is left), then WM_PAINT.
bool platRetrieve(MSG *msg, HWND window, UINT filterMin, UINT filterMax, UINT flags,
                  bool allowQuit)
{
    platPumpEvents();
    bool remove = (flags & PM_REMOVE) != 0;
    if (platTakeFrom(s_queue.posted, msg, window, filterMin, filterMax, remove))
        return true;
    if (platTakeFrom(s_queue.input, msg, window, filterMin, filterMax, remove)) {
        if (remove)
            platInputOnRetrieved(*msg);
        return true;
    }
    if (allowQuit && !window) {
        std::lock_guard<std::mutex> guard(s_queue.lock);
        if (s_queue.quit) {
            *msg = platMakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(s_queue.quitCode), 0,
                                   platTickCount());
            if (remove)
                s_queue.quit = false;
            return true;
        }
    }
    bool paintInRange = (filterMin == 0 && filterMax == 0) ||
                        (filterMin <= WM_PAINT && WM_PAINT <= filterMax);
    if (paintInRange) {
        if (PlatWindow *record = platFindPaint(window)) {
            // WM_PAINT stays until BeginPaint validates: removing it changes nothing.
            *msg = platMakeMessage(platHandleOf(record->xid), WM_PAINT, 0, 0, platTickCount());
            return true;
        }
    }
    return false;
}

} // namespace

DWORD platTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void platPostLocal(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> guard(s_queue.lock);
        s_queue.posted.push_back(platMakeMessage(window, message, wParam, lParam, platTickCount()));
    }
    platWake();
}

void platPostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time)
{
    std::lock_guard<std::mutex> guard(s_queue.lock);
    s_queue.input.push_back(platMakeMessage(window, message, wParam, lParam, time));
}

void platDropMessagesOf(HWND window)
{
    std::lock_guard<std::mutex> guard(s_queue.lock);
    for (auto *queue : {&s_queue.posted, &s_queue.input}) {
        for (auto it = queue->begin(); it != queue->end();)
            it = it->hwnd == window ? queue->erase(it) : it + 1;
    }
}

void platPumpEvents()
{
    Display *display = platX11Display();
    if (!display)
        return;
    platWatchRoot(display);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        platHandleEvent(event);
    }
}

void platPushEventFilter(PlatEventFilter filter)
{
    s_queue.filters.push_back(std::move(filter));
}

void platPopEventFilter()
{
    if (!s_queue.filters.empty())
        s_queue.filters.pop_back();
}

bool platPeekNoQuit(MSG *msg)
{
    return platRetrieve(msg, nullptr, 0, 0, PM_REMOVE, false);
}

void platWaitForWork()
{
    Display *display = platX11Display();
    platEnsureWakePipe();
    // Flushing may read events into Xlib's queue, where poll() would not see
    // them: flush and read whatever has arrived first, then block only when
    // nothing is queued.
    if (display && XEventsQueued(display, QueuedAfterFlush) > 0)
        return;
    pollfd fds[2];
    int count = 0;
    if (display)
        fds[count++] = {ConnectionNumber(display), POLLIN, 0};
    if (s_queue.wakeRead >= 0)
        fds[count++] = {s_queue.wakeRead, POLLIN, 0};
    if (count == 0)
        return;
    poll(fds, static_cast<nfds_t>(count), -1);
    char drain[64];
    while (s_queue.wakeRead >= 0 && read(s_queue.wakeRead, drain, sizeof drain) > 0) {
    }
}

extern "C" {

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    PlatApiEntry entry;
    if (!msg)
        return FALSE;
    return platRetrieve(msg, window, filterMin, filterMax, remove, true) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    PlatApiCall call("GetMessageA");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1; // nothing taken from the queue
    }
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (window && window != reinterpret_cast<HWND>(-1) && !platFindWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    platEnsureWakePipe();
    for (;;) {
        // Announce the wait before the last look, so a post in between wakes it.
        s_queue.waiting.store(true);
        if (platRetrieve(msg, window, filterMin, filterMax, PM_REMOVE, true)) {
            s_queue.waiting.store(false);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        platWaitForWork();
        s_queue.waiting.store(false);
    }
}

LRESULT WINAPI DispatchMessageA(const MSG *msg)
{
    PlatApiEntry entry;
    if (!msg || !msg->hwnd)
        return 0;
    return platSend(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatApiEntry entry;
    if (!platFindWindow(window)) {
        // Another process's window cannot be called synchronously from here.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return platSend(window, message, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatApiCall call("PostMessageA");
    if (call.fails()) {
        // As when the receiver's queue refuses the message: nothing is posted.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!window) {
        platPostLocal(nullptr, message, wParam, lParam);
        return TRUE;
    }
    if (window != HWND_BROADCAST && platFindWindow(window)) {
        platPostLocal(window, message, wParam, lParam);
        return TRUE;
    }
    Display *display = platX11Display();
    if (!display) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::set<Window> targets;
    if (window == HWND_BROADCAST) {
        // Every top-level window of the display: ours directly, the others'
        // through the X server (their own layer turns it into a post).
        platForEachWindow([&](PlatWindow &each) {
            platPostLocal(platHandleOf(each.xid), message, wParam, lParam);
        });
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            targets.insert(children, children + count);
            if (children)
                XFree(children);
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, root, platX11Atoms().netClientList, 0, 65536, False,
                               XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
            data && format == 32) {
            const long *ids = reinterpret_cast<const long *>(data);
            for (unsigned long i = 0; i < items; ++i)
                targets.insert(static_cast<Window>(ids[i]));
        }
        if (data)
            XFree(data);
        platForEachWindow([&](PlatWindow &each) { targets.erase(each.xid); });
    } else {
        if (!IsWindow(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        targets.insert(platXidOf(window));
    }
    for (Window target : targets) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = platX11Atoms().postMessage;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(message);
        event.xclient.data.l[1] = static_cast<long>(static_cast<uint32_t>(wParam));
        event.xclient.data.l[2] = static_cast<long>(static_cast<int32_t>(lParam));
        // No event mask: the event goes to the program that made the window.
        XSendEvent(display, target, False, NoEventMask, &event);
    }
    // As on Win32 the message is in the receiver's queue once the post
    // returns: wait until the server has delivered it (the poster may exit
    // at once, and a later post of ours must not overtake it).
    XSync(display, False);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode)
{
    {
        std::lock_guard<std::mutex> guard(s_queue.lock);
        s_queue.quit = true;
        s_queue.quitCode = exitCode;
    }
    platWake();
}

} // extern "C"
