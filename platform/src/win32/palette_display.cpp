// The palette display as the Win32 tier sees it, and the pixel formats the
// simulated one reports (palette_display.h).
#include "win32/palette_display.h"

#include <windows.h>

#include <algorithm>

#include "api_guard.h"
#include "win32/upcalls.h"
#include "win32/dc.h"
#include "x11/colormap.h"
#include "x11/glx.h"
#include "x11/palette_display.h"

namespace {

// The system palette's record before anyone changed it.
X11RecordItems platFreshSystemRecord()
{
    return platPackSystemPalette(platFreshSystemPalette());
}

} // namespace

PlatPaletteDisplay platCurrentPaletteDisplay()
{
    const PlatPaletteDisplay simulated = platUnpackPaletteDisplay(
        x11ReadDisplayRecord(X11DisplayRecord::PaletteDisplay, platPackPaletteDisplay({})));
    if (simulated.colorBits != 0)
        return simulated;
    return platIsRealPaletteDisplay() ? platPaletteDisplayFor(8, false) : PlatPaletteDisplay{};
}

bool platIsRealPaletteDisplay()
{
    return x11PaletteScreen();
}

bool platIsPaletteDisplay()
{
    return platCurrentPaletteDisplay().colorBits != 0;
}

PlatSystemPalette platReadSystemPalette()
{
    return platUnpackSystemPalette(
        x11ReadDisplayRecord(X11DisplayRecord::SystemPalette, platFreshSystemRecord()));
}

void platChangeSystemPalette(const std::function<bool(PlatSystemPalette &)> &change)
{
    x11UpdateDisplayRecord(X11DisplayRecord::SystemPalette, platFreshSystemRecord(),
                           [&change](X11RecordItems &record) {
                               PlatSystemPalette sys = platUnpackSystemPalette(record);
                               if (!change(sys))
                                   return false;
                               record = platPackSystemPalette(sys);
                               return true;
                           });
}

uint32_t platNewOwnerTag()
{
    uint32_t tag = 0;
    x11UpdateDisplayRecord(X11DisplayRecord::PaletteSerial, {0}, [&tag](X11RecordItems &record) {
        tag = platNextOwnerTag(record[0]);
        record[0] = tag;
        return true;
    });
    return tag;
}

std::vector<PIXELFORMATDESCRIPTOR> platPaletteDisplayPixelFormats()
{
    std::vector<PIXELFORMATDESCRIPTOR> formats =
        platPaletteDisplayFormats(platCurrentPaletteDisplay());
    // Mesa renders no colour-index GL: a real screen offers RGBA alone.
    if (platIsRealPaletteDisplay())
        formats.erase(std::remove_if(formats.begin(), formats.end(),
                                     [](const PIXELFORMATDESCRIPTOR &pfd) {
                                         return pfd.iPixelType != PFD_TYPE_RGBA;
                                     }),
                      formats.end());
    return formats;
}

void platShowSystemPalette(HDC dc, const PlatSystemPalette &sys,
                           const std::vector<uint8_t> *shownAt)
{
    HWND window = platWindowFromDC(dc);
    if (!window || !platIsRealPaletteDisplay())
        return;
    x11StoreWindowColors(window, sys.colors.data());
    if (!shownAt)
        return;
    const auto map = platFramePixelMap(sys, *shownAt);
    x11GlxSetPixelMap(window, map.data());
}

void platPaletteOnRootProperty(unsigned long atom)
{
    // Every palette call reads the display-wide records from the server
    // afresh, so a change made elsewhere leaves nothing stale to drop here.
    (void)atom;
}
