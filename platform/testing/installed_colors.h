// Reading a palette screen from outside: the colours its cells show now.
#ifndef W32_TESTING_INSTALLED_COLORS_H
#define W32_TESTING_INSTALLED_COLORS_H

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

// The colours of the first `cells` cells of the colormap the screen shows:
// the installed one (a palette screen has one at a time), else the default
// one; as RGB triples.
std::vector<uint8_t> w32testInstalledColors(Display *display, int cells);

#endif
