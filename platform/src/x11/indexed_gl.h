// GL on an 8-bit PseudoColor screen, where no GLX visual exists: a context
// renders off-screen in RGB through EGL (Mesa's software renderer into a
// framebuffer object), and each finished frame is turned into 3-3-2 palette
// indices and put on the window's GL child through the window's colormap.
// Only glx.cpp includes this; it dispatches here for such surfaces.
#ifndef PLAT_X11_INDEXED_GL_H
#define PLAT_X11_INDEXED_GL_H

#include "x11/glx.h"

#include <X11/Xlib.h>

#include <cstdint>

// True when the screen's default visual is PseudoColor of depth 8.
bool x11IndexedScreen(Display *display);

// The configurations offered there: 3-3-2 RGB, double and single
// buffered, each with a deep (24 + 8 stencil) and a shallow (16) depth buffer.
std::vector<X11GlConfig> x11IndexedConfigs();

// Gives `parent` a GL child of the default visual and an off-screen frame of
// configuration `config` (an index into x11IndexedConfigs); false when X refuses.
bool x11IndexedCreateSurface(Display *display, Window parent, size_t config, int width,
                             int height);
void x11IndexedDestroySurface(Display *display, Window parent);
void x11IndexedResizeSurface(Display *display, Window parent, int width, int height);
bool x11IndexedHasSurface(Window parent);
Window x11IndexedChild(Window parent);

// Puts the current frame of `parent`'s surface on its child window.
bool x11IndexedPresent(Display *display, Window parent);

// An EGL context for `parent`'s surface; null when EGL refuses.
void *x11IndexedCreateContext(Window parent);
bool x11IndexedOwnsContext(void *context);
void x11IndexedDestroyContext(void *context);
bool x11IndexedMakeCurrent(Window parent, void *context);
void x11IndexedReleaseCurrent();

// The pixel each 3-3-2 frame index is put as (256 entries).
void x11IndexedSetPixelMap(Window parent, const uint8_t *map);

// Shows the frame of a single-buffered surface bound on this thread: what
// the program's glFlush and glFinish end with (gl_flush.cpp).
void x11IndexedShowSingle();

// The window buffers a context bound to an 8-bit screen's frame names
// (GL_FRONT, GL_BACK...), all drawn in its one frame object: what the
// program asked for, and what GL is given instead.
enum class X11BufferUse { Draw, Read };
// True when an indexed context is bound on this thread; `forGl` is then the
// buffer to hand GL (the original when the request is invalid, so that GL
// raises the error a window's buffers would), and a valid request is kept.
bool x11IndexedChooseBuffer(X11BufferUse use, unsigned mode, unsigned &forGl);
// True when an indexed context is bound and `pname` asks after a window
// buffer setting it answers itself (GL_DRAW_BUFFER, GL_READ_BUFFER,
// GL_DOUBLEBUFFER); `value` is then the answer.
bool x11IndexedBufferSetting(unsigned pname, int &value);

// Does nothing; calling it links gl_flush.cpp's hooks into the program.
void x11GlFlushHooksLinked();

#endif
