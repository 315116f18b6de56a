// The X11 driver's OpenGL: the display's GLX framebuffer configurations,
// the child window that carries a configuration's visual over a window's
// client area (an X window's visual is fixed when it is made, while Win32
// sets a pixel format afterwards), GL contexts and buffer swaps.
#ifndef PLAT_X11_GLX_H
#define PLAT_X11_GLX_H

#include <windows.h>

#include <cstdint>
#include <vector>

// A window-capable configuration, in GLX's own terms.
struct X11GlConfig {
    bool doubleBuffer = false, stereo = false, rgba = false;
    int redBits = 0, redShift = 0, greenBits = 0, greenShift = 0, blueBits = 0, blueShift = 0;
    int alphaBits = 0, bufferBits = 0;
    int accumRed = 0, accumGreen = 0, accumBlue = 0, accumAlpha = 0;
    int depthBits = 0, stencilBits = 0, auxBuffers = 0;
};

// The display's configurations that can draw to a window (no multisampling,
// visuals of at most 24 bits), read once; empty without a display.
const std::vector<X11GlConfig> &x11GlxConfigs();

// Gives `window` a GL surface of configuration `config` (an index into
// x11GlxConfigs) sized to its client area; false when X refuses.
bool x11GlxCreateSurface(HWND window, size_t config, int width, int height);
void x11GlxDestroySurface(HWND window);
void x11GlxResizeSurface(HWND window, int width, int height);
bool x11GlxHasSurface(HWND window);
bool x11GlxSwapBuffers(HWND window);

// A GL context for the configuration of `window`'s surface; null when GLX
// refuses. Contexts left at unload are destroyed then.
void *x11GlxCreateContext(HWND window);
void x11GlxDestroyContext(void *context);

// Binds `context` to `window`'s surface on this thread; false when GLX
// refuses. Releasing unbinds whatever this thread has bound.
bool x11GlxMakeCurrent(HWND window, void *context);
void x11GlxReleaseCurrent();

// On an 8-bit PseudoColor screen: the pixel (colormap cell) each 3-3-2
// index of `window`'s frames is put as, 256 entries. Nothing elsewhere.
void x11GlxSetPixelMap(HWND window, const uint8_t *map);

#endif
