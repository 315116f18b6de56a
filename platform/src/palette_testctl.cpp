// Test controls of the palette display: which display is simulated, putting
// the display-wide colours back, and the record of palette calls.
//
// Beside the other test controls rather than in the Win32 tier: they are no
// Win32 API, production code never calls them, and they reach past the
// Win32 rules straight to the display's records.
#include "palette_testctl.h"

#include "pure/palette.h"
#include "trace.h"
#include "x11/palette_display.h"

#include <w32test.h>

#include <mutex>

namespace {

// Calls recorded for tests, one per line.
struct PlatPaletteCallRecord {
    std::mutex lock;
    bool recording = false;
    std::string calls;
};

// The process's record, made on first use.
PlatPaletteCallRecord &platPaletteCallRecord()
{
    static PlatPaletteCallRecord record;
    return record;
}

} // namespace

void platNotePaletteCall(const std::string &call)
{
    PlatPaletteCallRecord &record = platPaletteCallRecord();
    std::lock_guard<std::mutex> guard(record.lock);
    if (record.recording)
        record.calls += call + "\n";
}

extern "C" {

void w32testSetPaletteDisplay(int colorBits, BOOL needSystemPalette)
{
    const PurePaletteDisplay display = purePaletteDisplayFor(colorBits, needSystemPalette != FALSE);
    PLAT_TRACE(PLAT_TRACE_GDI, "w32testSetPaletteDisplay(%d, %d): %d bits%s", colorBits, needSystemPalette,
               display.colorBits, display.needSystemPalette ? ", system palette needed" : "");
    x11UpdateDisplayRecord(X11DisplayRecord::PaletteDisplay, purePackPaletteDisplay({}),
                           [&display](X11RecordItems &items) {
                               items = purePackPaletteDisplay(display);
                               return true;
                           });
    // Another display: its system palette starts fresh.
    x11ResetDisplayRecord(X11DisplayRecord::SystemPalette);
}

void w32testRecordPaletteCalls(BOOL record)
{
    PlatPaletteCallRecord &state = platPaletteCallRecord();
    std::lock_guard<std::mutex> guard(state.lock);
    state.recording = record != FALSE;
    if (record)
        state.calls.clear();
}

int w32testPaletteCalls(char *text, int size)
{
    PlatPaletteCallRecord &state = platPaletteCallRecord();
    std::lock_guard<std::mutex> guard(state.lock);
    const int length = static_cast<int>(state.calls.size());
    if (text && size > 0) {
        const int copied = length < size - 1 ? length : size - 1;
        state.calls.copy(text, static_cast<size_t>(copied));
        text[copied] = '\0';
    }
    return length;
}

void w32testResetDisplayColors(void)
{
    PLAT_TRACE(PLAT_TRACE_GDI, "w32testResetDisplayColors()");
    x11ResetDisplayRecord(X11DisplayRecord::SystemPalette);
    x11ResetDisplayRecord(X11DisplayRecord::ElementColors);
    x11ResetDisplayRecord(X11DisplayRecord::TakeoverColors);
}

} // extern "C"
