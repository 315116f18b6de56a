// The palette display as the Win32 tier sees it: which display is simulated
// and the system palette that every program on it shares, typed over the
// display's records (x11/palette_display.h) and read afresh on every call.
#ifndef PLAT_WIN32_PALETTE_DISPLAY_H
#define PLAT_WIN32_PALETTE_DISPLAY_H

#include "pure/palette.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <windows.h>

// The palette display in use: the simulated one (w32testSetPaletteDisplay)
// when a test chose one, else an 8-bit screen whose default visual is
// PseudoColor; none (0 colour bits) on a true-colour screen.
PurePaletteDisplay win32CurrentPaletteDisplay();

// True on a palette display, real or simulated: only it has a system palette.
bool win32IsPaletteDisplay();

// True when the screen itself is an 8-bit palette screen, whose colormaps
// show the system palette.
bool win32IsRealPaletteDisplay();

// The display's system palette as it is now.
PureSystemPalette win32ReadSystemPalette();

// Changes the system palette as one step for the whole display; `change`
// returns false when it changed nothing, which leaves the record unwritten.
void win32ChangeSystemPalette(const std::function<bool(PureSystemPalette &)> &change);

// A tag for the system entries a new palette will hold, unique among the
// palettes of every program on the display: a display-wide serial number.
uint32_t win32NewOwnerTag();

// Pixel formats of the palette display, described as such a display
// reports them (1-based index order); empty on a true-colour screen that
// simulates none. Each is rendered through the closest real configuration.
// A real 8-bit screen offers only the RGBA ones: GL renders in RGB there.
std::vector<PIXELFORMATDESCRIPTOR> win32PaletteDisplayPixelFormats();

// Shows the system palette on the window of `dc` (a real palette screen
// only): its colours in the window's colormap, and each 3-3-2 index of its
// GL frames put as the entry that `shownAt` names (the realized palette's
// entries; the nearest entry in use for indices beyond them).
// Without `shownAt` only the colours change.
void win32ShowSystemPalette(HDC dc, const PureSystemPalette &sys, const std::vector<uint8_t> *shownAt);

#endif
