// The X11 driver's events and messages between processes, as the Win32
// tier calls them: reading what has arrived (each event reaches the Win32
// tier through win32/upcalls.h) and posting to other processes' windows.
#ifndef PLAT_X11_EVENT_H
#define PLAT_X11_EVENT_H

#include <windows.h>

#include <vector>

// Reads and hands on every X event that has arrived, without waiting.
void x11PumpEvents();

// Sends a posted message to a window of another process: its own copy of
// the layer turns it into a post. 32 bits of each parameter travel.
void x11PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Every top-level window of the display that a broadcast reaches: the
// root's children and the window manager's clients.
std::vector<HWND> x11BroadcastTargets();

// Waits until the server has handled every request sent so far (posted
// messages are then in their receivers' queues).
void x11Sync();

#endif
