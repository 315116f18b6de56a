// Where palette management plugs into the window, the teardown and the window
// procedure. Until a palette exists each of these leaves everything as it is,
// and the window procedure answers the palette messages with its defaults.
#ifndef WT_PALETTE_H
#define WT_PALETTE_H

#include <windows.h>

// Builds the window's logical palette when the current pixel format needs
// one; returns `wtState.palette` (null when no palette is needed).
HPALETTE wtCreatePalette(HDC dc);

// The palette's part of the teardown, run while `wtState.palette` is set:
// gives the display back its default palette (and the static colours), then
// deletes the palette.
void wtReleasePalette(void);

// WM_ACTIVATE: true when the message is fully handled (the window procedure
// then answers 1 without default handling).
BOOL wtPaletteOnActivate(HWND window, WPARAM wParam);

// WM_SYSCOLORCHANGE: rebuild the palette; default handling follows.
void wtPaletteOnSysColorChange(HWND window);

// WM_PALETTECHANGED: `changer` is the window whose realization changed the
// system palette.
void wtPaletteOnPaletteChanged(HWND window, HWND changer);

// WM_USER: the deferred foreground realization.
void wtPaletteOnDeferredRealize(HWND window);

#endif
