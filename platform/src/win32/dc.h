// Device contexts as the rest of the Win32 tier sees them (dc.cpp).
#ifndef PLAT_WIN32_DC_H
#define PLAT_WIN32_DC_H

#include <windows.h>

// The window a device context draws into; null when unknown.
HWND win32WindowFromDC(HDC dc);

#endif
