// The layer's colormaps on an 8-bit PseudoColor screen (colormap.h).
#include "x11/colormap.h"

#include "x11/driver.h"
#include "x11/window.h"

#include <X11/Xutil.h>

#include <map>

namespace {

// Each top-level window's own colormap.
std::map<Window, Colormap> s_colormaps;

// The window's colormap, made and set on it (and its GL child) on first use.
Colormap x11OwnColormap(Display *display, Window xid)
{
    // Each window keeps one colormap from its first store on, so later calls write into the same
    // cells and any window with an entry here already has it set.
    auto it = s_colormaps.find(xid);
    if (it != s_colormaps.end())
        return it->second;
    X11ErrorTrap trap(display);
    // AllocAll makes every cell of the new colormap writable, which the 256-cell XStoreColors
    // below relies on.
    Colormap colormap =
        XCreateColormap(display, DefaultRootWindow(display), DefaultVisual(display, DefaultScreen(display)), AllocAll);
    XSetWindowColormap(display, xid, colormap);
    if (Window child = x11GlxChildOf(xid))
        XSetWindowColormap(display, child, colormap);
    // A window that has gone away yields None and nothing is cached, so the next call makes a
    // colormap again.
    if (trap.failed())
        return None;
    s_colormaps[xid] = colormap;
    return colormap;
}

} // namespace

bool x11PaletteScreen()
{
    Display *display = x11Display();
    if (!display)
        return false;
    // A PseudoColor visual: its class says so, ours to read through Xutil.
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display)));
    int count = 0;
    // The default visual is looked up by its id alone, so at most one entry is expected and only
    // the first is read.
    XVisualInfo *info = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    // Depth 8 is required because callers store and read exactly 256 cells.
    const bool pseudo = info && count > 0 && info->c_class == PseudoColor && info->depth == 8;
    if (info)
        XFree(info);
    return pseudo;
}

bool x11StoreWindowColors(HWND window, const uint32_t *colors)
{
    const auto [display, xid] = x11Target(window);
    if (!display || xid == None || !x11PaletteScreen())
        return false;
    Colormap colormap = x11OwnColormap(display, xid);
    if (colormap == None)
        return false;
    XColor cells[256];
    for (int i = 0; i < 256; ++i) {
        cells[i].pixel = static_cast<unsigned long>(i);
        // 8-bit components fill X's 16 bits: 0xAB becomes 0xABAB.
        cells[i].red = static_cast<unsigned short>((colors[i] & 0xFF) * 257);
        cells[i].green = static_cast<unsigned short>(((colors[i] >> 8) & 0xFF) * 257);
        cells[i].blue = static_cast<unsigned short>(((colors[i] >> 16) & 0xFF) * 257);
        cells[i].flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(display, colormap, cells, 256);
    // Only the active window's colours reach the screen at once; the others wait for their
    // activation.
    if (x11ActiveWindow() == window)
        x11InstallWindowColors(window);
    XFlush(display);
    return true;
}

void x11InstallWindowColors(HWND window)
{
    const auto [display, xid] = x11Target(window);
    auto it = s_colormaps.find(xid);
    // Under a window manager nothing is installed here, since the manager installs the colormap
    // set on the window.
    if (!display || it == s_colormaps.end() || x11HasWindowManager())
        return;
    XInstallColormap(display, it->second);
    XFlush(display);
}

std::vector<uint32_t> x11InstalledColors()
{
    std::vector<uint32_t> colors;
    Display *display = x11Display();
    if (!display || !x11PaletteScreen())
        return colors;
    // The first colormap of the installed list is the only one read.
    const Colormap installed = x11InstalledColormap(display);
    if (installed == None)
        return colors;
    XColor cells[256];
    for (int i = 0; i < 256; ++i)
        cells[i].pixel = static_cast<unsigned long>(i);
    XQueryColors(display, installed, cells, 256);
    for (const XColor &cell : cells)
        colors.push_back(static_cast<uint32_t>((cell.red >> 8) | ((cell.green >> 8) << 8) | ((cell.blue >> 8) << 16)));
    return colors;
}

void x11ForgetColormap(Window xid)
{
    auto it = s_colormaps.find(xid);
    if (it == s_colormaps.end())
        return;
    // Without a display the entry is only erased, with no colormap freed.
    if (Display *display = x11Display())
        XFreeColormap(display, it->second);
    s_colormaps.erase(it);
}

Colormap x11InstalledColormap(Display *display)
{
    int count = 0;
    Colormap *installed = XListInstalledColormaps(display, DefaultRootWindow(display), &count);
    const Colormap colormap = installed && count > 0 ? installed[0] : None;
    if (installed)
        XFree(installed);
    return colormap;
}
