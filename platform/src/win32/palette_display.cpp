// The palette display as the Win32 tier sees it, and the pixel formats the
// simulated one reports (palette_display.h).
#include "win32/palette_display.h"

#include <windows.h>

#include "api_guard.h"
#include "win32/upcalls.h"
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
    return platUnpackPaletteDisplay(
        x11ReadDisplayRecord(X11DisplayRecord::PaletteDisplay, platPackPaletteDisplay({})));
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

std::vector<PIXELFORMATDESCRIPTOR> platSimulatedPixelFormats()
{
    return platPaletteDisplayFormats(platCurrentPaletteDisplay());
}

void platPaletteOnRootProperty(unsigned long atom)
{
    // Every palette call reads the display-wide records from the server
    // afresh, so a change made elsewhere leaves nothing stale to drop here.
    (void)atom;
}
