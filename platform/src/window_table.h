// Internal interface of the windowing half of the layer: the per-window
// records, the message queue's entry points and the device contexts. Shared
// by window.cpp, message.cpp, input.cpp, gdi.cpp and dialog.cpp only.
#ifndef PLAT_WINDOW_TABLE_H
#define PLAT_WINDOW_TABLE_H

#include "internal.h"
#include "x11.h"

#include <functional>
#include <string>

// One window of this process. HWND is the X11 id of the top-level window, so
// that handles mean the same in every process on the display.
struct PlatWindow {
    Window xid = 0;       // the top-level X window: its size is the client area
    Window glChild = 0;   // child with the pixel format's visual, 0 until one is set
    std::string className;
    std::string title;
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HBRUSH background = nullptr;
    int clientX = 0, clientY = 0;       // screen position of the client area
    int clientWidth = 0, clientHeight = 0;
    bool visible = false;
    bool minimized = false;
    bool destroying = false;            // WM_DESTROY sent: no second destruction
    bool hasUpdate = false;             // the update region is not empty
    bool eraseUpdate = false;           // the invalidation asked for erasing
    RECT update{0, 0, 0, 0};            // bounding rectangle of the update region
    bool reparented = false;            // a window manager framed it
    int pixelFormat = 0;                // 1-based, 0 until SetPixelFormat
    HDC dc = nullptr;                   // the window's device context
};

inline HWND platHandleOf(Window xid)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(xid));
}

inline Window platXidOf(HWND window)
{
    return static_cast<Window>(reinterpret_cast<uintptr_t>(window));
}

// ---- windows (window.cpp) ----

// Our record of a window of this process, or null (foreign, stale, null).
PlatWindow *platFindWindow(HWND window);

// Our record for an X window that is one of ours or the GL child of one.
PlatWindow *platFindByX(Window xid);

// Records that the GL child `child` belongs to `topLevel` (0: forget it).
void platRegisterGLChild(Window child, Window topLevel);

// Calls every window of this process; the callback may not destroy windows.
void platForEachWindow(const std::function<void(PlatWindow &)> &visit);

// Sends a message: calls the window procedure at once. 0 for a stale handle.
LRESULT platSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Adds `rect` (client coordinates; null: all of it) to the update region.
void platInvalidate(PlatWindow &window, const RECT *rect, bool erase);

// X events that change windows, called by the message pump.
void platWindowOnConfigure(PlatWindow &window, const XConfigureEvent &event);
void platWindowOnExpose(PlatWindow &window, const XExposeEvent &event);
void platWindowOnMapChange(PlatWindow &window, bool mapped);
void platWindowOnFocus(PlatWindow &window, const XFocusChangeEvent &event);
void platWindowOnReparent(PlatWindow &window, const XReparentEvent &event);
void platWindowOnProperty(PlatWindow &window, const XPropertyEvent &event);

// The window of this process that has the keyboard focus, or null.
HWND platFocusWindow();

// ---- foreground (foreground.cpp) ----

// Focuses a window of this process that another copy of the layer made;
// false when `window` is no such window.
bool platFocusWindowOfProcess(HWND window);

// ---- message queue (message.cpp) ----

// Queues a posted message for a window of this process (or the thread: null).
void platPostLocal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues an input message (keys, buttons, moves): retrieved after posted ones.
void platPostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time);

// Drops every queued message of a window that is being destroyed.
void platDropMessagesOf(HWND window);

// Reads and translates every X event that has arrived, without waiting.
void platPumpEvents();

// A modal loop (message box) sees every X event first; returning true takes
// the event. Filters nest: the innermost one is asked first.
using PlatEventFilter = std::function<bool(XEvent &)>;
void platPushEventFilter(PlatEventFilter filter);
void platPopEventFilter();

// Retrieval as PeekMessageA with PM_REMOVE, except that the quit request is
// never taken: modal loops leave it for the program's own loop.
bool platPeekNoQuit(MSG *msg);

// Blocks until an X event or a posted message may be there (zero CPU).
void platWaitForWork();

// Milliseconds on a monotonic clock, the time stamp of messages.
DWORD platTickCount();

// ---- input (input.cpp) ----

// Translates a key, button or motion event of one of our windows into input
// messages. Returns true when the event was one of those kinds.
bool platInputOnEvent(PlatWindow &window, XEvent &event);

// Called when a key message leaves the queue: updates GetKeyState's table.
void platInputOnRetrieved(const MSG &msg);

// Releases the capture when its window goes away.
void platInputOnDestroy(HWND window);

// The pointer's last known screen position, the point of queued messages.
POINT platInputLastCursor();

// Prepares keyboard handling for a connection (detectable auto-repeat).
void platInputInit(Display *display);

// ---- device contexts (gdi.cpp) ----

// Creates the window's device context handle; released by platDCOnDestroy.
HDC platDCCreate(HWND window);
void platDCOnDestroy(PlatWindow &window);

// Keeps the GL child the size of the client area.
void platGLOnResize(PlatWindow &window);

#endif
