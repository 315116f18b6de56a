// w32shot: saves the whole X display (its root window) as a PNG file.
//   w32shot OUTPUT.png
#include "png.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: w32shot OUTPUT.png\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "w32shot: cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage *image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "w32shot: cannot read the screen\n");
        return 1;
    }
    int rs, rb, gs, gb, bs, bb;
    maskShape(image->red_mask, rs, rb);
    maskShape(image->green_mask, gs, gb);
    maskShape(image->blue_mask, bs, bb);
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            rgb.push_back(channel(pixel, rs, rb));
            rgb.push_back(channel(pixel, gs, gb));
            rgb.push_back(channel(pixel, bs, bb));
        }
    bool ok = w32testWritePng(argv[1], image->width, image->height, rgb);
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!ok) {
        std::fprintf(stderr, "w32shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
