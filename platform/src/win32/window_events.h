// Showing, minimising and restoring our windows, and what the X server
// reports about them (window_events.cpp).
#ifndef PLAT_WIN32_WINDOW_EVENTS_H
#define PLAT_WIN32_WINDOW_EVENTS_H

#include "win32/window_record.h"

// ShowWindow's work for one of our windows, with its messages.
void win32Show(Win32Window &window, int command);

#endif
