// The display elements' colours as the rest of the Win32 tier needs them.
#ifndef PLAT_WIN32_SYS_COLOR_H
#define PLAT_WIN32_SYS_COLOR_H

#include "x11/palette_display.h"

// The display elements' colours of a freshly installed desktop (the classic
// scheme), element i at position i: the record's items before anyone set one.
const X11RecordItems &win32DefaultElementColors();

#endif
