// Our windows' state changes with the messages Win32 sends for them:
// showing, hiding, minimising and restoring (ShowWindow's work), and the
// changes the X server reports (moves and resizes by a window manager or
// another program, iconifying, closing).
#include "win32/window_events.h"

#include "win32/upcalls.h"
#include "x11/glx.h"
#include "x11/window.h"

namespace {

// Takes the client area's new place and size, telling the window procedure
// what changed (everything when `announce`: its first showing).
void win32MoveClient(Win32Window &window, int x, int y, int width, int height, bool announce)
{
    HWND handle = window.handle;
    bool resized = width != window.clientWidth || height != window.clientHeight;
    bool moved = x != window.clientX || y != window.clientY;
    window.clientWidth = width;
    window.clientHeight = height;
    window.clientX = x;
    window.clientY = y;
    if (resized) {
        x11GlxResizeSurface(handle, width, height);
        if (window.classStyle & (CS_HREDRAW | CS_VREDRAW))
            win32Invalidate(window, nullptr, true);
    }
    if (resized || announce)
        win32Send(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    if ((moved || announce) && win32FindWindow(handle))
        win32Send(handle, WM_MOVE, 0, MAKELPARAM(x, y));
}

// Reads where the client area actually is on the screen (a window manager
// may have placed or framed it) and sends WM_SIZE/WM_MOVE for changes. A
// window's first showing sends both whatever changed: Win32 holds them
// back from the creation of a hidden window until then.
void win32SyncGeometry(Win32Window &window)
{
    if (x11Reparented(window.handle) || x11HasWindowManager())
        win32LearnFrame(window);
    RECT screen{window.clientX, window.clientY, window.clientX + window.clientWidth,
                window.clientY + window.clientHeight};
    x11ClientRect(window.handle, screen);
    bool announce = window.sizeMovePending;
    window.sizeMovePending = false;
    win32MoveClient(window, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top, announce);
}

// Minimising: Win32 reports a size of 0 by 0 and hands activation on.
void win32Minimize(Win32Window &window)
{
    if (window.minimized)
        return;
    HWND handle = window.handle;
    window.minimized = true;
    window.sizeMovePending = false; // the minimised size is what it learns first
    if (!window.visible) {
        window.visible = true;
        win32Send(handle, WM_SHOWWINDOW, TRUE, 0);
        if (!win32FindWindow(handle))
            return; // destroyed by its window procedure
    }
    x11IconifyWindow(handle);
    win32Send(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    if (win32FindWindow(handle))
        win32ActivateNext(handle);
}

// Back from minimised: mapped again, its size reported, activated.
void win32Restore(Win32Window &window, bool activate)
{
    HWND handle = window.handle;
    window.minimized = false;
    x11MapWindow(handle);
    win32Send(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window.clientWidth, window.clientHeight));
    if (activate)
        win32Activate(handle, true);
}

} // namespace

void win32Show(Win32Window &window, int command)
{
    HWND handle = window.handle;
    switch (command) {
    case SW_HIDE:
        if (window.visible) {
            window.visible = false;
            window.style &= ~WS_VISIBLE;
            win32Send(handle, WM_SHOWWINDOW, FALSE, 0);
            if (!win32FindWindow(handle))
                return;
            x11UnmapWindow(handle);
            win32ActivateNext(handle);
        }
        return;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        win32Minimize(window);
        return;
    default:
        break;
    }
    bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    if (window.minimized) {
        win32Restore(window, activate);
        return;
    }
    if (!window.visible) {
        window.visible = true;
        window.style |= WS_VISIBLE;
        win32Send(handle, WM_SHOWWINDOW, TRUE, 0);
        if (!win32FindWindow(handle))
            return;
        x11MapWindow(handle);
    }
    if (activate)
        win32Activate(handle, true);
    if (Win32Window *record = win32FindWindow(handle))
        win32SyncGeometry(*record);
}

void win32OnClientMoved(HWND handle, int x, int y, int width, int height)
{
    Win32Window *window = win32FindWindow(handle);
    if (!window || window->minimized)
        return;
    if (window->sizeMovePending) {
        // Not shown yet: its first showing tells the procedure.
        window->clientX = x;
        window->clientY = y;
        window->clientWidth = width;
        window->clientHeight = height;
        return;
    }
    win32MoveClient(*window, x, y, width, height, false);
}

void win32OnExposed(HWND handle, const RECT &rect)
{
    if (Win32Window *window = win32FindWindow(handle))
        win32Invalidate(*window, &rect, true);
}

void win32OnMapChanged(HWND handle, bool mapped)
{
    Win32Window *window = win32FindWindow(handle);
    if (!window)
        return;
    if (!mapped && window->visible && !window->minimized) {
        // Unmapped by someone else: a window manager iconified it.
        window->minimized = true;
        win32Send(handle, WM_SIZE, SIZE_MINIMIZED, 0);
        win32Deactivate(handle);
    } else if (mapped && window->visible && window->minimized) {
        // Mapped again by the window manager: restored.
        window->minimized = false;
        win32Send(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window->clientWidth, window->clientHeight));
    }
}

void win32OnFrameChanged(HWND handle)
{
    if (Win32Window *window = win32FindWindow(handle))
        win32LearnFrame(*window);
}

void win32OnCloseRequest(HWND handle)
{
    // The window manager's close button: Win32 sends WM_CLOSE.
    win32Send(handle, WM_CLOSE, 0, 0);
}
