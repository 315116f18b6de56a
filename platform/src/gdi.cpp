// Device contexts and painting, stock objects, icons and cursors, pixel
// formats on GLX framebuffer configurations, WGL rendering contexts and
// buffer swapping.
//
// Win32 sets a window's pixel format after the window exists, while an X
// window's visual is fixed at creation: the format's visual is given to a
// child window that covers the client area. It selects only exposures, so
// keys and pointer events propagate to the top-level window as before.
#include "window_table.h"

#include "lifecycle.h"

#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// A device context: the window it draws into, or the whole screen.
struct PlatDC {
    HWND window = nullptr; // null: the screen
};

// A pixel format as the layer offers it: the descriptor that Win32 callers
// see and the GLX configuration that renders it.
struct PlatFormat {
    PIXELFORMATDESCRIPTOR pfd{};
    GLXFBConfig config = nullptr;
};

// What SetPixelFormat gave a window.
struct PlatSurface {
    GLXFBConfig config = nullptr;
    Window child = 0;
};

struct PlatGLContext {
    GLXContext context = nullptr;
    GLXFBConfig config = nullptr;
};

struct PlatGdiState {
    std::map<uintptr_t, PlatDC> dcs;
    uintptr_t nextDC = 0x10000;
    HDC screenDC = nullptr;
    bool formatsRead = false;
    std::vector<PlatFormat> realFormats;       // every usable GLX window config
    std::map<Window, PlatSurface> surfaces;    // keyed by the top-level window
    std::map<VisualID, Colormap> colormaps;    // one per visual, kept for the process
    std::map<uintptr_t, PlatGLContext> contexts;
    uintptr_t nextContext = 0x20000;
    bool releaseAtUnload = false; // platGLReleaseAll is registered
};

PlatGdiState s_gdi;

// The rendering context current on each thread, as WGL tracks it.
thread_local HGLRC t_currentContext = nullptr;
thread_local HDC t_currentDC = nullptr;

// Win32's own flag for "either buffering will do".
constexpr DWORD kDoubleBufferDontCare = 0x40000000;

// Stock objects get handles outside every range the layer hands out.
HGDIOBJ platStockHandle(int object)
{
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x7F000000u + object * 16u));
}

// Pseudo-handles of the stock icon and cursor: nothing draws them.
HICON platStockIcon()
{
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x7E000010u));
}

HCURSOR platStockCursor()
{
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7E000020u));
}

// The record of a device-context handle; null for a stale or foreign one.
PlatDC *platFindDC(HDC dc)
{
    auto it = s_gdi.dcs.find(reinterpret_cast<uintptr_t>(dc));
    return it == s_gdi.dcs.end() ? nullptr : &it->second;
}

// Hands out a new device-context handle for a window (null: the screen).
HDC platNewDC(HWND window)
{
    uintptr_t value = s_gdi.nextDC;
    s_gdi.nextDC += 16;
    s_gdi.dcs[value].window = window;
    return reinterpret_cast<HDC>(value);
}

// Number of set bits and position of the lowest: a visual's channel mask.
void platMaskBits(unsigned long mask, BYTE &bits, BYTE &shift)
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

// One attribute of a GLX configuration.
int platConfigAttribute(Display *display, GLXFBConfig config, int attribute)
{
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

// The descriptor Win32 would report for a GLX configuration.
PIXELFORMATDESCRIPTOR platDescribeConfig(Display *display, GLXFBConfig config,
                                         const XVisualInfo &visual)
{
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (platConfigAttribute(display, config, GLX_DOUBLEBUFFER))
        pfd.dwFlags |= PFD_DOUBLEBUFFER;
    if (platConfigAttribute(display, config, GLX_STEREO))
        pfd.dwFlags |= PFD_STEREO;
    bool rgba = platConfigAttribute(display, config, GLX_RENDER_TYPE) & GLX_RGBA_BIT;
    pfd.iPixelType = rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    if (rgba) {
        platMaskBits(visual.red_mask, pfd.cRedBits, pfd.cRedShift);
        platMaskBits(visual.green_mask, pfd.cGreenBits, pfd.cGreenShift);
        platMaskBits(visual.blue_mask, pfd.cBlueBits, pfd.cBlueShift);
        // Win32 counts colour bits without alpha.
        pfd.cColorBits = static_cast<BYTE>(pfd.cRedBits + pfd.cGreenBits + pfd.cBlueBits);
        pfd.cAlphaBits = static_cast<BYTE>(platConfigAttribute(display, config, GLX_ALPHA_SIZE));
        if (pfd.cAlphaBits)
            pfd.cAlphaShift = static_cast<BYTE>(pfd.cRedBits + pfd.cGreenBits + pfd.cBlueBits);
    } else {
        pfd.cColorBits = static_cast<BYTE>(platConfigAttribute(display, config, GLX_BUFFER_SIZE));
    }
    pfd.cAccumRedBits = static_cast<BYTE>(platConfigAttribute(display, config, GLX_ACCUM_RED_SIZE));
    pfd.cAccumGreenBits =
        static_cast<BYTE>(platConfigAttribute(display, config, GLX_ACCUM_GREEN_SIZE));
    pfd.cAccumBlueBits = static_cast<BYTE>(platConfigAttribute(display, config, GLX_ACCUM_BLUE_SIZE));
    pfd.cAccumAlphaBits =
        static_cast<BYTE>(platConfigAttribute(display, config, GLX_ACCUM_ALPHA_SIZE));
    pfd.cAccumBits = static_cast<BYTE>(pfd.cAccumRedBits + pfd.cAccumGreenBits +
                                       pfd.cAccumBlueBits + pfd.cAccumAlphaBits);
    pfd.cDepthBits = static_cast<BYTE>(platConfigAttribute(display, config, GLX_DEPTH_SIZE));
    pfd.cStencilBits = static_cast<BYTE>(platConfigAttribute(display, config, GLX_STENCIL_SIZE));
    pfd.cAuxBuffers = static_cast<BYTE>(platConfigAttribute(display, config, GLX_AUX_BUFFERS));
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Reads the display's window-capable GLX configurations once. Multisampled
// ones and visuals deeper than 24 bits (alpha-blended windows) are left
// out, and of configurations that Win32 callers could not tell apart only
// the first is kept.
const std::vector<PlatFormat> &platRealFormats()
{
    if (s_gdi.formatsRead)
        return s_gdi.realFormats;
    Display *display = platX11Display();
    if (!display)
        return s_gdi.realFormats;
    s_gdi.formatsRead = true;
    int count = 0;
    GLXFBConfig *configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    for (int i = 0; i < count; ++i) {
        GLXFBConfig config = configs[i];
        if (!(platConfigAttribute(display, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) ||
            !platConfigAttribute(display, config, GLX_X_RENDERABLE) ||
            platConfigAttribute(display, config, GLX_SAMPLES) > 0)
            continue;
        XVisualInfo *visual = glXGetVisualFromFBConfig(display, config);
        if (!visual)
            continue;
        if (visual->depth <= 24) {
            PlatFormat format;
            format.pfd = platDescribeConfig(display, config, *visual);
            format.config = config;
            bool duplicate = std::any_of(
                s_gdi.realFormats.begin(), s_gdi.realFormats.end(), [&](const PlatFormat &seen) {
                    return std::memcmp(&seen.pfd, &format.pfd, sizeof format.pfd) == 0;
                });
            if (!duplicate)
                s_gdi.realFormats.push_back(format);
        }
        XFree(visual);
    }
    if (configs)
        XFree(configs);
    return s_gdi.realFormats;
}

// How far `have` is from the request: compared as a tuple, smallest wins.
// Order of importance: the pixel type, the buffering as requested, then
// every requested buffer present, then closeness of colour, alpha, depth,
// stencil and accumulation bits; the lower index breaks ties.
std::tuple<int, int, int, int, int, int, int, int> platFormatDistance(
    const PIXELFORMATDESCRIPTOR &want, const PIXELFORMATDESCRIPTOR &have)
{
    int type = want.iPixelType == have.iPixelType ? 0 : 1;
    int buffering = 0;
    if (!(want.dwFlags & kDoubleBufferDontCare))
        buffering = ((want.dwFlags ^ have.dwFlags) & PFD_DOUBLEBUFFER) ? 1 : 0;
    int missing = 0;
    auto gap = [&missing](int wanted, int got) {
        if (wanted > 0 && got == 0)
            ++missing;
        return wanted > got ? wanted - got : got - wanted;
    };
    int colour = gap(want.cColorBits, have.cColorBits);
    int alpha = gap(want.cAlphaBits, have.cAlphaBits);
    int depth = gap(want.cDepthBits, have.cDepthBits);
    int stencil = gap(want.cStencilBits, have.cStencilBits);
    int accum = gap(want.cAccumBits, have.cAccumBits);
    return {type, buffering, missing, colour, alpha, depth, stencil, accum};
}

// Index (0-based) of the closest of `formats` to `want`, -1 when none can
// draw to a window with OpenGL.
int platClosestFormat(const std::vector<PlatFormat> &formats, const PIXELFORMATDESCRIPTOR &want)
{
    int best = -1;
    decltype(platFormatDistance(want, want)) bestDistance{};
    DWORD required = want.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL);
    for (size_t i = 0; i < formats.size(); ++i) {
        if ((formats[i].pfd.dwFlags & required) != required)
            continue;
        auto distance = platFormatDistance(want, formats[i].pfd);
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// The formats the display offers now: the simulated palette display's
// descriptors, each rendered through the closest real 24-bit RGBA
// configuration, or the real configurations themselves.
std::vector<PlatFormat> platFormats()
{
    std::vector<PIXELFORMATDESCRIPTOR> simulated = platSimulatedPixelFormats();
    const std::vector<PlatFormat> &real = platRealFormats();
    if (simulated.empty())
        return real;
    std::vector<PlatFormat> formats;
    for (const PIXELFORMATDESCRIPTOR &pfd : simulated) {
        PIXELFORMATDESCRIPTOR rendering = pfd;
        rendering.iPixelType = PFD_TYPE_RGBA;
        rendering.cColorBits = 24;
        rendering.cAlphaBits = 0;
        int index = platClosestFormat(real, rendering);
        PlatFormat format;
        format.pfd = pfd;
        format.config = index >= 0 ? real[static_cast<size_t>(index)].config : nullptr;
        formats.push_back(format);
    }
    return formats;
}

// The colormap for a visual, made once per visual (X needs one per visual).
Colormap platColormapFor(Display *display, const XVisualInfo &visual)
{
    auto it = s_gdi.colormaps.find(visual.visualid);
    if (it != s_gdi.colormaps.end())
        return it->second;
    Colormap colormap =
        XCreateColormap(display, DefaultRootWindow(display), visual.visual, AllocNone);
    s_gdi.colormaps[visual.visualid] = colormap;
    return colormap;
}

// Creates the child window that carries the format's visual.
Window platCreateGLChild(Display *display, PlatWindow &window, GLXFBConfig config)
{
    XVisualInfo *visual = glXGetVisualFromFBConfig(display, config);
    if (!visual)
        return 0;
    XSetWindowAttributes attributes{};
    attributes.colormap = platColormapFor(display, *visual);
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    Window child = XCreateWindow(
        display, window.xid, 0, 0, static_cast<unsigned>(std::max(1, window.clientWidth)),
        static_cast<unsigned>(std::max(1, window.clientHeight)), 0, visual->depth, InputOutput,
        visual->visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    XFree(visual);
    if (child) {
        XMapWindow(display, child);
        XFlush(display);
    }
    return child;
}

// The GL surface of the window a device context draws into, if it has one.
PlatSurface *platSurfaceOfDC(HDC dc)
{
    PlatDC *record = platFindDC(dc);
    if (!record || !record->window)
        return nullptr;
    auto it = s_gdi.surfaces.find(platXidOf(record->window));
    return it == s_gdi.surfaces.end() ? nullptr : &it->second;
}

// The record of a rendering-context handle; null for a stale one.
PlatGLContext *platFindContext(HGLRC context)
{
    auto it = s_gdi.contexts.find(reinterpret_cast<uintptr_t>(context));
    return it == s_gdi.contexts.end() ? nullptr : &it->second;
}

// Unbinds this thread's context (if any) from every drawable.
void platReleaseCurrent()
{
    if (Display *display = platX11Display())
        glXMakeContextCurrent(display, None, None, nullptr);
    t_currentContext = nullptr;
    t_currentDC = nullptr;
}

// Destroys every rendering context when the library carrying the layer is
// unloaded, while their connection is still open: closing it frees only the
// context current on the closing thread.
void platGLReleaseAll()
{
    if (Display *display = platX11Display()) {
        platReleaseCurrent();
        for (auto &entry : s_gdi.contexts)
            glXDestroyContext(display, entry.second.context);
    }
    s_gdi.contexts.clear();
}

} // namespace

HDC platDCCreate(HWND window)
{
    return platNewDC(window);
}

void platDCOnDestroy(PlatWindow &window)
{
    HWND handle = platHandleOf(window.xid);
    // A context still bound to the window's drawable is unbound first: its
    // drawable is about to disappear.
    if (t_currentDC) {
        PlatDC *current = platFindDC(t_currentDC);
        if (current && current->window == handle)
            platReleaseCurrent();
    }
    auto surface = s_gdi.surfaces.find(window.xid);
    if (surface != s_gdi.surfaces.end()) {
        platRegisterGLChild(surface->second.child, 0);
        if (Display *display = platX11Display())
            XDestroyWindow(display, surface->second.child);
        s_gdi.surfaces.erase(surface);
    }
    for (auto it = s_gdi.dcs.begin(); it != s_gdi.dcs.end();) {
        if (it->second.window == handle) {
            platPaletteForgetDC(reinterpret_cast<HDC>(it->first));
            it = s_gdi.dcs.erase(it);
        } else {
            ++it;
        }
    }
    window.dc = nullptr;
    window.glChild = 0;
}

void platGLOnResize(PlatWindow &window)
{
    auto surface = s_gdi.surfaces.find(window.xid);
    if (surface == s_gdi.surfaces.end())
        return;
    XResizeWindow(platX11Display(), surface->second.child,
                  static_cast<unsigned>(std::max(1, window.clientWidth)),
                  static_cast<unsigned>(std::max(1, window.clientHeight)));
}

HWND platWindowFromDC(HDC dc)
{
    PlatDC *record = platFindDC(dc);
    return record ? record->window : nullptr;
}

extern "C" {

HDC WINAPI GetDC(HWND window)
{
    PlatApiCall call("GetDC");
    if (call.fails())
        return nullptr; // Win32 gives no last error for it
    if (!window) {
        if (!s_gdi.screenDC)
            s_gdi.screenDC = platNewDC(nullptr);
        return s_gdi.screenDC;
    }
    PlatWindow *record = platFindWindow(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // One context per window for its whole life, as with a class of its own
    // device contexts: the GL binding needs a stable drawable anyway.
    return record->dc;
}

int WINAPI ReleaseDC(HWND window, HDC dc)
{
    PlatApiCall call("ReleaseDC");
    if (call.fails())
        return 0; // not released
    PlatDC *record = platFindDC(dc);
    if (!record || record->window != window)
        return 0;
    return 1;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    PlatApiCall call("BeginPaint");
    if (call.fails())
        return nullptr; // no display context; the update region stays
    PlatWindow *record = platFindWindow(window);
    if (!record || !paint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = record->dc;
    if (record->hasUpdate)
        paint->rcPaint = record->update;
    bool erase = record->eraseUpdate;
    // Validate first: whatever the window procedure invalidates while it
    // paints belongs to the next paint.
    record->hasUpdate = false;
    record->eraseUpdate = false;
    record->update = RECT{0, 0, 0, 0};
    paint->fErase = FALSE;
    if (erase)
        paint->fErase =
            platSend(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE
                                                                                      : TRUE;
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT *paint)
{
    return platFindWindow(window) && paint ? TRUE : FALSE;
}

HGDIOBJ WINAPI GetStockObject(int object)
{
    PlatApiCall call("GetStockObject");
    if (call.fails())
        return nullptr;
    if (object == DEFAULT_PALETTE)
        return platStockPalette();
    if (object < 0 || object > 19)
        return nullptr;
    return platStockHandle(object);
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    PlatApiCall call("DeleteObject");
    if (!object || call.fails())
        return FALSE; // the object stays
    for (int stock = 0; stock <= 19; ++stock)
        if (object == platStockHandle(stock))
            return TRUE; // stock objects survive deletion, as on Win32
    return platDeletePalette(object) ? TRUE : FALSE;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    PlatApiCall call("LoadIconA");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Only the system's stock icon exists: the programs have no resources.
    if (!instance && name == IDI_APPLICATION)
        return platStockIcon();
    return nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    PlatApiCall call("LoadCursorA");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!instance && name == IDC_ARROW)
        return platStockCursor();
    return nullptr;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR *request)
{
    PlatApiCall call("ChoosePixelFormat");
    if (call.fails() || (request && !(request->dwFlags & PFD_DOUBLEBUFFER) &&
                         call.failsAs("ChoosePixelFormat.single"))) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    if (!platFindDC(dc) || !request) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<PlatFormat> formats = platFormats();
    int index = platClosestFormat(formats, *request);
    if (index < 0) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    return index + 1;
}

int WINAPI DescribePixelFormat(HDC dc, int format, UINT size, LPPIXELFORMATDESCRIPTOR descriptor)
{
    PlatApiCall call("DescribePixelFormat");
    if (call.fails()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0; // the descriptor stays as it was
    }
    if (!platFindDC(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::vector<PlatFormat> formats = platFormats();
    int count = static_cast<int>(formats.size());
    if (!descriptor)
        return count;
    if (format < 1 || format > count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(descriptor, &formats[static_cast<size_t>(format - 1)].pfd,
                std::min<size_t>(size, sizeof(PIXELFORMATDESCRIPTOR)));
    return count;
}

int WINAPI GetPixelFormat(HDC dc)
{
    PlatApiCall call("GetPixelFormat");
    if (call.fails()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    PlatDC *record = platFindDC(dc);
    PlatWindow *window = record ? platFindWindow(record->window) : nullptr;
    if (!window || !window->pixelFormat) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    return window->pixelFormat;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR *descriptor)
{
    (void)descriptor; // Win32 uses it only for metafiles
    PlatApiCall call("SetPixelFormat");
    if (call.fails()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    PlatDC *record = platFindDC(dc);
    PlatWindow *window = record ? platFindWindow(record->window) : nullptr;
    Display *display = platX11Display();
    if (!window || !display) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (window->pixelFormat) {
        // A window's format is set once; setting the same again is harmless.
        if (window->pixelFormat == format)
            return TRUE;
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    std::vector<PlatFormat> formats = platFormats();
    if (format < 1 || format > static_cast<int>(formats.size()) ||
        !formats[static_cast<size_t>(format - 1)].config) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    GLXFBConfig config = formats[static_cast<size_t>(format - 1)].config;
    Window child = platCreateGLChild(display, *window, config);
    if (!child) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    s_gdi.surfaces[window->xid] = PlatSurface{config, child};
    platRegisterGLChild(child, window->xid);
    window->glChild = child;
    window->pixelFormat = format;
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc)
{
    PlatApiCall call("SwapBuffers");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // nothing shown
    }
    PlatSurface *surface = platSurfaceOfDC(dc);
    if (!surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    glXSwapBuffers(platX11Display(), surface->child);
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC dc)
{
    PlatApiCall call("wglCreateContext");
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    PlatSurface *surface = platSurfaceOfDC(dc);
    if (!surface) {
        SetLastError(platFindDC(dc) ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Display *display = platX11Display();
    GLXContext context =
        glXCreateNewContext(display, surface->config, GLX_RGBA_TYPE, nullptr, True);
    if (!context) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    uintptr_t value = s_gdi.nextContext;
    s_gdi.nextContext += 16;
    s_gdi.contexts[value] = PlatGLContext{context, surface->config};
    if (!s_gdi.releaseAtUnload) {
        s_gdi.releaseAtUnload = true;
        platAtUnload(platGLReleaseAll);
    }
    return reinterpret_cast<HGLRC>(value);
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context)
{
    PlatApiCall call("wglMakeCurrent");
    if (call.fails()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE; // the thread keeps the context it had
    }
    if (!context) {
        platReleaseCurrent();
        return TRUE;
    }
    PlatGLContext *record = platFindContext(context);
    PlatSurface *surface = platSurfaceOfDC(dc);
    if (!record || !surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Display *display = platX11Display();
    PlatX11ErrorTrap trap(display);
    Bool bound = glXMakeContextCurrent(display, surface->child, surface->child, record->context);
    if (!bound || trap.failed()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    t_currentContext = context;
    t_currentDC = dc;
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context)
{
    PlatApiCall call("wglDeleteContext");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // the context stays
    }
    PlatGLContext *record = platFindContext(context);
    if (!record) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (t_currentContext == context)
        platReleaseCurrent();
    glXDestroyContext(platX11Display(), record->context);
    s_gdi.contexts.erase(reinterpret_cast<uintptr_t>(context));
    return TRUE;
}

HGLRC WINAPI wglGetCurrentContext(void)
{
    return t_currentContext;
}

HDC WINAPI wglGetCurrentDC(void)
{
    return t_currentDC;
}

} // extern "C"
