// The pixel formats the display offers now (pixel_format.cpp).
#ifndef PLAT_WIN32_PIXEL_FORMAT_H
#define PLAT_WIN32_PIXEL_FORMAT_H

#include <windows.h>

#include <vector>

// A pixel format as the layer offers it: the descriptor that Win32 callers
// see and the driver's configuration that renders it (-1: none can).
struct Win32Format {
    PIXELFORMATDESCRIPTOR pfd;
    int config;
};

// The simulated palette display's formats, each rendered through the
// closest real configuration, or the real formats themselves; 1-based
// pixel format n is element n-1.
std::vector<Win32Format> win32Formats();

#endif
