// The X11 driver's OpenGL: framebuffer configurations, the GL child window
// over a client area, contexts and swaps. The child selects only exposures,
// so keys and pointer events propagate to the top-level window as before.
#include "x11/glx.h"

#include "lifecycle.h"
#include "x11/driver.h"
#include "x11/indexed_gl.h"
#include "x11/window.h"

#include <GL/glx.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// What a window's GL surface is made of.
struct X11Surface {
    GLXFBConfig config = nullptr;
    Window child = 0;
};

struct X11GlxState {
    bool configsRead = false;
    std::vector<X11GlConfig> configs;
    std::vector<GLXFBConfig> fbConfigs;     // parallel to `configs`
    std::map<Window, X11Surface> surfaces;  // keyed by the top-level window
    std::map<Window, Window> owners;        // GL child -> its top-level window
    std::map<VisualID, Colormap> colormaps; // one per visual, kept for the process
    std::set<GLXContext> contexts;
    bool releaseAtUnload = false;
    bool indexed = false; // the screen's frames go through indexed_gl.cpp
};

X11GlxState s_glx;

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
    auto it = s_glx.colormaps.find(visual.visualid);
    if (it != s_glx.colormaps.end())
        return it->second;
    Colormap colormap =
        XCreateColormap(display, DefaultRootWindow(display), visual.visual, AllocNone);
    s_glx.colormaps[visual.visualid] = colormap;
    return colormap;
}

// The surface of a window, or null.
X11Surface *x11SurfaceOf(HWND window)
{
    auto it = s_glx.surfaces.find(x11WindowOf(window));
    return it == s_glx.surfaces.end() ? nullptr : &it->second;
}

// Destroys every context when the library carrying the layer is unloaded,
// while their connection is still open: closing it frees only the context
// current on the closing thread.
void x11GlxReleaseAll()
{
    if (Display *display = x11Display()) {
        x11GlxReleaseCurrent();
        for (GLXContext context : s_glx.contexts)
            glXDestroyContext(display, context);
    }
    s_glx.contexts.clear();
}

} // namespace

const std::vector<X11GlConfig> &x11GlxConfigs()
{
    if (s_glx.configsRead)
        return s_glx.configs;
    Display *display = x11Display();
    if (!display)
        return s_glx.configs;
    s_glx.configsRead = true;
    // An 8-bit PseudoColor screen has no GLX visual: its frames are
    // rendered off-screen and put as palette indices.
    if (x11IndexedScreen(display)) {
        s_glx.indexed = true;
        s_glx.configs = x11IndexedConfigs();
        return s_glx.configs;
    }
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
        // Visuals deeper than 24 bits are alpha-blended windows: left out.
        if (visual->depth <= 24) {
            s_glx.configs.push_back(x11Describe(display, config, *visual));
            s_glx.fbConfigs.push_back(config);
        }
        XFree(visual);
    }
    if (configs)
        XFree(configs);
    return s_glx.configs;
}

bool x11GlxCreateSurface(HWND window, size_t config, int width, int height)
{
    Display *display = x11Display();
    Window parent = x11WindowOf(window);
    if (!display || parent == None)
        return false;
    if (s_glx.indexed) {
        if (!x11IndexedCreateSurface(display, parent, config, width, height))
            return false;
        s_glx.owners[x11IndexedChild(parent)] = parent;
        return true;
    }
    if (config >= s_glx.fbConfigs.size())
        return false;
    GLXFBConfig fbConfig = s_glx.fbConfigs[config];
    XVisualInfo *visual = glXGetVisualFromFBConfig(display, fbConfig);
    if (!visual)
        return false;
    XSetWindowAttributes attributes{};
    attributes.colormap = x11ColormapFor(display, *visual);
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    Window child = XCreateWindow(
        display, parent, 0, 0, static_cast<unsigned>(std::max(1, width)),
        static_cast<unsigned>(std::max(1, height)), 0, visual->depth, InputOutput, visual->visual,
        CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    XFree(visual);
    if (!child)
        return false;
    XMapWindow(display, child);
    XFlush(display);
    s_glx.surfaces[parent] = X11Surface{fbConfig, child};
    s_glx.owners[child] = parent;
    return true;
}

void x11GlxDestroySurface(HWND window)
{
    if (s_glx.indexed) {
        const Window parent = x11WindowOf(window);
        s_glx.owners.erase(x11IndexedChild(parent));
        x11IndexedDestroySurface(x11Display(), parent);
        return;
    }
    auto surface = s_glx.surfaces.find(x11WindowOf(window));
    if (surface == s_glx.surfaces.end())
        return;
    s_glx.owners.erase(surface->second.child);
    if (Display *display = x11Display())
        XDestroyWindow(display, surface->second.child);
    s_glx.surfaces.erase(surface);
}

void x11GlxResizeSurface(HWND window, int width, int height)
{
    if (s_glx.indexed) {
        x11IndexedResizeSurface(x11Display(), x11WindowOf(window), width, height);
        return;
    }
    if (X11Surface *surface = x11SurfaceOf(window))
        XResizeWindow(x11Display(), surface->child, static_cast<unsigned>(std::max(1, width)),
                      static_cast<unsigned>(std::max(1, height)));
}

bool x11GlxHasSurface(HWND window)
{
    if (s_glx.indexed)
        return x11IndexedHasSurface(x11WindowOf(window));
    return x11SurfaceOf(window) != nullptr;
}

bool x11GlxSwapBuffers(HWND window)
{
    if (s_glx.indexed)
        return x11IndexedPresent(x11Display(), x11WindowOf(window));
    X11Surface *surface = x11SurfaceOf(window);
    if (!surface)
        return false;
    glXSwapBuffers(x11Display(), surface->child);
    return true;
}

void *x11GlxCreateContext(HWND window)
{
    if (s_glx.indexed)
        return x11IndexedCreateContext(x11WindowOf(window));
    X11Surface *surface = x11SurfaceOf(window);
    if (!surface)
        return nullptr;
    GLXContext context =
        glXCreateNewContext(x11Display(), surface->config, GLX_RGBA_TYPE, nullptr, True);
    if (!context)
        return nullptr;
    s_glx.contexts.insert(context);
    if (!s_glx.releaseAtUnload) {
        s_glx.releaseAtUnload = true;
        platAtUnload(x11GlxReleaseAll);
    }
    return context;
}

void x11GlxDestroyContext(void *context)
{
    if (x11IndexedOwnsContext(context)) {
        x11IndexedDestroyContext(context);
        return;
    }
    auto it = s_glx.contexts.find(static_cast<GLXContext>(context));
    if (it == s_glx.contexts.end())
        return;
    if (Display *display = x11Display())
        glXDestroyContext(display, *it);
    s_glx.contexts.erase(it);
}

bool x11GlxMakeCurrent(HWND window, void *context)
{
    if (s_glx.indexed)
        return x11IndexedMakeCurrent(x11WindowOf(window), context);
    X11Surface *surface = x11SurfaceOf(window);
    Display *display = x11Display();
    if (!surface || !display)
        return false;
    X11ErrorTrap trap(display);
    Bool bound = glXMakeContextCurrent(display, surface->child, surface->child,
                                       static_cast<GLXContext>(context));
    return bound && !trap.failed();
}

void x11GlxReleaseCurrent()
{
    if (s_glx.indexed) {
        x11IndexedReleaseCurrent();
        return;
    }
    if (Display *display = x11Display())
        glXMakeContextCurrent(display, None, None, nullptr);
}

Window x11GlxTopLevelOf(Window xid)
{
    auto it = s_glx.owners.find(xid);
    return it == s_glx.owners.end() ? None : it->second;
}

void x11GlxSetPixelMap(HWND window, const uint8_t *map)
{
    if (s_glx.indexed)
        x11IndexedSetPixelMap(x11WindowOf(window), map);
}
