// w32shot: saves the X display as a PNG file, or one window of it.
//   w32shot OUTPUT.png                               the whole display
//   w32shot --title TITLE [--wait SECONDS] OUTPUT.png one top-level window
// With --title it waits (20 s unless told otherwise) for a viewable window of
// that title which shows more than one colour, then saves what the screen
// shows in its area (GL child windows included). Exit code 0 when saved,
// 1 when the window never appeared or never drew, 2 for bad usage.
#include "installed_colors.h"
#include "png.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Position of the lowest set bit and the width of a channel mask.
void maskShape(unsigned long mask, int &shift, int &bits)
{
    shift = 0;
    bits = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

uint8_t channel(unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    return static_cast<uint8_t>(value * 255 / ((1ul << bits) - 1));
}

// An area of the root window, read as RGB rows.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // True when some pixel differs from the first one.
    bool varied() const
    {
        for (size_t i = 3; i < rgb.size(); ++i)
            if (rgb[i] != rgb[i % 3])
                return true;
        return false;
    }
};

// An indexed image as RGB rows, its pixels looked up in the installed colormap.
void readThroughColormap(Display *display, XImage &image, Shot &shot)
{
    const int cells = 1 << image.depth;
    const std::vector<uint8_t> colors = w32testInstalledColors(display, cells);
    shot.width = image.width;
    shot.height = image.height;
    shot.rgb.clear();
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            const size_t at = (XGetPixel(&image, column, row) % static_cast<unsigned long>(cells)) * 3;
            shot.rgb.insert(shot.rgb.end(), colors.begin() + static_cast<long>(at),
                            colors.begin() + static_cast<long>(at) + 3);
        }
}

// Reads the area of the root window; false when the server refuses.
bool readRoot(Display *display, int x, int y, int width, int height, Shot &shot)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    // An 8-bit palette screen shows each pixel through the installed colormap.
    if (image->depth <= 8) {
        readThroughColormap(display, *image, shot);
        XDestroyImage(image);
        return true;
    }
    int rs, rb, gs, gb, bs, bb;
    maskShape(image->red_mask, rs, rb);
    maskShape(image->green_mask, gs, gb);
    maskShape(image->blue_mask, bs, bb);
    shot.width = image->width;
    shot.height = image->height;
    shot.rgb.clear();
    shot.rgb.reserve(static_cast<size_t>(image->width) * image->height * 3);
    for (int row = 0; row < image->height; ++row)
        for (int column = 0; column < image->width; ++column) {
            unsigned long pixel = XGetPixel(image, column, row);
            shot.rgb.push_back(channel(pixel, rs, rb));
            shot.rgb.push_back(channel(pixel, gs, gb));
            shot.rgb.push_back(channel(pixel, bs, bb));
        }
    XDestroyImage(image);
    return true;
}

// The first window below `parent` (depth first) whose WM_NAME is `title`;
// a window manager's frame holds the program's window one level down.
Window findTitled(Display *display, Window parent, const char *title)
{
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0)
                found = children[i];
            XFree(name);
        }
        if (found == None)
            found = findTitled(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

// Ignores errors of windows that vanish while they are looked at.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// Reads the window's area on the screen, clipped to the screen; false while
// it is not viewable.
bool readWindow(Display *display, Window window, Shot &shot)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    Window root = DefaultRootWindow(display), child;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return false;
    int right = std::min(x + attributes.width, DisplayWidth(display, DefaultScreen(display)));
    int bottom = std::min(y + attributes.height, DisplayHeight(display, DefaultScreen(display)));
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (right <= x || bottom <= y)
        return false;
    return readRoot(display, x, y, right - x, bottom - y, shot);
}

} // namespace

int main(int argc, char **argv)
{
    const char *title = nullptr;
    const char *output = nullptr;
    double wait = 20;
    bool usable = true;
    for (int i = 1; i < argc && usable; ++i) {
        if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc)
            title = argv[++i];
        else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc)
            wait = std::atof(argv[++i]);
        else if (!output && argv[i][0] != '-')
            output = argv[i];
        else
            usable = false;
    }
    if (!usable || !output) {
        std::fprintf(stderr, "usage: w32shot [--title TITLE [--wait SECONDS]] OUTPUT.png\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "w32shot: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);

    Shot shot;
    int status = 0;
    if (!title) {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, DefaultRootWindow(display), &attributes);
        if (!readRoot(display, 0, 0, attributes.width, attributes.height, shot)) {
            std::fprintf(stderr, "w32shot: cannot read the screen\n");
            status = 1;
        }
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
        bool seen = false, drawn = false;
        for (;;) {
            Window window = findTitled(display, DefaultRootWindow(display), title);
            if (window != None && readWindow(display, window, shot)) {
                seen = true;
                drawn = shot.varied();
            }
            if (drawn || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!seen) {
            std::fprintf(stderr, "w32shot: no window titled \"%s\" within %g s\n", title, wait);
            status = 1;
        } else if (!drawn) {
            std::fprintf(stderr, "w32shot: the window \"%s\" shows nothing drawn after %g s\n", title, wait);
            status = 1;
        }
    }
    XCloseDisplay(display);
    if (!shot.rgb.empty() && !w32testWritePng(output, shot.width, shot.height, shot.rgb)) {
        std::fprintf(stderr, "w32shot: cannot write %s\n", output);
        return 1;
    }
    return status;
}
