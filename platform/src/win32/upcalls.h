// What the drivers tell the Win32 tier: plain functions, no X types. The
// X11 event reader calls these for the events of our windows; the Win32
// tier turns them into messages in Win32's order.
#ifndef PLAT_WIN32_UPCALLS_H
#define PLAT_WIN32_UPCALLS_H

#include <windows.h>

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

// The window gained or lost the keyboard focus by someone else's doing.
void win32OnFocusChanged(HWND window, bool gained);

// The window manager announced a new frame around the window.
void win32OnFrameChanged(HWND window);

// The window manager's close button.
void win32OnCloseRequest(HWND window);

// Another process posted a message to the window.
void win32OnPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A key went down or up in the window.
struct Win32KeyEvent {
    UINT vk = 0;              // virtual-key code
    unsigned scanCode = 0;    // the hardware key code
    bool press = false;
    bool alt = false;         // Alt held
    bool extended = false;    // a key Win32 marks as extended
    DWORD time = 0;
    std::string chars;        // UTF-8 characters the press produced
};
void win32OnKey(HWND window, const Win32KeyEvent &key);

// The pointer buttons and modifier keys held, as reported with an event.
struct Win32PointerState {
    bool left = false, middle = false, right = false;
    bool shift = false, control = false;
};

// A press or release of pointer button 1 (left), 2 (middle) or 3 (right);
// `held` is the state before the event. x, y are client coordinates.
void win32OnButton(HWND window, int button, bool press, const Win32PointerState &held, int x, int y,
                  POINT screen, DWORD time);

// The pointer moved over the window.
void win32OnMotion(HWND window, const Win32PointerState &held, int x, int y, POINT screen,
                  DWORD time);

// A property of the root window changed (where display-wide palette state
// lives), with the property's atom.
void win32PaletteOnRootProperty(unsigned long atom);

#endif
