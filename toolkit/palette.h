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

// ---- Palette management's own steps, visible for tests ----

// Ramps that spread a 1-, 2- and 3-bit colour component over 0..255.
extern const BYTE componentRamp1[2];
extern const BYTE componentRamp2[4];
extern const BYTE componentRamp3[8];

// Working tables of the static-colour mapping, rewritten by every mapping:
// the 20 static colours and the palette index each of them replaces.
extern PALETTEENTRY staticColors[20];
extern int staticSlots[20];

// Selects and realizes `palette` in `dc`, as foreground (background 0) or
// background; in system-palette mode it takes or gives back the static
// colours first. The realization's count, or -1 when nothing was selected.
int wtRealizePalette(HDC dc, HPALETTE palette, int background);

// Index of the device context's current pixel format with its descriptor;
// 0 (after a report) when either cannot be had.
int wtDescribeCurrentFormat(HDC dc, PIXELFORMATDESCRIPTOR *descriptor);

// Fills `count` entries realizing the format's colour layout; returns
// `entries` (null when it is null).
PALETTEENTRY *wtBuildEntries(const PIXELFORMATDESCRIPTOR *descriptor, PALETTEENTRY *entries, int count);

// The 8-bit value of one colour component of palette index `index`.
BYTE wtRampComponent(int index, int bits, int shift);

// Chooses, for each static colour, the entry of a 256-entry palette it
// replaces (filling `staticColors` and `staticSlots`); rewrites the flags.
void wtMapStaticColors(PALETTEENTRY *entries);

// Fills a 256-entry system palette with black once, so that the next
// realization maps every entry afresh; other counts do nothing.
void wtResetSystemPalette(HDC dc, int count);

// ---- Static-colour takeover ----

// Display elements 0..24, the value names of the user's colours under
// "Control Panel\Colors", and the colours the elements get at takeover.
extern const INT elementIndices[25];
extern const char *const elementNames[25];
extern const COLORREF takeoverColors[25];

// Takes the system palette's static colours: 1 when they are held
// afterwards, 0 when another program holds them (a retry is then queued).
int wtTakeStaticColors(HDC dc);

// Gives the static colours and the element colours back: 1 when they were
// held, 0 when there was nothing to give back.
int wtGiveBackStaticColors(HDC dc);

// Reads the user's element colours from the registry into `colors`; 1 when
// the key could be opened. Unreadable values leave their position alone.
int wtReadUserColors(COLORREF *colors, int count);

// Parses a user's colour, "red green blue": numbers keep their low 8 bits
// and missing ones count as 0.
COLORREF wtParseUserColor(const char *text);

// Queues one deferred-realization request (WM_USER) to the window unless
// one is queued already.
void wtDeferRealize(void);

#endif
