// Palette management for displays whose pixel format needs a logical palette.
// No palette is built yet: every step keeps `wtState.palette` null, so the
// window procedure gives the palette messages their default answers.
#include "toolkit/palette.h"
#include "toolkit/toolkit.h"

HPALETTE wtCreatePalette(HDC)
{
    return wtState.palette;
}

void wtReleasePalette(void)
{
    if (wtState.palette)
        DeleteObject(wtState.palette);
}

BOOL wtPaletteOnActivate(HWND, WPARAM)
{
    return FALSE;
}

void wtPaletteOnSysColorChange(HWND)
{
}

void wtPaletteOnPaletteChanged(HWND, HWND)
{
}

void wtPaletteOnDeferredRealize(HWND)
{
}
