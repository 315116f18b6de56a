// Colormaps of the layer's windows on an 8-bit PseudoColor screen: each
// top-level window that shows a palette gets a colormap of its own holding
// the system palette as its last realization left it, and the active
// window's colormap is the installed one. Colours are 0x00BBGGRR.
#ifndef PLAT_X11_COLORMAP_H
#define PLAT_X11_COLORMAP_H

#include <windows.h>

#include <cstdint>
#include <vector>

// True when the screen's default visual is 8-bit PseudoColor.
bool x11PaletteScreen();

// Writes all 256 cells of the window's own colormap (made on first use and
// set on the window and its GL child), and installs it when the window is
// active and no window manager does that; false when the screen has no
// writable colormaps or the window is gone.
bool x11StoreWindowColors(HWND window, const uint32_t *colors);

// Installs the window's colormap if it has one and no window manager runs
// (a manager installs the active window's colormap from its attribute).
void x11InstallWindowColors(HWND window);

// The colours of the installed colormap's cells, up to 256; empty on a
// screen without one.
std::vector<uint32_t> x11InstalledColors();

#endif
