// The two ways the X11 driver gives a window GL, behind x11/glx.h: direct
// GLX (glx.cpp), and on an 8-bit PseudoColor screen, where GLX offers no
// visual, frames rendered off-screen and put as palette indices
// (indexed_gl.cpp). glx.cpp chooses one when the display opens; each is a
// table of these functions over its own records. Driver files only.
#ifndef PLAT_X11_GL_BACKEND_H
#define PLAT_X11_GL_BACKEND_H

#include "x11/glx.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

// `display` is the layer's connection: configs, createSurface, resizeSurface
// and swapBuffers get it open; the others may get null (the connection is
// gone), and then forget their records or refuse.
struct X11GlBackend {
    // The configurations a window can draw with; read once per connection.
    std::vector<X11GlConfig> (*configs)(Display *display);
    // Gives top-level window `parent` a GL child of configuration `config`
    // (an index into configs), sized to its client area; false when X refuses.
    bool (*createSurface)(Display *display, Window parent, size_t config, int width, int height);
    void (*destroySurface)(Display *display, Window parent);
    void (*resizeSurface)(Display *display, Window parent, int width, int height);
    // The GL child over `parent`'s client area; None without a surface.
    Window (*child)(Window parent);
    bool (*swapBuffers)(Display *display, Window parent);
    // A context for `parent`'s surface; null when refused. destroyContext
    // ignores a context that is not the backend's own.
    void *(*createContext)(Display *display, Window parent);
    void (*destroyContext)(Display *display, void *context);
    bool (*makeCurrent)(Display *display, Window parent, void *context);
    void (*releaseCurrent)(Display *display);
    // The pixel each 3-3-2 index of `parent`'s frames is put as (256 entries).
    void (*setPixelMap)(Window parent, const uint8_t *map);
};

#endif
