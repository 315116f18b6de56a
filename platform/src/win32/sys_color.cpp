// user32's display-element colours (GetSysColor, SetSysColors): one set for
// the whole display, kept in its display-wide records.
#include <windows.h>

#include "api_guard.h"
#include "palette_testctl.h"
#include "trace.h"
#include "win32/static_holder.h"
#include "win32/sys_color.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kElementCount = 31; // COLOR_SCROLLBAR .. COLOR_MENUBAR

} // namespace

const X11RecordItems &win32DefaultElementColors()
{
    static const X11RecordItems colors = {
        RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
        RGB(180, 180, 180), RGB(0, 0, 255),     RGB(16, 132, 208),  RGB(181, 181, 181), RGB(49, 106, 197),
        RGB(236, 233, 216),
    };
    return colors;
}

namespace {

// True for the display elements this desktop has colours for.
bool win32IsElement(int element)
{
    return element >= 0 && element < kElementCount;
}

// Writes the known elements' colours into the record; false when none is known.
bool win32SetElements(X11RecordItems &record, int count, const INT *elements, const COLORREF *colors)
{
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        if (!win32IsElement(elements[i]))
            continue; // unknown elements are skipped, as Win32 does
        record[elements[i]] = colors[i];
        changed = true;
    }
    return changed;
}

// The elements and colours a SetSysColors call names, for its trace line:
// "{15: 0xc0c0c0, 5: 0xffffff}", or the two pointers when one is missing.
std::string win32TraceElementPairs(int count, const INT *elements, const COLORREF *colors)
{
    char item[48];
    if (!elements || !colors) {
        std::snprintf(item, sizeof item, "%p, %p", static_cast<const void *>(elements),
                      static_cast<const void *>(colors));
        return item;
    }
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        std::snprintf(item, sizeof item, "%s%d: 0x%06lx", i ? ", " : "", elements[i],
                      static_cast<unsigned long>(colors[i]));
        text += item;
    }
    return text + "}";
}

// SetSysColors' rules, without its guard and trace.
BOOL win32SetSysColors(PlatApiCall &call, int count, const INT *elements, const COLORREF *colors)
{
    if (count < 0 || (count > 0 && (!elements || !colors))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // no colour changes
    }
    platNotePaletteCall("SetSysColors(" + std::to_string(count) + ")");
    x11UpdateDisplayRecord(X11DisplayRecord::ElementColors, win32DefaultElementColors(),
                           [&](X11RecordItems &record) { return win32SetElements(record, count, elements, colors); });
    return TRUE;
}

// GetSysColor without its trace: 0 for an element Win32 does not have.
DWORD win32GetSysColor(int element)
{
    if (!win32IsElement(element))
        return 0;
    win32ReclaimFromGoneHolder();
    return x11ReadDisplayRecord(X11DisplayRecord::ElementColors, win32DefaultElementColors())[element];
}

} // namespace

extern "C" {

DWORD WINAPI GetSysColor(int element)
{
    PlatApiEntry entry;
    DWORD color = win32GetSysColor(element);
    PLAT_TRACE(PLAT_TRACE_GDI, "GetSysColor(%d) = 0x%06lx", element, static_cast<unsigned long>(color));
    return color;
}

// Unlike Win32, no WM_SYSCOLORCHANGE is sent from here: programs that change
// the colours announce the change themselves (by posting it to
// HWND_BROADCAST), and a second, synchronous announcement would make every
// window rebuild its palette twice, once in the middle of the caller's change.
BOOL WINAPI SetSysColors(int count, const INT *elements, const COLORREF *colors)
{
    PlatApiCall call("SetSysColors");
    const BOOL result = win32SetSysColors(call, count, elements, colors);
    PLAT_TRACE(PLAT_TRACE_GDI, "SetSysColors(%d, %s) = %s", count,
               win32TraceElementPairs(count, elements, colors).c_str(), platTraceBool(result).c_str());
    return result;
}

} // extern "C"
