// Modal loops (message boxes) see every X event before the layer's own
// reader; X types, so only for code that talks X itself.
#ifndef PLAT_X11_EVENT_FILTER_H
#define PLAT_X11_EVENT_FILTER_H

#include "x11/display.h"

#include <functional>

// Returning true takes the event. Filters nest: the innermost is asked first.
using X11EventFilter = std::function<bool(XEvent &)>;
void x11PushEventFilter(X11EventFilter filter);
void x11PopEventFilter();

#endif
