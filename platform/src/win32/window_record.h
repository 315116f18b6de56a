// The Win32 tier's record of each window of this process, and what the
// window rules share between their files (window.cpp, focus.cpp, dc.cpp,
// message.cpp, input.cpp). No X11 here: the X window behind a handle is the
// driver's business (x11/window.h).
#ifndef PLAT_WIN32_WINDOW_RECORD_H
#define PLAT_WIN32_WINDOW_RECORD_H

#include <windows.h>

#include "api_guard.h"

#include <functional>
#include <string>

// One window of this process. Its HWND is the X11 id of its top-level
// window, so that handles mean the same in every process on the display.
struct PlatWindow {
    HWND handle = nullptr;
    std::string className;
    std::string title;                  // UTF-8, as the X server keeps it
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HBRUSH background = nullptr;
    int clientX = 0, clientY = 0;       // screen position of the client area
    int clientWidth = 0, clientHeight = 0;
    bool visible = false;
    bool minimized = false;
    bool destroying = false;            // DestroyWindow under way: no second destruction
    bool sizeMovePending = true;        // WM_SIZE and WM_MOVE wait for the first showing
    bool hasUpdate = false;             // the update region is not empty
    bool eraseUpdate = false;           // the invalidation asked for erasing
    RECT update{0, 0, 0, 0};            // bounding rectangle of the update region
    int pixelFormat = 0;                // 1-based, 0 until SetPixelFormat
    HDC dc = nullptr;                   // the window's device context
};

// ---- windows (window.cpp) ----

// Our record of a window of this process, or null (foreign, stale, null).
PlatWindow *platFindWindow(HWND window);

// Calls every window of this process; the callback may not destroy windows.
void platForEachWindow(const std::function<void(PlatWindow &)> &visit);

// Sends a message: calls the window procedure at once. 0 for a stale handle.
LRESULT platSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- update region (dc.cpp) ----

// Adds `rect` (client coordinates; null: all of it) to the update region.
void platInvalidate(PlatWindow &window, const RECT *rect, bool erase);

// ---- frames (window_rect.cpp) ----

// The frame of a sizable captioned window of this process: our own numbers
// until a window manager announces its frame for one of our windows.
struct PlatFrame;
const PlatFrame &platSizableFrame();

// Takes the frame that the window manager drew around `window` as the
// sizable frame of every window (metrics and rectangles then agree with the
// screen); only sizable windows tell.
void platLearnFrame(PlatWindow &window);

// ---- activation and focus (focus.cpp) ----

// Makes `window` the active and focused window of this process, sending
// WM_ACTIVATE and WM_KILLFOCUS/WM_SETFOCUS as Win32 does. `askX` also moves
// the X input focus (not when the X server reported the change itself).
void platActivate(HWND window, bool askX);

// Takes activation and focus away from `window` (deactivation by the
// window manager or by another program taking the focus).
void platDeactivate(HWND window);

// Activation leaves `window`, which is being hidden, minimised or destroyed,
// for the window of ours that was active most recently before it and can
// take it (shown, not minimised); without one `window` is only deactivated.
void platActivateNext(HWND window);

// Forgets `window` as the active and focused one without a message: it is
// being destroyed and has been deactivated already.
void platFocusOnDestroy(HWND window);

// The window of this process that has the keyboard focus, or null.
HWND platFocusWindow();

// ---- message queue (message.cpp) ----

// Queues a posted message for a window of this process (or the thread: null).
void platPostLocal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues an input message (keys, buttons, moves): retrieved after posted ones.
void platPostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time);

// Drops every queued message of a window that is being destroyed.
void platDropMessagesOf(HWND window);

// Reads and translates every X event that has arrived, without waiting.
void platPumpEvents();

// Retrieval as PeekMessageA with PM_REMOVE, except that the quit request is
// never taken: modal loops leave it for the program's own loop.
bool platPeekNoQuit(MSG *msg);

// Blocks until an X event or a posted message may be there (zero CPU).
void platWaitForWork();

// Milliseconds on a monotonic clock, the time stamp of messages.
DWORD platTickCount();

// ---- input (input.cpp) ----

// Called when a key message leaves the queue: updates GetKeyState's table.
void platInputOnRetrieved(const MSG &msg);

// Releases the capture and forgets pending characters of a window going away.
void platInputOnDestroy(HWND window);

// The pointer's last known screen position, the point of queued messages.
POINT platInputLastCursor();

// ---- device contexts (dc.cpp, wgl.cpp) ----

// Creates the window's device context handle; released by platDCOnDestroy.
HDC platDCCreate(HWND window);
void platDCOnDestroy(PlatWindow &window);

// The window of a device context of this process (null: the screen's, or
// no device context at all: see platIsDC).
bool platIsDC(HDC dc);

// Unbinds the thread's GL context when it draws into `window`, which is
// going away (wgl.cpp).
void platWglOnDestroy(HWND window);

#endif
