// The benchmark reference: a GL window straight on Xlib and GLX, with its own
// display connection, and nothing in between.
#include "glxref.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// State of the single reference window; every handle starts at zero, so glxRefClose can tell which
// parts exist.
struct GlxRefState {
    Display *display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;
};

GlxRefState s_ref;

// Waits until the server has mapped the window, so the first frame is visible.
void waitForMap()
{
    XEvent event;
    // Other events read before the MapNotify are thrown away; the MapNotify arrives only because
    // StructureNotifyMask is set at creation.
    do {
        XNextEvent(s_ref.display, &event);
    } while (event.type != MapNotify || event.xmap.window != s_ref.window);
}

} // namespace

bool glxRefOpen(int x, int y, int width, int height, int depthBits)
{
    s_ref.display = XOpenDisplay(nullptr);
    if (!s_ref.display)
        return false;
    int screen = DefaultScreen(s_ref.display);
    // The list ends with None; depthBits is a minimum, so a deeper buffer may be chosen.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                        8,        GLX_DEPTH_SIZE,   depthBits,    None};
    XVisualInfo *visual = glXChooseVisual(s_ref.display, screen, attributes);
    if (!visual) {
        // Only the connection exists yet, so this just closes it.
        glxRefClose();
        return false;
    }
    Window root = RootWindow(s_ref.display, screen);
    s_ref.colormap = XCreateColormap(s_ref.display, root, visual->visual, AllocNone);
    XSetWindowAttributes set = {};
    set.colormap = s_ref.colormap;
    set.event_mask = StructureNotifyMask | ExposureMask | KeyPressMask | ButtonPressMask;
    s_ref.window = XCreateWindow(s_ref.display, root, x, y, width, height, 0, visual->depth, InputOutput,
                                 visual->visual, CWColormap | CWEventMask, &set);
    XStoreName(s_ref.display, s_ref.window, "GLX reference");
    XMapWindow(s_ref.display, s_ref.window);
    waitForMap();
    // Made only after the map wait; True asks for direct rendering.
    s_ref.context = glXCreateContext(s_ref.display, visual, nullptr, True);
    // The visual info is freed only after the context is made from it.
    XFree(visual);
    if (!s_ref.context || !glXMakeCurrent(s_ref.display, s_ref.window, s_ref.context)) {
        glxRefClose();
        return false;
    }
    return true;
}

bool glxRefMakeCurrent(void)
{
    // False before a successful glxRefOpen or after glxRefClose, when there is no context.
    return s_ref.context && glXMakeCurrent(s_ref.display, s_ref.window, s_ref.context);
}

void glxRefPump(void)
{
    // Events are discarded unread, so the queue never grows while a benchmark runs.
    while (XPending(s_ref.display)) {
        XEvent event;
        XNextEvent(s_ref.display, &event);
    }
}

void glxRefSwap(void)
{
    glXSwapBuffers(s_ref.display, s_ref.window);
}

void glxRefClose(void)
{
    if (!s_ref.display)
        return;
    if (s_ref.context) {
        // The context is unbound first only when it is current on this thread.
        if (glXGetCurrentContext() == s_ref.context)
            glXMakeCurrent(s_ref.display, None, nullptr);
        glXDestroyContext(s_ref.display, s_ref.context);
    }
    if (s_ref.window)
        XDestroyWindow(s_ref.display, s_ref.window);
    if (s_ref.colormap)
        XFreeColormap(s_ref.display, s_ref.colormap);
    XCloseDisplay(s_ref.display);
    // The reset makes a second close return early and lets glxRefOpen start afresh.
    s_ref = GlxRefState{};
}
