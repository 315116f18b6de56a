// The X11 driver's windows, as the Win32 tier calls them: top-level X
// windows named by their handles (a handle is the X window id), their
// properties, titles, geometry and frames, mapping, focus and stacking.
// Nothing here knows Win32's rules: outcomes come back as bool and UTF-8.
#ifndef PLAT_X11_WINDOW_H
#define PLAT_X11_WINDOW_H

#include "pure/frame.h"

#include <windows.h>

#include <string>

// ---- handles ----

// The X window a handle names as an integer, 0 for a value that no X
// window id can have (ids use 29 bits), so that garbage is never cut down
// to a real window. The one place where handles meet X ids.
unsigned long x11WindowOf(HWND window);

// The handle of an X window id.
HWND x11HandleOf(unsigned long xid);

// True when the display opens (the layer then has windows at all).
bool x11Available();

// True when a window exists on the display under this handle, whoever owns it.
bool x11Exists(HWND window);

// ---- our top-level windows ----

enum class X11Background { Unpainted, Black, White };

struct X11WindowSpec {
    int x = 0, y = 0;          // the X window's position: see `managed`
    int width = 1, height = 1; // the client area
    bool placed = false;       // the program chose the position
    bool managed = false;      // a window manager frames it: x, y is the frame's corner
    X11Background background = X11Background::Unpainted;
    std::string titleUtf8;
    std::string className;
    DWORD style = 0;      // published, so that other processes frame it alike
    HWND owner = nullptr; // transient for this window
};

// Creates a top-level window with its properties; null when X refuses.
HWND x11CreateWindow(const X11WindowSpec &spec);
void x11DestroyWindow(HWND window);

// Maps the window and waits (bounded) until it is viewable.
void x11MapWindow(HWND window);
void x11UnmapWindow(HWND window);

// Iconifies through the window manager, or unmaps without one (nobody
// would show an icon).
void x11IconifyWindow(HWND window);

// True when a report that `window` was mapped or unmapped, sent after
// request `serial`, predates our own last map, unmap or iconify of it,
// which has overtaken it (the event reader drops such reports).
bool x11MapReportIsStale(HWND window, unsigned long serial);

// Sets the title desktop tools and other processes read: WM_NAME (Latin-1,
// as X's STRING type is) and _NET_WM_NAME (UTF-8).
void x11SetTitle(HWND window, const std::string &utf8);

// Gives the X input focus to one of our windows, through the window
// manager's activation request when one runs.
void x11FocusWindow(HWND window);

// Grabs the pointer for `window` (moves and releases outside it still
// arrive), or lets it go.
void x11GrabPointer(HWND window);
void x11UngrabPointer();

// ---- any window on the display ----

// A window's title in UTF-8: _NET_WM_NAME when set, else WM_NAME. False
// when the window does not exist.
bool x11Title(HWND window, std::string &utf8);

// The screen rectangle of a window's client area (its X window); false
// when the window does not exist.
bool x11ClientRect(HWND window, RECT &screen);

// The frame a window manager announced around a window (_NET_FRAME_EXTENTS);
// false when it announced none or an empty one.
bool x11FrameExtents(HWND window, PureFrame &extents);

// The style a window of the layer published; false for other windows.
bool x11PublishedStyle(HWND window, DWORD &style);

// True when a window manager has put the window into a frame of its own.
bool x11Reparented(HWND window);

// Activates another program's window as a pager would: the window manager
// is asked, and the X focus moved there where the window can take it.
// False when the window is gone.
bool x11ActivateForeign(HWND window);

// Raises and focuses a window that belongs to this process but was made by
// another copy of the layer (a library's); false when it is no such window.
bool x11FocusWindowOfProcess(HWND window);

// The top-level window the window manager calls active, else the one
// holding the X focus; null when none.
HWND x11ActiveWindow();

// ---- the screen ----

// True when a window manager runs on the display (it announces itself through
// _NET_SUPPORTING_WM_CHECK); without one the layer simulates frames and
// minimising itself. Checked afresh on every call (cheap: one property read).
bool x11HasWindowManager();
void x11ScreenSize(int &width, int &height);

#endif
