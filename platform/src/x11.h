// Kept for the code that still includes the connection header by its old
// name (message boxes, test support); the connection lives in x11/display.h.
#ifndef PLAT_X11_H
#define PLAT_X11_H

#include "x11/display.h"

#endif
