/*
 * A window with a GL context made straight on Xlib and GLX, as a plain X11
 * program would make it: the reference that benchmarks measure our layer
 * against. Benchmarks only; no X11 type crosses this header.
 */
#ifndef GLXREF_H
#define GLXREF_H

/* Opens a mapped, double-buffered RGBA window with a depth buffer of at least
 * `depthBits` at (x, y) and makes its context current; false on failure. */
bool glxRefOpen(int x, int y, int width, int height, int depthBits);

/* Makes the reference context current again (after another one was). */
bool glxRefMakeCurrent(void);

/* Takes every pending X event of the reference window, as an event loop does. */
void glxRefPump(void);

/* Shows the back buffer. */
void glxRefSwap(void);

/* Releases the context, the window and the connection. */
void glxRefClose(void);

#endif
