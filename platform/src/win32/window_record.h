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
struct Win32Window {
    HWND handle = nullptr;
    std::string className;
    std::string title; // UTF-8, as the X server keeps it
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HBRUSH background = nullptr;
    int clientX = 0, clientY = 0; // screen position of the client area
    int clientWidth = 0, clientHeight = 0;
    bool visible = false;
    bool minimized = false;
    bool destroying = false;     // DestroyWindow under way: no second destruction
    bool sizeMovePending = true; // WM_SIZE and WM_MOVE wait for the first showing
    bool hasUpdate = false;      // the update region is not empty
    bool eraseUpdate = false;    // the invalidation asked for erasing
    RECT update{0, 0, 0, 0};     // bounding rectangle of the update region
    int pixelFormat = 0;         // 1-based, 0 until SetPixelFormat
    HDC dc = nullptr;            // the window's device context
};

// ---- windows (window.cpp) ----

// Our record of a window of this process, or null (foreign, stale, null).
Win32Window *win32FindWindow(HWND window);

// Calls every window of this process; the callback may not destroy windows.
void win32ForEachWindow(const std::function<void(Win32Window &)> &visit);

// Sends a message: calls the window procedure at once. 0 for a stale handle.
LRESULT win32Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- update region (dc.cpp) ----

// Adds `rect` (client coordinates; null: all of it) to the update region.
void win32Invalidate(Win32Window &window, const RECT *rect, bool erase);

// ---- frames (window_rect.cpp) ----

// The frame of a sizable captioned window of this process: our own numbers
// until a window manager announces its frame for one of our windows.
struct PureFrame;
const PureFrame &win32SizableFrame();

// Takes the frame that the window manager drew around `window` as the
// sizable frame of every window (metrics and rectangles then agree with the
// screen); only sizable windows tell.
void win32LearnFrame(Win32Window &window);

// ---- activation and focus (focus.cpp) ----

// Makes `window` the active and focused window of this process, sending
// WM_ACTIVATE and WM_KILLFOCUS/WM_SETFOCUS as Win32 does. `askX` also moves
// the X input focus (not when the X server reported the change itself).
void win32Activate(HWND window, bool askX);

// Takes activation and focus away from `window` (deactivation by the
// window manager or by another program taking the focus).
void win32Deactivate(HWND window);

// Activation leaves `window`, which is being hidden, minimised or destroyed,
// for the window of ours that was active most recently before it and can
// take it (shown, not minimised); without one `window` is only deactivated.
void win32ActivateNext(HWND window);

// Forgets `window` as the active and focused one without a message: it is
// being destroyed and has been deactivated already.
void win32FocusOnDestroy(HWND window);

// The window of this process that has the keyboard focus, or null.
HWND win32FocusWindow();

// ---- message queue (message.cpp) ----

// Queues a posted message for a window of this process (or the thread: null).
void win32PostLocal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues an input message (keys, buttons, moves): retrieved after posted ones.
void win32PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time);

// Drops every queued message of a window that is being destroyed.
void win32DropMessagesOf(HWND window);

// Reads and translates every X event that has arrived, without waiting.
void win32PumpEvents();

// Retrieval as PeekMessageA with PM_REMOVE, except that the quit request is
// never taken: modal loops leave it for the program's own loop.
bool win32PeekNoQuit(MSG *msg);

// Blocks until an X event or a posted message may be there (zero CPU).
void win32WaitForWork();

// Milliseconds on a monotonic clock, the time stamp of messages.
DWORD win32TickCount();

// ---- input (input.cpp) ----

// Called when a key message leaves the queue: updates GetKeyState's table.
void win32InputOnRetrieved(const MSG &msg);

// Releases the capture and forgets pending characters of a window going away.
void win32InputOnDestroy(HWND window);

// The pointer's last known screen position, the point of queued messages.
POINT win32InputLastCursor();

// ---- device contexts (dc.cpp, wgl.cpp) ----

// Creates the window's device context handle; released by win32DCOnDestroy.
HDC win32DCCreate(HWND window);
void win32DCOnDestroy(Win32Window &window);

// True when `dc` is a device context of this process: a window's or the
// screen's (its window, when it has one, is win32WindowFromDC's).
bool win32IsDC(HDC dc);

// Unbinds the thread's GL context when it draws into `window`, which is
// going away (wgl.cpp).
void win32WglOnDestroy(HWND window);

#endif
