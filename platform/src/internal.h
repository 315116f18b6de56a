// Internal interface shared by the source files of our Win32 layer.
// Nothing here is visible to the core; every name begins with `plat`.
#ifndef PLAT_INTERNAL_H
#define PLAT_INTERNAL_H

#include <windows.h>

#include "api_guard.h"

#include <string>
#include <vector>

// The layer's root folder: the registry store and the drive folders live
// here. From W32_ROOT, else $XDG_DATA_HOME/w32layer, else
// ~/.local/share/w32layer; created on first use.
const std::string &platRootPath();

// Changes whenever a test points the layer at another root, so that state
// cached per root (open store, drive folders) can be dropped.
unsigned platRootGeneration();

// Pixel formats of the simulated palette display, described as such a display
// reports them (1-based index order); empty while the real display is in use.
// Each is rendered through the closest real GLX configuration.
std::vector<PIXELFORMATDESCRIPTOR> platSimulatedPixelFormats();

// ---- Palettes (palette.cpp), for the stock objects and DeleteObject ----

// The stock DEFAULT_PALETTE: the 20 standard static colours.
HGDIOBJ platStockPalette();

// True when `object` is a palette handle of this process (the stock one too).
bool platIsPalette(HGDIOBJ object);

// Deletes a logical palette; true when `object` was a palette (deleting the
// stock palette succeeds and changes nothing), false when it is none.
bool platDeletePalette(HGDIOBJ object);

// Forgets the palette selected into a device context; ReleaseDC calls it so
// that a later context with the same handle starts with the default palette.
void platPaletteForgetDC(HDC dc);

// Called by the message pump for every property change on the root window
// (where display-wide palette state lives), with the property's atom.
void platPaletteOnRootProperty(unsigned long atom);

// The window a device context draws into (null when unknown), from gdi.cpp:
// palette.cpp names it in the announcement of a palette change.
HWND platWindowFromDC(HDC dc);

#endif
