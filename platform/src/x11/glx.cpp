// The X11 driver's OpenGL: framebuffer configurations, the GL child window
// over a client area, contexts and swaps. The backend is chosen when the
// display opens: direct GLX here, or on an 8-bit PseudoColor screen the
// off-screen frames of indexed_gl.cpp (gl_backend.h). The child selects only
// exposures, so keys and pointer events propagate to the top-level window.
#include "x11/glx.h"

#include "lifecycle.h"
#include "x11/colormap.h"
#include "x11/driver.h"
#include "x11/gl_backend.h"
#include "x11/indexed_gl.h"
#include "x11/window.h"

#include <GL/glx.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// ---- Direct GLX ----

// What a window's GL surface is made of.
struct X11Surface {
    GLXFBConfig config = nullptr;
    Window child = 0;
};

struct X11DirectState {
    std::vector<GLXFBConfig> fbConfigs;     // parallel to the configurations offered
    std::map<Window, X11Surface> surfaces;  // keyed by the top-level window
    std::map<VisualID, Colormap> colormaps; // one per visual, kept for the process
    std::set<GLXContext> contexts;
    bool releaseAtUnload = false;
};

X11DirectState s_direct;

// One attribute of a GLX configuration.
int x11ConfigAttribute(Display *display, GLXFBConfig config, int attribute)
{
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

// Number of set bits and position of the lowest: a visual's channel mask.
void x11MaskBits(unsigned long mask, int &bits, int &shift)
{
    bits = 0;
    shift = 0;
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

// A configuration in the driver's terms.
X11GlConfig x11Describe(Display *display, GLXFBConfig config, const XVisualInfo &visual)
{
    X11GlConfig c;
    c.doubleBuffer = x11ConfigAttribute(display, config, GLX_DOUBLEBUFFER);
    c.stereo = x11ConfigAttribute(display, config, GLX_STEREO);
    c.rgba = x11ConfigAttribute(display, config, GLX_RENDER_TYPE) & GLX_RGBA_BIT;
    if (c.rgba) {
        x11MaskBits(visual.red_mask, c.redBits, c.redShift);
        x11MaskBits(visual.green_mask, c.greenBits, c.greenShift);
        x11MaskBits(visual.blue_mask, c.blueBits, c.blueShift);
        c.alphaBits = x11ConfigAttribute(display, config, GLX_ALPHA_SIZE);
    }
    c.bufferBits = x11ConfigAttribute(display, config, GLX_BUFFER_SIZE);
    c.accumRed = x11ConfigAttribute(display, config, GLX_ACCUM_RED_SIZE);
    c.accumGreen = x11ConfigAttribute(display, config, GLX_ACCUM_GREEN_SIZE);
    c.accumBlue = x11ConfigAttribute(display, config, GLX_ACCUM_BLUE_SIZE);
    c.accumAlpha = x11ConfigAttribute(display, config, GLX_ACCUM_ALPHA_SIZE);
    c.depthBits = x11ConfigAttribute(display, config, GLX_DEPTH_SIZE);
    c.stencilBits = x11ConfigAttribute(display, config, GLX_STENCIL_SIZE);
    c.auxBuffers = x11ConfigAttribute(display, config, GLX_AUX_BUFFERS);
    return c;
}

// The colormap for a visual, made once per visual (X needs one per visual).
Colormap x11ColormapFor(Display *display, const XVisualInfo &visual)
{
    auto it = s_direct.colormaps.find(visual.visualid);
    if (it != s_direct.colormaps.end())
        return it->second;
    Colormap colormap = XCreateColormap(display, DefaultRootWindow(display), visual.visual, AllocNone);
    s_direct.colormaps[visual.visualid] = colormap;
    return colormap;
}

// The surface of a top-level window, or null.
X11Surface *x11SurfaceOf(Window parent)
{
    auto it = s_direct.surfaces.find(parent);
    return it == s_direct.surfaces.end() ? nullptr : &it->second;
}

// The window-capable configurations without multisampling, of visuals of
// at most 24 bits (deeper ones are alpha-blended windows).
std::vector<X11GlConfig> x11DirectConfigs(Display *display)
{
    std::vector<X11GlConfig> described;
    int count = 0;
    GLXFBConfig *configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    for (int i = 0; i < count; ++i) {
        GLXFBConfig config = configs[i];
        if (!(x11ConfigAttribute(display, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) ||
            !x11ConfigAttribute(display, config, GLX_X_RENDERABLE) ||
            x11ConfigAttribute(display, config, GLX_SAMPLES) > 0)
            continue;
        XVisualInfo *visual = glXGetVisualFromFBConfig(display, config);
        if (!visual)
            continue;
        if (visual->depth <= 24) {
            described.push_back(x11Describe(display, config, *visual));
            s_direct.fbConfigs.push_back(config);
        }
        XFree(visual);
    }
    if (configs)
        XFree(configs);
    return described;
}

bool x11DirectCreateSurface(Display *display, Window parent, size_t config, int width, int height)
{
    if (config >= s_direct.fbConfigs.size())
        return false;
    GLXFBConfig fbConfig = s_direct.fbConfigs[config];
    XVisualInfo *visual = glXGetVisualFromFBConfig(display, fbConfig);
    if (!visual)
        return false;
    XSetWindowAttributes attributes{};
    attributes.colormap = x11ColormapFor(display, *visual);
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    Window child = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(std::max(1, width)),
                                 static_cast<unsigned>(std::max(1, height)), 0, visual->depth, InputOutput,
                                 visual->visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    XFree(visual);
    if (!child)
        return false;
    XMapWindow(display, child);
    XFlush(display);
    s_direct.surfaces[parent] = X11Surface{fbConfig, child};
    return true;
}

void x11DirectDestroySurface(Display *display, Window parent)
{
    auto surface = s_direct.surfaces.find(parent);
    if (surface == s_direct.surfaces.end())
        return;
    if (display)
        XDestroyWindow(display, surface->second.child);
    s_direct.surfaces.erase(surface);
}

void x11DirectResizeSurface(Display *display, Window parent, int width, int height)
{
    if (X11Surface *surface = x11SurfaceOf(parent))
        XResizeWindow(display, surface->child, static_cast<unsigned>(std::max(1, width)),
                      static_cast<unsigned>(std::max(1, height)));
}

Window x11DirectChild(Window parent)
{
    X11Surface *surface = x11SurfaceOf(parent);
    return surface ? surface->child : None;
}

bool x11DirectSwapBuffers(Display *display, Window parent)
{
    X11Surface *surface = x11SurfaceOf(parent);
    if (!surface)
        return false;
    glXSwapBuffers(display, surface->child);
    return true;
}

void x11DirectReleaseCurrent(Display *display)
{
    if (display)
        glXMakeContextCurrent(display, None, None, nullptr);
}

// Destroys every context when the library carrying the layer is unloaded,
// while their connection is still open: closing it frees only the context
// current on the closing thread.
void x11DirectReleaseAll()
{
    if (Display *display = x11Display()) {
        x11DirectReleaseCurrent(display);
        for (GLXContext context : s_direct.contexts)
            glXDestroyContext(display, context);
    }
    s_direct.contexts.clear();
}

void *x11DirectCreateContext(Display *display, Window parent)
{
    X11Surface *surface = x11SurfaceOf(parent);
    if (!surface || !display)
        return nullptr;
    GLXContext context = glXCreateNewContext(display, surface->config, GLX_RGBA_TYPE, nullptr, True);
    if (!context)
        return nullptr;
    s_direct.contexts.insert(context);
    if (!s_direct.releaseAtUnload) {
        s_direct.releaseAtUnload = true;
        platAtUnload(x11DirectReleaseAll);
    }
    return context;
}

void x11DirectDestroyContext(Display *display, void *context)
{
    auto it = s_direct.contexts.find(static_cast<GLXContext>(context));
    if (it == s_direct.contexts.end())
        return;
    if (display)
        glXDestroyContext(display, *it);
    s_direct.contexts.erase(it);
}

bool x11DirectMakeCurrent(Display *display, Window parent, void *context)
{
    X11Surface *surface = x11SurfaceOf(parent);
    if (!surface || !display)
        return false;
    X11ErrorTrap trap(display);
    Bool bound = glXMakeContextCurrent(display, surface->child, surface->child, static_cast<GLXContext>(context));
    return bound && !trap.failed();
}

// A true-colour window's frames need no pixel map.
void x11DirectSetPixelMap(Window, const uint8_t *)
{
}

const X11GlBackend &x11DirectBackend()
{
    static const X11GlBackend backend = [] {
        X11GlBackend b;
        b.configs = x11DirectConfigs;
        b.createSurface = x11DirectCreateSurface;
        b.destroySurface = x11DirectDestroySurface;
        b.resizeSurface = x11DirectResizeSurface;
        b.child = x11DirectChild;
        b.swapBuffers = x11DirectSwapBuffers;
        b.createContext = x11DirectCreateContext;
        b.destroyContext = x11DirectDestroyContext;
        b.makeCurrent = x11DirectMakeCurrent;
        b.releaseCurrent = x11DirectReleaseCurrent;
        b.setPixelMap = x11DirectSetPixelMap;
        return b;
    }();
    return backend;
}

// ---- The chosen backend, behind x11/glx.h ----

struct X11GlxState {
    const X11GlBackend *backend = nullptr; // chosen when the display opens
    bool configsRead = false;
    std::vector<X11GlConfig> configs;
    std::map<Window, Window> owners; // GL child -> its top-level window
};

X11GlxState s_glx;

// The chosen backend and the layer's connection, both there; false without
// a display.
bool x11Gl(const X11GlBackend *&backend, Display *&display)
{
    display = x11Display();
    backend = s_glx.backend;
    return display && backend;
}

} // namespace

void x11GlxChooseBackend()
{
    s_glx.backend = x11PaletteScreen() ? &x11IndexedBackend() : &x11DirectBackend();
}

const std::vector<X11GlConfig> &x11GlxConfigs()
{
    const X11GlBackend *backend;
    Display *display;
    if (s_glx.configsRead || !x11Gl(backend, display))
        return s_glx.configs;
    s_glx.configsRead = true;
    s_glx.configs = backend->configs(display);
    return s_glx.configs;
}

bool x11GlxCreateSurface(HWND window, size_t config, int width, int height)
{
    const X11GlBackend *backend;
    Display *display;
    const Window parent = x11WindowOf(window);
    if (!x11Gl(backend, display) || parent == None || !backend->createSurface(display, parent, config, width, height))
        return false;
    s_glx.owners[backend->child(parent)] = parent;
    return true;
}

void x11GlxDestroySurface(HWND window)
{
    // Also once the connection is gone: the records go all the same.
    const X11GlBackend *backend = s_glx.backend;
    const Window parent = x11WindowOf(window);
    if (!backend || backend->child(parent) == None)
        return;
    s_glx.owners.erase(backend->child(parent));
    backend->destroySurface(x11Display(), parent);
}

void x11GlxResizeSurface(HWND window, int width, int height)
{
    const X11GlBackend *backend;
    Display *display; // none once a library's connection is lost
    if (x11Gl(backend, display))
        backend->resizeSurface(display, x11WindowOf(window), width, height);
}

bool x11GlxHasSurface(HWND window)
{
    return s_glx.backend && s_glx.backend->child(x11WindowOf(window)) != None;
}

bool x11GlxSwapBuffers(HWND window)
{
    const X11GlBackend *backend;
    Display *display;
    return x11Gl(backend, display) && backend->swapBuffers(display, x11WindowOf(window));
}

void *x11GlxCreateContext(HWND window)
{
    return s_glx.backend ? s_glx.backend->createContext(x11Display(), x11WindowOf(window)) : nullptr;
}

void x11GlxDestroyContext(void *context)
{
    if (s_glx.backend)
        s_glx.backend->destroyContext(x11Display(), context);
}

bool x11GlxMakeCurrent(HWND window, void *context)
{
    return s_glx.backend && s_glx.backend->makeCurrent(x11Display(), x11WindowOf(window), context);
}

void x11GlxReleaseCurrent()
{
    if (s_glx.backend)
        s_glx.backend->releaseCurrent(x11Display());
}

Window x11GlxTopLevelOf(Window xid)
{
    auto it = s_glx.owners.find(xid);
    return it == s_glx.owners.end() ? None : it->second;
}

Window x11GlxChildOf(Window parent)
{
    return s_glx.backend ? s_glx.backend->child(parent) : None;
}

void x11GlxSetPixelMap(HWND window, const uint8_t *map)
{
    if (s_glx.backend)
        s_glx.backend->setPixelMap(x11WindowOf(window), map);
}
