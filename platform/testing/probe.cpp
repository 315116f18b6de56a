// X11 helpers for tests: what a test needs to see or do on the display from
// outside the layer.
#include <w32test.h>
