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

// Which palette display is simulated (w32testSetPaletteDisplay), if any.
PurePaletteDisplay win32CurrentPaletteDisplay();

// True while a palette display is simulated: only it has a system palette.
bool win32IsPaletteDisplay();

// The display's system palette as it is now.
PureSystemPalette win32ReadSystemPalette();

// Changes the system palette as one step for the whole display; `change`
// returns false when it changed nothing, which leaves the record unwritten.
void win32ChangeSystemPalette(const std::function<bool(PureSystemPalette &)> &change);

// A tag for the system entries a new palette will hold, unique among the
// palettes of every program on the display: a display-wide serial number.
uint32_t win32NewOwnerTag();

// Pixel formats of the simulated palette display, described as such a display
// reports them (1-based index order); empty while the real display is in use.
// Each is rendered through the closest real GLX configuration.
std::vector<PIXELFORMATDESCRIPTOR> win32SimulatedPixelFormats();

#endif
