// GL on an 8-bit PseudoColor screen, where no GLX visual exists: a context
// renders off-screen in RGB through EGL (Mesa's software renderer into a
// framebuffer object), and each finished frame is turned into 3-3-2 palette
// indices and put on the window's GL child through the window's colormap.
// Only glx.cpp, which chooses this backend for such a screen, and
// gl_flush.cpp, whose GL calls act on its frames, include this.
#ifndef PLAT_X11_INDEXED_GL_H
#define PLAT_X11_INDEXED_GL_H

#include "x11/gl_backend.h"

// The backend: 3-3-2 RGB configurations, double and single buffered, each
// with a deep (24 + 8 stencil) and a shallow (16) depth buffer.
const X11GlBackend &x11IndexedBackend();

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
