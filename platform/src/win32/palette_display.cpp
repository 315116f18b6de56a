// The palette display as the Win32 tier sees it, and the pixel formats the
// simulated one reports (palette_display.h).
#include "win32/palette_display.h"

#include <windows.h>

#include "api_guard.h"
#include "win32/upcalls.h"
#include "x11/palette_display.h"

namespace {

// The system palette's record before anyone changed it.
X11RecordItems win32FreshSystemRecord()
{
    return purePackSystemPalette(pureFreshSystemPalette());
}

} // namespace

PurePaletteDisplay win32CurrentPaletteDisplay()
{
    return pureUnpackPaletteDisplay(
        x11ReadDisplayRecord(X11DisplayRecord::PaletteDisplay, purePackPaletteDisplay({})));
}

bool win32IsPaletteDisplay()
{
    return win32CurrentPaletteDisplay().colorBits != 0;
}

PureSystemPalette win32ReadSystemPalette()
{
    return pureUnpackSystemPalette(
        x11ReadDisplayRecord(X11DisplayRecord::SystemPalette, win32FreshSystemRecord()));
}

void win32ChangeSystemPalette(const std::function<bool(PureSystemPalette &)> &change)
{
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
    uint32_t tag = 0;
    x11UpdateDisplayRecord(X11DisplayRecord::PaletteSerial, {0}, [&tag](X11RecordItems &record) {
        tag = pureNextOwnerTag(record[0]);
        record[0] = tag;
        return true;
    });
    return tag;
}

std::vector<PIXELFORMATDESCRIPTOR> win32SimulatedPixelFormats()
{
    return purePaletteDisplayFormats(win32CurrentPaletteDisplay());
}

void win32PaletteOnRootProperty(unsigned long atom)
{
    // Every palette call reads the display-wide records from the server
    // afresh, so a change made elsewhere leaves nothing stale to drop here.
    (void)atom;
}
