#include "installed_colors.h"

std::vector<uint8_t> w32testInstalledColors(Display *display, int cells)
{
    int count = 0;
    Colormap *installed = XListInstalledColormaps(display, DefaultRootWindow(display), &count);
    Colormap colormap = installed && count > 0 ? installed[0] : DefaultColormap(display, DefaultScreen(display));
    if (installed)
        XFree(installed);
    std::vector<XColor> colors(static_cast<size_t>(cells));
    for (int i = 0; i < cells; ++i)
        colors[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
    XQueryColors(display, colormap, colors.data(), cells);
    std::vector<uint8_t> rgb;
    for (const XColor &color : colors) {
        rgb.push_back(static_cast<uint8_t>(color.red >> 8));
        rgb.push_back(static_cast<uint8_t>(color.green >> 8));
        rgb.push_back(static_cast<uint8_t>(color.blue >> 8));
    }
    return rgb;
}
