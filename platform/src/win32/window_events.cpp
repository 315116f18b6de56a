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
void platMoveClient(PlatWindow &window, int x, int y, int width, int height, bool announce)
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
            platInvalidate(window, nullptr, true);
    }
    if (resized || announce)
        platSend(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    if ((moved || announce) && platFindWindow(handle))
        platSend(handle, WM_MOVE, 0, MAKELPARAM(x, y));
}

// Reads where the client area actually is on the screen (a window manager
// may have placed or framed it) and sends WM_SIZE/WM_MOVE for changes. A
// window's first showing sends both whatever changed: Win32 holds them
// back from the creation of a hidden window until then.
void platSyncGeometry(PlatWindow &window)
{
    if (x11Reparented(window.handle) || x11HasWindowManager())
        platLearnFrame(window);
    RECT screen{window.clientX, window.clientY, window.clientX + window.clientWidth,
                window.clientY + window.clientHeight};
    x11ClientRect(window.handle, screen);
    bool announce = window.sizeMovePending;
    window.sizeMovePending = false;
    platMoveClient(window, screen.left, screen.top, screen.right - screen.left,
                   screen.bottom - screen.top, announce);
}

// Minimising: Win32 reports a size of 0 by 0 and hands activation on.
void platMinimize(PlatWindow &window)
{
    if (window.minimized)
        return;
    HWND handle = window.handle;
    window.minimized = true;
    window.sizeMovePending = false; // the minimised size is what it learns first
    if (!window.visible) {
        window.visible = true;
        platSend(handle, WM_SHOWWINDOW, TRUE, 0);
        if (!platFindWindow(handle))
            return; // destroyed by its window procedure
    }
    x11IconifyWindow(handle);
    platSend(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    if (platFindWindow(handle))
        platActivateNext(handle);
}

// Back from minimised: mapped again, its size reported, activated.
void platRestore(PlatWindow &window, bool activate)
{
    HWND handle = window.handle;
    window.minimized = false;
    x11MapWindow(handle);
    platSend(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window.clientWidth, window.clientHeight));
    if (activate)
        platActivate(handle, true);
}

} // namespace

void platShow(PlatWindow &window, int command)
{
    HWND handle = window.handle;
    switch (command) {
    case SW_HIDE:
        if (window.visible) {
            window.visible = false;
            window.style &= ~WS_VISIBLE;
            platSend(handle, WM_SHOWWINDOW, FALSE, 0);
            if (!platFindWindow(handle))
                return;
            x11UnmapWindow(handle);
            platActivateNext(handle);
        }
        return;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        platMinimize(window);
        return;
    default:
        break;
    }
    bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    if (window.minimized) {
        platRestore(window, activate);
        return;
    }
    if (!window.visible) {
        window.visible = true;
        window.style |= WS_VISIBLE;
        platSend(handle, WM_SHOWWINDOW, TRUE, 0);
        if (!platFindWindow(handle))
            return;
        x11MapWindow(handle);
    }
    if (activate)
        platActivate(handle, true);
    if (PlatWindow *record = platFindWindow(handle))
        platSyncGeometry(*record);
}

void platOnClientMoved(HWND handle, int x, int y, int width, int height)
{
    PlatWindow *window = platFindWindow(handle);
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
    platMoveClient(*window, x, y, width, height, false);
}

void platOnExposed(HWND handle, const RECT &rect)
{
    if (PlatWindow *window = platFindWindow(handle))
        platInvalidate(*window, &rect, true);
}

void platOnMapChanged(HWND handle, bool mapped)
{
    PlatWindow *window = platFindWindow(handle);
    if (!window)
        return;
    if (!mapped && window->visible && !window->minimized) {
        // Unmapped by someone else: a window manager iconified it.
        window->minimized = true;
        platSend(handle, WM_SIZE, SIZE_MINIMIZED, 0);
        platDeactivate(handle);
    } else if (mapped && window->visible && window->minimized) {
        // Mapped again by the window manager: restored.
        window->minimized = false;
        platSend(handle, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(window->clientWidth, window->clientHeight));
    }
}

void platOnFrameChanged(HWND handle)
{
    if (PlatWindow *window = platFindWindow(handle))
        platLearnFrame(*window);
}

void platOnCloseRequest(HWND handle)
{
    // The window manager's close button: Win32 sends WM_CLOSE.
    platSend(handle, WM_CLOSE, 0, 0);
}
