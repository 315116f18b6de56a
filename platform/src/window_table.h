// Kept for the code that still mixes the tiers (message boxes): the Win32
// tier's window records and queue entry points, the modal event filters,
// and the X window of a handle. New code includes win32/window_record.h
// (Win32 tier) or x11/... (drivers) instead.
#ifndef PLAT_WINDOW_TABLE_H
#define PLAT_WINDOW_TABLE_H

#include "win32/window_record.h"
#include "x11/event_filter.h"
#include "x11/window.h"

// The X window a handle names (None for a value no X id can have).
inline Window platXidOf(HWND window)
{
    return static_cast<Window>(x11WindowOf(window));
}

#endif
