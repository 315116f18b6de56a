// The palette display as the Win32 tier sees it, and the pixel formats the
// simulated one reports (palette_display.h).
#include "win32/palette_display.h"

#include <windows.h>

#include <algorithm>

#include "win32/dc.h"
#include "x11/colormap.h"
#include "x11/glx.h"
#include "x11/palette_display.h"

namespace {

// The system palette's record before anyone changed it.
X11RecordItems win32FreshSystemRecord()
{
    return purePackSystemPalette(pureFreshSystemPalette());
}

} // namespace

// A test's simulated display wins: the record is read with an empty packed display as its default,
// so zero colour bits there means none was set. The real screen then decides, giving
// purePaletteDisplayFor(8, false) on a palette screen and an empty display otherwise.
PurePaletteDisplay win32CurrentPaletteDisplay()
{
    const PurePaletteDisplay simulated =
        pureUnpackPaletteDisplay(x11ReadDisplayRecord(X11DisplayRecord::PaletteDisplay, purePackPaletteDisplay({})));
    if (simulated.colorBits != 0)
        return simulated;
    return win32IsRealPaletteDisplay() ? purePaletteDisplayFor(8, false) : PurePaletteDisplay{};
}

bool win32IsRealPaletteDisplay()
{
    return x11PaletteScreen();
}

bool win32IsPaletteDisplay()
{
    return win32CurrentPaletteDisplay().colorBits != 0;
}

PureSystemPalette win32ReadSystemPalette()
{
    return pureUnpackSystemPalette(x11ReadDisplayRecord(X11DisplayRecord::SystemPalette, win32FreshSystemRecord()));
}

void win32ChangeSystemPalette(const std::function<bool(PureSystemPalette &)> &change)
{
    // The fresh system palette is the default record when none is stored yet. The lambda repacks
    // and writes the palette back only when `change` reports a change.
    x11UpdateDisplayRecord(X11DisplayRecord::SystemPalette, win32FreshSystemRecord(),
                           [&change](X11RecordItems &record) {
                               PureSystemPalette sys = pureUnpackSystemPalette(record);
                               if (!change(sys))
                                   return false;
                               record = purePackSystemPalette(sys);
                               return true;
                           });
}

uint32_t win32NewOwnerTag()
{
    // The tag stays 0 if the update never runs the lambda.
    uint32_t tag = 0;
    // The serial record starts as {0}. The next tag is derived from the stored one and stored back
    // within this one update, so reading and advancing the serial form a single step.
    x11UpdateDisplayRecord(X11DisplayRecord::PaletteSerial, {0}, [&tag](X11RecordItems &record) {
        tag = pureNextOwnerTag(record[0]);
        record[0] = tag;
        return true;
    });
    return tag;
}

std::vector<PIXELFORMATDESCRIPTOR> win32PaletteDisplayPixelFormats()
{
    std::vector<PIXELFORMATDESCRIPTOR> formats = purePaletteDisplayFormats(win32CurrentPaletteDisplay());
    // Mesa renders no colour-index GL: a real screen offers RGBA alone.
    if (win32IsRealPaletteDisplay())
        formats.erase(std::remove_if(formats.begin(), formats.end(),
                                     [](const PIXELFORMATDESCRIPTOR &pfd) { return pfd.iPixelType != PFD_TYPE_RGBA; }),
                      formats.end());
    return formats;
}

void win32ShowSystemPalette(HDC dc, const PureSystemPalette &sys, const std::vector<uint8_t> *shownAt)
{
    HWND window = win32WindowFromDC(dc);
    // Nothing is shown without a window or on a simulated display, whose palette no real colormap
    // displays.
    if (!window || !win32IsRealPaletteDisplay())
        return;
    x11StoreWindowColors(window, sys.colors.data());
    // Without `shownAt`, the GL pixel map keeps whatever it held before.
    if (!shownAt)
        return;
    const auto map = pureFramePixelMap(sys, *shownAt);
    x11GlxSetPixelMap(window, map.data());
}
