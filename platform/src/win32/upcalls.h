// What the drivers tell the Win32 tier: plain functions taking HWNDs, no X
// types. The X11 event reader calls these for the events of our windows
// with what X reported (keysyms, focus modes and details, button numbers);
// the Win32 tier decides what that means for Win32 and turns it into
// messages in Win32's order.
#ifndef PLAT_WIN32_UPCALLS_H
#define PLAT_WIN32_UPCALLS_H

#include <windows.h>

#include <cstdint>
#include <string>

// True when `window` is one of this process's windows (of this copy of the
// layer): only their events are read.
bool win32OwnsWindow(HWND window);

// The client area is now at this screen position and of this size.
void win32OnClientMoved(HWND window, int x, int y, int width, int height);

// Part of the client area must be painted again.
void win32OnExposed(HWND window, const RECT &rect);

// Someone else (a window manager) mapped or unmapped the window.
void win32OnMapChanged(HWND window, bool mapped);

// How the display says the focus moved: the mode and detail of an X focus
// event, by the X protocol's names.
enum class Win32FocusMode { Normal, Grab, Ungrab, WhileGrabbed };
enum class Win32FocusDetail {
    Ancestor,
    Virtual,
    Inferior,
    Nonlinear,
    NonlinearVirtual,
    Pointer,
    PointerRootDetail,
    DetailNone
};

// The window gained or lost the keyboard focus by someone else's doing.
void win32OnFocusChanged(HWND window, bool gained, Win32FocusMode mode, Win32FocusDetail detail);

// The window manager announced a new frame around the window.
void win32OnFrameChanged(HWND window);

// The window manager's close button.
void win32OnCloseRequest(HWND window);

// The connection of a program that held the static colours ended: it may
// have died without giving them back.
void win32OnStaticHolderGone();

// Another process posted a message to the window.
void win32OnPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A key went down or up in the window, as the display reports it. A held
// key comes as presses alone, one per repeat of the keyboard.
struct Win32KeyEvent {
    uint32_t keysym = 0;        // the key's unshifted symbol (an X keysym)
    uint32_t numLockKeysym = 0; // its symbol with Num Lock (keypad digits)
    bool numLock = false;       // Num Lock on
    unsigned scanCode = 0;      // the hardware key code
    bool press = false;
    bool alt = false; // Alt held
    DWORD time = 0;
    std::string chars; // UTF-8 characters the press produced
};
void win32OnKey(HWND window, const Win32KeyEvent &key);

// The pointer buttons and modifier keys held, as reported with an event.
struct Win32PointerState {
    bool left = false, middle = false, right = false;
    bool shift = false, control = false;
};

// A press or release of pointer button `button` as the display numbers them
// (1 left, 2 middle, 3 right, 4 and up the wheel and others); `held` is the
// state before the event. x, y are client coordinates.
void win32OnButton(HWND window, int button, bool press, const Win32PointerState &held, int x, int y, POINT screen,
                   DWORD time);

// The pointer moved over the window.
void win32OnMotion(HWND window, const Win32PointerState &held, int x, int y, POINT screen, DWORD time);

#endif
