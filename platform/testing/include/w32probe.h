/*
 * Looking at a program's window from outside, as a user or a desktop tool
 * does: its pixels on the screen, its class as the window manager sees it,
 * and the window manager's close. Tests only; built into the tests that use
 * it. No X11 type crosses this header.
 */
#ifndef W32PROBE_H
#define W32PROBE_H

#include <windows.h>

W32_BEGIN_DECLS

/* Reads width x height pixels of the window's client area, starting at (x, y)
 * from its top-left corner, as they are on the screen now: RGB, 3 bytes each,
 * rows from the top. FALSE when the window or the display cannot be read. */
BOOL w32probeReadClient(HWND window, int x, int y, int width, int height, unsigned char *rgb);

/* On an 8-bit palette screen, the colours of the 256 cells of the installed
 * colormap (the default one while none is): RGB, 3 bytes each. FALSE on any
 * other screen. */
BOOL w32probeInstalledColors(unsigned char *rgb);

/* TRUE when the display's screen is an 8-bit palette screen: its default
 * visual is PseudoColor, so every colour shows through a colormap. */
BOOL w32probePaletteScreen(void);

/* The size of the window's client area as the X server has it. */
BOOL w32probeClientSize(HWND window, int *width, int *height);

/* The window's class as desktop tools see it (the class part of WM_CLASS). */
BOOL w32probeWindowClass(HWND window, char *name, int size);

/* Asks the window to close as the window manager's close button does
 * (a WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol). */
BOOL w32probeCloseWindow(HWND window);

W32_END_DECLS

#endif
