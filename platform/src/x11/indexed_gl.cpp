// GL on an 8-bit PseudoColor screen: EGL contexts of Mesa's surfaceless
// platform draw into a framebuffer object; a swap reads the frame back,
// turns every pixel into its 3-3-2 index, maps that through the window's
// pixel map and puts the result on the GL child (through MIT-SHM where the
// server shares memory with us).
#include "x11/indexed_gl.h"

#include "lifecycle.h"
#include "pure/frame_index.h"
#include "x11/display.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Framebuffer-object entry points: GL 3.0, fetched through EGL because the
// GL 1.1 headers the layer builds against do not declare them.
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kDepthStencilAttachment = 0x821A;
constexpr GLenum kDepthComponent16 = 0x81A5;
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kRgba8 = 0x8058;

struct X11FboCalls {
    void (*genFramebuffers)(GLsizei, GLuint *) = nullptr;
    void (*deleteFramebuffers)(GLsizei, const GLuint *) = nullptr;
    void (*bindFramebuffer)(GLenum, GLuint) = nullptr;
    void (*genRenderbuffers)(GLsizei, GLuint *) = nullptr;
    void (*deleteRenderbuffers)(GLsizei, const GLuint *) = nullptr;
    void (*bindRenderbuffer)(GLenum, GLuint) = nullptr;
    void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
    void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
};

// The window's frame: where it is put, and how its indices become pixels.
struct X11IndexedSurface {
    size_t config = 0;
    Window child = None;
    int width = 1, height = 1;
    uint8_t pixelMap[256];
    XImage *image = nullptr;
    XShmSegmentInfo shm{};
    bool shared = false;
    std::vector<uint8_t> rgba;
};

// A context with the frame object it draws into (frame objects are not
// shared between contexts), sized to the surface it was last bound to.
struct X11IndexedContext {
    EGLContext egl = EGL_NO_CONTEXT;
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    size_t config = 0;
    GLenum drawBuffer = 0, readBuffer = 0; // as the program named them; 0: not yet bound
};

struct X11IndexedState {
    EGLDisplay egl = EGL_NO_DISPLAY;
    bool eglTried = false;
    X11FboCalls fbo;
    std::map<Window, X11IndexedSurface> surfaces; // keyed by the top-level window
    std::map<void *, X11IndexedContext> contexts;
    bool releaseAtUnload = false;
};

X11IndexedState s_indexed;

// What this thread has bound: the context and the window it draws for.
thread_local X11IndexedContext *t_current = nullptr;
thread_local Window t_currentWindow = None;

const std::vector<X11GlConfig> &x11IndexedConfigTable()
{
    static const std::vector<X11GlConfig> table = [] {
        std::vector<X11GlConfig> configs;
        for (bool doubleBuffer : {true, false})
            for (int depth : {24, 16}) {
                X11GlConfig c;
                c.doubleBuffer = doubleBuffer;
                c.rgba = true;
                c.redBits = 3, c.redShift = 0;
                c.greenBits = 3, c.greenShift = 3;
                c.blueBits = 2, c.blueShift = 6;
                c.bufferBits = 8;
                c.depthBits = depth;
                c.stencilBits = depth == 24 ? 8 : 0;
                configs.push_back(c);
            }
        return configs;
    }();
    return table;
}

// Unbinds whatever indexed context this thread has bound.
void x11IndexedReleaseCurrent()
{
    if (!t_current)
        return;
    eglMakeCurrent(s_indexed.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    t_current = nullptr;
    t_currentWindow = None;
}

// Gives EGL back when the library carrying the layer is unloaded.
void x11IndexedReleaseAll()
{
    x11IndexedReleaseCurrent();
    for (auto &entry : s_indexed.contexts)
        eglDestroyContext(s_indexed.egl, entry.second.egl);
    s_indexed.contexts.clear();
    if (s_indexed.egl != EGL_NO_DISPLAY)
        eglTerminate(s_indexed.egl);
    s_indexed.egl = EGL_NO_DISPLAY;
    s_indexed.eglTried = false;
}

// Fetches one GL entry point through EGL.
template <typename Call>
void x11Fetch(Call &call, const char *name)
{
    call = reinterpret_cast<Call>(eglGetProcAddress(name));
}

// The surfaceless EGL display, initialized on first use; EGL_NO_DISPLAY when
// Mesa offers none.
EGLDisplay x11EglDisplay()
{
    if (s_indexed.eglTried)
        return s_indexed.egl;
    s_indexed.eglTried = true;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return EGL_NO_DISPLAY;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return EGL_NO_DISPLAY;
    s_indexed.egl = display;
    X11FboCalls &f = s_indexed.fbo;
    x11Fetch(f.genFramebuffers, "glGenFramebuffers");
    x11Fetch(f.deleteFramebuffers, "glDeleteFramebuffers");
    x11Fetch(f.bindFramebuffer, "glBindFramebuffer");
    x11Fetch(f.genRenderbuffers, "glGenRenderbuffers");
    x11Fetch(f.deleteRenderbuffers, "glDeleteRenderbuffers");
    x11Fetch(f.bindRenderbuffer, "glBindRenderbuffer");
    x11Fetch(f.renderbufferStorage, "glRenderbufferStorage");
    x11Fetch(f.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    if (!s_indexed.releaseAtUnload) {
        s_indexed.releaseAtUnload = true;
        platAtUnload(x11IndexedReleaseAll);
    }
    return display;
}

X11IndexedSurface *x11IndexedSurfaceOf(Window parent)
{
    auto it = s_indexed.surfaces.find(parent);
    return it == s_indexed.surfaces.end() ? nullptr : &it->second;
}

// Gives the frame image back (and its shared segment).
void x11FreeImage(Display *display, X11IndexedSurface &surface)
{
    if (!surface.image)
        return;
    if (surface.shared) {
        XShmDetach(display, &surface.shm);
        XSync(display, False);
        shmdt(surface.shm.shmaddr);
    }
    XDestroyImage(surface.image); // frees the data too when it is ours
    surface.image = nullptr;
    surface.shared = false;
}

// An image in shared memory; null when the server cannot attach it (a
// remote server, or no MIT-SHM).
XImage *x11SharedImage(Display *display, X11IndexedSurface &surface, Visual *visual)
{
    if (!XShmQueryExtension(display))
        return nullptr;
    XImage *image = XShmCreateImage(display, visual, 8, ZPixmap, nullptr, &surface.shm,
                                    static_cast<unsigned>(surface.width), static_cast<unsigned>(surface.height));
    if (!image)
        return nullptr;
    surface.shm.shmid = shmget(
        IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height), IPC_CREAT | 0600);
    if (surface.shm.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    surface.shm.shmaddr = image->data = static_cast<char *>(shmat(surface.shm.shmid, nullptr, 0));
    surface.shm.readOnly = False;
    X11ErrorTrap trap(display);
    const bool attached =
        surface.shm.shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(display, &surface.shm) && !trap.failed();
    // The segment goes away with its last user, whatever becomes of us.
    shmctl(surface.shm.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (surface.shm.shmaddr != reinterpret_cast<char *>(-1))
            shmdt(surface.shm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// The frame image at the surface's size, made on first use after a resize.
XImage *x11FrameImage(Display *display, X11IndexedSurface &surface)
{
    if (surface.image && surface.image->width == surface.width && surface.image->height == surface.height)
        return surface.image;
    x11FreeImage(display, surface);
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    surface.image = x11SharedImage(display, surface, visual);
    surface.shared = surface.image != nullptr;
    if (!surface.image) {
        surface.image = XCreateImage(display, visual, 8, ZPixmap, 0, nullptr, static_cast<unsigned>(surface.width),
                                     static_cast<unsigned>(surface.height), 8, 0);
        if (surface.image)
            surface.image->data = static_cast<char *>(
                calloc(static_cast<size_t>(surface.image->bytes_per_line), static_cast<size_t>(surface.height)));
    }
    return surface.image;
}

// Gives a context's frame object the surface's size and depth buffer;
// call with the context current.
void x11SizeFrame(X11IndexedContext &context, const X11IndexedSurface &surface)
{
    const X11FboCalls &f = s_indexed.fbo;
    if (context.fbo && context.width == surface.width && context.height == surface.height &&
        context.config == surface.config)
        return;
    if (!context.fbo) {
        f.genFramebuffers(1, &context.fbo);
        f.genRenderbuffers(1, &context.color);
        f.genRenderbuffers(1, &context.depth);
    }
    const X11GlConfig &config = x11IndexedConfigTable()[surface.config];
    f.bindRenderbuffer(kRenderbuffer, context.color);
    f.renderbufferStorage(kRenderbuffer, kRgba8, surface.width, surface.height);
    f.bindRenderbuffer(kRenderbuffer, context.depth);
    f.renderbufferStorage(kRenderbuffer, config.stencilBits ? kDepth24Stencil8 : kDepthComponent16, surface.width,
                          surface.height);
    f.bindRenderbuffer(kRenderbuffer, 0);
    f.bindFramebuffer(kFramebuffer, context.fbo);
    f.framebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, context.color);
    f.framebufferRenderbuffer(kFramebuffer, config.stencilBits ? kDepthStencilAttachment : kDepthAttachment,
                              kRenderbuffer, context.depth);
    context.width = surface.width;
    context.height = surface.height;
    context.config = surface.config;
}

// Turns the RGBA frame (bottom row first) into the image's pixels, top row
// first: the 3-3-2 index of each (red in bits 0-2, green in 3-5, blue in
// 6-7) as GL converts colours into such a buffer, by the nearest level or,
// with `dither`, by the ordered dither at the pixel's window position; then
// put through the pixel map.
void x11IndexFrame(const X11IndexedSurface &surface, bool dither, XImage &image)
{
    const PureFrameIndexTables &tables = pureFrameIndexTables();
    const int width = std::min(surface.width, image.width);
    const int height = std::min(surface.height, image.height);
    for (int y = 0; y < height; ++y) {
        const int glRow = height - 1 - y;
        const uint8_t *from = surface.rgba.data() + static_cast<size_t>(glRow) * static_cast<size_t>(surface.width) * 4;
        uint8_t *to = reinterpret_cast<uint8_t *>(image.data) +
                      static_cast<size_t>(y) * static_cast<size_t>(image.bytes_per_line);
        // The row's cells of the threshold matrix, by column.
        const PureIndexParts *cells[kPureDitherSize];
        for (int column = 0; column < kPureDitherSize; ++column)
            cells[column] =
                dither
                    ? &tables.dithered[static_cast<size_t>((glRow & (kPureDitherSize - 1)) * kPureDitherSize + column)]
                    : &tables.nearest;
        for (int x = 0; x < width; ++x, from += 4) {
            const PureIndexParts &parts = *cells[x & (kPureDitherSize - 1)];
            to[x] = surface.pixelMap[parts.red[from[0]] | parts.green[from[1]] | parts.blue[from[2]]];
        }
    }
}

// The configurations offered (x11IndexedConfigTable).
std::vector<X11GlConfig> x11IndexedConfigs(Display *)
{
    return x11IndexedConfigTable();
}

// Gives `parent` a GL child of the default visual and an off-screen frame of
// configuration `config`; false when X refuses.
bool x11IndexedCreateSurface(Display *display, Window parent, size_t config, int width, int height)
{
    if (config >= x11IndexedConfigTable().size() || x11EglDisplay() == EGL_NO_DISPLAY)
        return false;
    XWindowAttributes parentAttributes;
    if (!x11Attributes(display, parent, parentAttributes))
        return false;
    XSetWindowAttributes attributes{};
    attributes.colormap = parentAttributes.colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    X11IndexedSurface surface;
    surface.config = config;
    surface.width = std::max(1, width);
    surface.height = std::max(1, height);
    for (int i = 0; i < 256; ++i)
        surface.pixelMap[i] = static_cast<uint8_t>(i);
    surface.child = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(surface.width),
                                  static_cast<unsigned>(surface.height), 0, 8, InputOutput,
                                  DefaultVisual(display, DefaultScreen(display)),
                                  CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    if (!surface.child)
        return false;
    XMapWindow(display, surface.child);
    XFlush(display);
    s_indexed.surfaces[parent] = surface;
    return true;
}

// Gives the surface back; without a display only its record goes.
void x11IndexedDestroySurface(Display *display, Window parent)
{
    X11IndexedSurface *surface = x11IndexedSurfaceOf(parent);
    if (!surface)
        return;
    if (t_currentWindow == parent)
        x11IndexedReleaseCurrent();
    if (display) {
        x11FreeImage(display, *surface);
        XDestroyWindow(display, surface->child);
    }
    s_indexed.surfaces.erase(parent);
}

// Sizes the child and the frame to the client area.
void x11IndexedResizeSurface(Display *display, Window parent, int width, int height)
{
    X11IndexedSurface *surface = x11IndexedSurfaceOf(parent);
    if (!surface)
        return;
    surface->width = std::max(1, width);
    surface->height = std::max(1, height);
    XResizeWindow(display, surface->child, static_cast<unsigned>(surface->width),
                  static_cast<unsigned>(surface->height));
    // The bound context follows at once, as a window's own buffers would.
    if (t_current && t_currentWindow == parent)
        x11SizeFrame(*t_current, *surface);
}

// The GL child over `parent`, or None.
Window x11IndexedChild(Window parent)
{
    X11IndexedSurface *surface = x11IndexedSurfaceOf(parent);
    return surface ? surface->child : None;
}

// Puts the current frame of `parent`'s surface on its child window.
bool x11IndexedPresent(Display *display, Window parent)
{
    X11IndexedSurface *surface = x11IndexedSurfaceOf(parent);
    if (!surface)
        return false;
    // Only a context bound to this window has its frame.
    if (!t_current || t_currentWindow != parent)
        return true;
    x11SizeFrame(*t_current, *surface);
    XImage *image = x11FrameImage(display, *surface);
    if (!image || !image->data)
        return false;
    surface->rgba.resize(static_cast<size_t>(surface->width) * static_cast<size_t>(surface->height) * 4);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, surface->width, surface->height, GL_RGBA, GL_UNSIGNED_BYTE, surface->rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // Dithering is the drawing context's state, on unless the program turned it off.
    x11IndexFrame(*surface, glIsEnabled(GL_DITHER) != GL_FALSE, *image);
    GC gc = DefaultGC(display, DefaultScreen(display));
    if (surface->shared) {
        XShmPutImage(display, surface->child, gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
                     static_cast<unsigned>(image->height), False);
        // The next frame overwrites the segment: the server must be done.
        XSync(display, False);
    } else {
        XPutImage(display, surface->child, gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
                  static_cast<unsigned>(image->height));
        XFlush(display);
    }
    return true;
}

// An EGL context for `parent`'s surface; null when EGL refuses.
void *x11IndexedCreateContext(Display *, Window parent)
{
    X11IndexedSurface *surface = x11IndexedSurfaceOf(parent);
    EGLDisplay display = x11EglDisplay();
    if (!surface || display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API))
        return nullptr;
    EGLContext egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (egl == EGL_NO_CONTEXT)
        return nullptr;
    x11GlFlushHooksLinked();
    X11IndexedContext context;
    context.egl = egl;
    s_indexed.contexts[egl] = context;
    return egl;
}

// Destroys one of our contexts with its frame objects; others are not ours.
void x11IndexedDestroyContext(Display *, void *context)
{
    auto it = s_indexed.contexts.find(context);
    if (it == s_indexed.contexts.end())
        return;
    if (t_current == &it->second)
        x11IndexedReleaseCurrent();
    // Its frame objects go with it.
    eglDestroyContext(s_indexed.egl, it->second.egl);
    s_indexed.contexts.erase(it);
}

// Binds `context` to `parent`'s frame on this thread.
bool x11IndexedMakeCurrent(Display *, Window parent, void *context)
{
    X11IndexedSurface *surface = x11IndexedSurfaceOf(parent);
    auto it = s_indexed.contexts.find(context);
    if (!surface || it == s_indexed.contexts.end() || !eglBindAPI(EGL_OPENGL_API) ||
        !eglMakeCurrent(s_indexed.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, it->second.egl))
        return false;
    t_current = &it->second;
    t_currentWindow = parent;
    x11SizeFrame(it->second, *surface);
    if (!it->second.drawBuffer) {
        // A context's first binding starts on the buffer a window draws to,
        // with the viewport over the whole window.
        const GLenum initial = x11IndexedConfigTable()[surface->config].doubleBuffer ? GL_BACK : GL_FRONT;
        it->second.drawBuffer = it->second.readBuffer = initial;
        glViewport(0, 0, surface->width, surface->height);
    }
    return true;
}

// The pixel each 3-3-2 frame index is put as (256 entries).
void x11IndexedSetPixelMap(Window parent, const uint8_t *map)
{
    if (X11IndexedSurface *surface = x11IndexedSurfaceOf(parent))
        std::copy(map, map + 256, surface->pixelMap);
}

} // namespace

const X11GlBackend &x11IndexedBackend()
{
    static const X11GlBackend backend = [] {
        X11GlBackend b;
        b.configs = x11IndexedConfigs;
        b.createSurface = x11IndexedCreateSurface;
        b.destroySurface = x11IndexedDestroySurface;
        b.resizeSurface = x11IndexedResizeSurface;
        b.child = x11IndexedChild;
        b.swapBuffers = x11IndexedPresent;
        b.createContext = x11IndexedCreateContext;
        b.destroyContext = x11IndexedDestroyContext;
        b.makeCurrent = x11IndexedMakeCurrent;
        b.releaseCurrent = [](Display *) { x11IndexedReleaseCurrent(); };
        b.setPixelMap = x11IndexedSetPixelMap;
        return b;
    }();
    return backend;
}

void x11IndexedShowSingle()
{
    if (!t_current || t_currentWindow == None)
        return;
    X11IndexedSurface *surface = x11IndexedSurfaceOf(t_currentWindow);
    // A front buffer is on the screen: what is drawn there shows at a flush.
    const GLenum drawn = t_current->drawBuffer;
    if (surface && (!x11IndexedConfigTable()[surface->config].doubleBuffer || drawn == GL_FRONT ||
                    drawn == GL_FRONT_LEFT || drawn == GL_FRONT_AND_BACK))
        if (Display *display = x11Display())
            x11IndexedPresent(display, t_currentWindow);
}

bool x11IndexedChooseBuffer(X11BufferUse use, unsigned mode, unsigned &forGl)
{
    if (!t_current)
        return false;
    X11IndexedSurface *surface = x11IndexedSurfaceOf(t_currentWindow);
    const bool doubleBuffer = surface && x11IndexedConfigTable()[surface->config].doubleBuffer;
    bool valid = false;
    switch (mode) {
    case GL_FRONT:
    case GL_FRONT_LEFT:
    case GL_LEFT:
        valid = true;
        break;
    case GL_BACK:
    case GL_BACK_LEFT:
        valid = doubleBuffer;
        break;
    case GL_FRONT_AND_BACK:
        valid = use == X11BufferUse::Draw;
        break;
    case GL_NONE:
        valid = use == X11BufferUse::Draw;
        break;
    }
    forGl = mode;
    if (!valid)
        return true;
    forGl = mode == GL_NONE ? GL_NONE : kColorAttachment0;
    (use == X11BufferUse::Draw ? t_current->drawBuffer : t_current->readBuffer) = mode;
    return true;
}

bool x11IndexedBufferSetting(unsigned pname, int &value)
{
    if (!t_current)
        return false;
    X11IndexedSurface *surface = x11IndexedSurfaceOf(t_currentWindow);
    switch (pname) {
    case GL_DRAW_BUFFER:
        value = static_cast<int>(t_current->drawBuffer);
        return true;
    case GL_READ_BUFFER:
        value = static_cast<int>(t_current->readBuffer);
        return true;
    case GL_DOUBLEBUFFER:
        value = surface && x11IndexedConfigTable()[surface->config].doubleBuffer;
        return true;
    }
    return false;
}
