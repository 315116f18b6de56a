// Looks at a window from outside through a display connection of its own, as
// another program on the desktop would.
#include "w32probe.h"

#include "installed_colors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

namespace {

// A connection of the probe's own, opened per call and closed with it.
struct ProbeDisplay {
    // The probe's own connection, named by the DISPLAY environment variable; null when it cannot
    // be opened, which each caller checks before using it.
    Display *display = XOpenDisplay(nullptr);
    ~ProbeDisplay()
    {
        if (display)
            XCloseDisplay(display);
    }
};

// Our layer's window handles are the X window ids.
Window xidOf(HWND window)
{
    return static_cast<Window>(reinterpret_cast<uintptr_t>(window));
}

// Scales one masked channel to 0..255. Example: mask 0xF800 gives shift 11 and max 31, so a field
// value of 16 gives 16 * 255 / 31 = 131.
int channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask would never end the shift search and would make max zero.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long value = (pixel & mask) >> shift;
    unsigned long max = mask >> shift;
    return static_cast<int>(value * 255 / max);
}

} // namespace

// True only when the default visual is PseudoColor and the default depth is 8.
extern "C" BOOL w32probePaletteScreen(void)
{
    ProbeDisplay probe;
    if (!probe.display)
        return FALSE;
    const int screen = DefaultScreen(probe.display);
    return DefaultVisual(probe.display, screen)->c_class == PseudoColor && DefaultDepth(probe.display, screen) == 8;
}

// Checks only the depth, not the visual class. rgb must have room for every byte of the returned
// table, since all of it is copied.
extern "C" BOOL w32probeInstalledColors(unsigned char *rgb)
{
    ProbeDisplay probe;
    if (!probe.display || DefaultDepth(probe.display, DefaultScreen(probe.display)) != 8)
        return FALSE;
    const std::vector<uint8_t> colors = w32testInstalledColors(probe.display, 256);
    std::memcpy(rgb, colors.data(), colors.size());
    return TRUE;
}

extern "C" BOOL w32probeReadClient(HWND window, int x, int y, int width, int height, unsigned char *rgb)
{
    ProbeDisplay probe;
    if (!probe.display)
        return FALSE;
    XSync(probe.display, False);
    Window root = DefaultRootWindow(probe.display);
    int rootX = 0, rootY = 0;
    Window child;
    // Maps the client point to root coordinates. This fails when the window is on another screen
    // than the root.
    if (!XTranslateCoordinates(probe.display, xidOf(window), root, x, y, &rootX, &rootY, &child))
        return FALSE;
    // The screen, not the window: what is visible there, GL child windows included.
    XImage *image = XGetImage(probe.display, root, rootX, rootY, width, height, AllPlanes, ZPixmap);
    if (!image)
        return FALSE;
    // A palette screen shows each pixel through the installed colormap.
    std::vector<unsigned char> cells;
    // The table holds three bytes per colormap cell, with 1 << depth cells asked for.
    if (image->depth <= 8)
        cells = w32testInstalledColors(probe.display, 1 << image->depth);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            // The output is row-major with three bytes per pixel, so rgb needs width * height * 3
            // bytes. Example: width 4, row 1, column 2 gives offset (4 + 2) * 3 = 18.
            unsigned char *out = rgb + (static_cast<size_t>(row) * width + column) * 3;
            if (!cells.empty()) {
                // The index is taken modulo the number of cells, so it always stays inside the
                // table.
                std::memcpy(out, &cells[(pixel % (cells.size() / 3)) * 3], 3);
                continue;
            }
            out[0] = static_cast<unsigned char>(channel(pixel, image->red_mask));
            out[1] = static_cast<unsigned char>(channel(pixel, image->green_mask));
            out[2] = static_cast<unsigned char>(channel(pixel, image->blue_mask));
        }
    }
    // The display is closed when probe goes out of scope at return.
    XDestroyImage(image);
    return TRUE;
}

extern "C" BOOL w32probeClientSize(HWND window, int *width, int *height)
{
    ProbeDisplay probe;
    XWindowAttributes attributes;
    if (!probe.display || !XGetWindowAttributes(probe.display, xidOf(window), &attributes))
        return FALSE;
    *width = attributes.width;
    *height = attributes.height;
    return TRUE;
}

extern "C" BOOL w32probeWindowClass(HWND window, char *name, int size)
{
    ProbeDisplay probe;
    if (!probe.display || size <= 0)
        return FALSE;
    // Zeroed so that fields the call leaves unset stay null for the frees below.
    XClassHint hint = {};
    if (!XGetClassHint(probe.display, xidOf(window), &hint))
        return FALSE;
    // A long class name is cut to size - 1 characters. With size 1 the result is empty.
    std::strncpy(name, hint.res_class ? hint.res_class : "", static_cast<size_t>(size) - 1);
    name[size - 1] = '\0';
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return TRUE;
}

extern "C" BOOL w32probeCloseWindow(HWND window)
{
    ProbeDisplay probe;
    if (!probe.display)
        return FALSE;
    // A WM_DELETE_WINDOW protocol message asks the window's program to close the window itself
    // rather than destroying it from outside.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = xidOf(window);
    event.xclient.message_type = XInternAtom(probe.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(probe.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window.
    Status sent = XSendEvent(probe.display, xidOf(window), False, NoEventMask, &event);
    // Ensures the request reaches the server before the destructor closes the connection.
    XSync(probe.display, False);
    return sent != 0;
}
