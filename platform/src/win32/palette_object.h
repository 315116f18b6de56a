// What the rest of the Win32 tier asks of palettes (palette.cpp): the stock
// palette, and palettes as GDI objects of device contexts.
#ifndef PLAT_WIN32_PALETTE_OBJECT_H
#define PLAT_WIN32_PALETTE_OBJECT_H

#include <windows.h>

// The stock DEFAULT_PALETTE: the 20 standard static colours.
HGDIOBJ win32StockPalette();

// True when `object` is a palette handle of this process (the stock one too).
bool win32IsPalette(HGDIOBJ object);

// Deletes a logical palette; true when `object` was a palette (deleting the
// stock palette succeeds and changes nothing), false when it is none.
bool win32DeletePalette(HGDIOBJ object);

// Forgets the palette selected into a device context; ReleaseDC calls it so
// that a later context with the same handle starts with the default palette.
void win32PaletteForgetDC(HDC dc);

#endif
