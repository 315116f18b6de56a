// gdi32's palettes: CreatePalette, SelectPalette, RealizePalette,
// UnrealizeObject, GetPaletteEntries, GetSystemPaletteEntries and
// Get/SetSystemPaletteUse, with the stock palette and DeleteObject's part for
// the rest of the layer.
//
// Logical palettes and the palette selected into each device context are
// per-process objects, as GDI objects are on Win32. The system palette is
// display-wide (win32/palette_display.h).
#include "win32/palette_object.h"

#include <windows.h>

#include "api_guard.h"
#include "palette_testctl.h"
#include "pure/palette.h"
#include "trace.h"
#include "win32/dc.h"
#include "win32/palette_display.h"
#include "win32/static_holder.h"
#include "x11/palette_display.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr WORD kPaletteVersion = 0x300;
constexpr UINT kMaxEntries = 1024;

// Palette handles are small tagged values looked up in the process's table;
// the stock default palette is the tag itself.
constexpr uintptr_t kPaletteHandleBase = 0x50A10000u;

struct Win32LogicalPalette {
    std::vector<PALETTEENTRY> entries;
    uint32_t ownerTag = 0; // marks the system entries this palette holds
};

struct Win32DcPalette {
    HPALETTE selected = nullptr; // null: the stock default palette
    bool background = false;
};

// The process's palettes and what each device context selects.
struct Win32PaletteTable {
    std::mutex lock;
    std::map<uintptr_t, Win32LogicalPalette> palettes; // keyed by handle value
    uintptr_t nextSerial = 1;
    std::map<HDC, Win32DcPalette> dcs;
};

// The process's one table, made on first use.
Win32PaletteTable &win32PaletteTable()
{
    static Win32PaletteTable table;
    return table;
}

// ---- Handles ----

// The stock default palette's handle.
HPALETTE win32StockPaletteHandle()
{
    return reinterpret_cast<HPALETTE>(kPaletteHandleBase);
}

// The palette a handle names, the stock one included; null when it names
// none. Call with the table's lock held.
const Win32LogicalPalette *win32FindPaletteLocked(HPALETTE palette)
{
    static const Win32LogicalPalette stock = [] {
        Win32LogicalPalette p;
        p.entries.assign(pureStandardStatics().begin(), pureStandardStatics().end());
        p.ownerTag = 0; // the default palette only ever uses static entries
        return p;
    }();
    if (palette == win32StockPaletteHandle())
        return &stock;
    const auto &palettes = win32PaletteTable().palettes;
    auto it = palettes.find(reinterpret_cast<uintptr_t>(palette));
    return it != palettes.end() ? &it->second : nullptr;
}

// What a realization on `dc` lays in: the selected palette's entries and tag,
// and whether in the foreground. False when the palette is gone.
bool win32RealizationOf(HDC dc, Win32LogicalPalette &palette, bool &foreground)
{
    Win32PaletteTable &table = win32PaletteTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.dcs.find(dc);
    const Win32DcPalette state = it != table.dcs.end() ? it->second : Win32DcPalette{};
    const Win32LogicalPalette *found =
        win32FindPaletteLocked(state.selected ? state.selected : win32StockPaletteHandle());
    if (!found)
        return false;
    palette = *found;
    // Simplification: the window's activation is not checked; the caller's
    // choice of foreground or forced background decides.
    foreground = !state.background;
    return true;
}

// ---- Trace texts ----

// A palette record as a trace argument: where it is, its version and size.
std::string win32TracePaletteRecord(const LOGPALETTE *record)
{
    if (!record)
        return "NULL";
    char text[64];
    std::snprintf(text, sizeof text, "%p {version 0x%x, %u entries}", static_cast<const void *>(record),
                  record->palVersion, record->palNumEntries);
    return text;
}

// A static-colour use (or SetSystemPaletteUse's answer) by its name.
std::string win32TraceUseName(UINT use)
{
    switch (use) {
    case SYSPAL_ERROR:
        return "SYSPAL_ERROR";
    case SYSPAL_STATIC:
        return "SYSPAL_STATIC";
    case SYSPAL_NOSTATIC:
        return "SYSPAL_NOSTATIC";
    }
    return std::to_string(use);
}

// A count of entries, or GDI_ERROR.
std::string win32TraceCount(UINT count)
{
    return count == GDI_ERROR ? "GDI_ERROR" : std::to_string(count);
}

// ---- The calls' rules, without their guards and traces ----

// A new logical palette from a LOGPALETTE record, which must be well formed.
HPALETTE win32CreatePalette(PlatApiCall &call, const LOGPALETTE *record)
{
    if (!record || record->palVersion != kPaletteVersion || record->palNumEntries == 0 ||
        record->palNumEntries > kMaxEntries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Win32LogicalPalette palette;
    palette.entries.assign(record->palPalEntry, record->palPalEntry + record->palNumEntries);
    palette.ownerTag = win32NewOwnerTag();
    Win32PaletteTable &table = win32PaletteTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const uintptr_t handle = kPaletteHandleBase + table.nextSerial++;
    table.palettes.emplace(handle, std::move(palette));
    return reinterpret_cast<HPALETTE>(handle);
}

// Selects a palette into a device context; answers the one it replaces.
HPALETTE win32SelectPalette(PlatApiCall &call, HDC dc, HPALETTE palette, BOOL forceBackground)
{
    if (!dc || call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Win32PaletteTable &table = win32PaletteTable();
    std::lock_guard<std::mutex> guard(table.lock);
    if (!win32FindPaletteLocked(palette)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Win32DcPalette &state = table.dcs[dc];
    const HPALETTE previous = state.selected ? state.selected : win32StockPaletteHandle();
    state.selected = palette;
    state.background = forceBackground != FALSE;
    return previous;
}

// Lays the selected palette into the system palette; answers how many
// system entries changed.
UINT win32RealizePalette(PlatApiCall &call, HDC dc)
{
    Win32LogicalPalette palette;
    bool foreground = false;
    if (!dc || call.fails() || !win32RealizationOf(dc, palette, foreground)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    if (!win32IsPaletteDisplay())
        return 0; // a display without a system palette maps nothing
    // The stock palette holds only static colours and never takes entries.
    if (palette.ownerTag == 0)
        foreground = false;
    platNotePaletteCall(foreground ? "RealizePalette(foreground)" : "RealizePalette(background)");
    UINT changed = 0;
    PureSystemPalette laid;
    std::vector<uint8_t> shownAt;
    win32ChangeSystemPalette([&](PureSystemPalette &sys) {
        changed = pureLayPalette(sys, palette.entries, palette.ownerTag, foreground, &shownAt);
        laid = sys;
        return true;
    });
    // The stock palette names no frame indices: they show as their nearest.
    if (palette.ownerTag == 0)
        shownAt.clear();
    win32ShowSystemPalette(dc, laid, &shownAt);
    // Every top-level window learns that the foreground palette changed the
    // system palette. Win32 sends it; across programs we can only post.
    if (foreground && changed > 0)
        PostMessageA(HWND_BROADCAST, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(win32WindowFromDC(dc)), 0);
    return changed;
}

// Every realization lays the palette in afresh, so a palette needs no reset;
// only the handle is checked.
BOOL win32UnrealizeObject(PlatApiCall &call, HGDIOBJ object)
{
    if (call.fails() || !win32IsPalette(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Copies a logical palette's entries, or tells how many it has.
UINT win32GetPaletteEntries(PlatApiCall &call, HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries)
{
    if (call.fails())
        return 0; // nothing copied; Win32 gives no last error for it
    Win32PaletteTable &table = win32PaletteTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const Win32LogicalPalette *found = win32FindPaletteLocked(palette);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const UINT size = static_cast<UINT>(found->entries.size());
    if (!entries)
        return size; // the caller asks how many there are
    const UINT copied = pureEntriesInRange(start, count, size);
    for (UINT i = 0; i < copied; ++i)
        entries[i] = found->entries[start + i];
    return copied;
}

// Copies the system palette's colours, on a palette device only.
UINT win32GetSystemPaletteEntries(PlatApiCall &call, HDC dc, UINT start, UINT count, LPPALETTEENTRY entries)
{
    if (call.fails())
        return 0; // nothing copied; Win32 gives no last error for it
    if (!dc || !win32IsPaletteDisplay())
        return 0; // only a palette device has a system palette
    if (!entries)
        return kPureSystemPaletteSize;
    const UINT copied = pureEntriesInRange(start, count, kPureSystemPaletteSize);
    if (copied == 0)
        return 0;
    const PureSystemPalette sys = win32ReadSystemPalette();
    for (UINT i = 0; i < copied; ++i)
        entries[i] = pureColorEntry(sys.colors[start + i]);
    return copied;
}

// The static-colour use, on a palette device only.
UINT win32GetSystemPaletteUse(PlatApiCall &call, HDC dc)
{
    if (call.fails() || !dc || !win32IsPaletteDisplay())
        return SYSPAL_ERROR;
    win32ReclaimFromGoneHolder();
    return win32ReadSystemPalette().use;
}

// Switches the static-colour use; answers the previous one.
UINT win32SetSystemPaletteUse(PlatApiCall &call, HDC dc, UINT use)
{
    if (!dc || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC) || !win32IsPaletteDisplay() || call.fails())
        return SYSPAL_ERROR;
    platNotePaletteCall(use == SYSPAL_STATIC ? "SetSystemPaletteUse(SYSPAL_STATIC)"
                                             : "SetSystemPaletteUse(SYSPAL_NOSTATIC)");
    // Colours whose holder died are free again, for this caller too.
    win32ReclaimFromGoneHolder();
    UINT previous = SYSPAL_ERROR;
    // The read, the switch and the holder's mark are one step for the whole
    // display: of two programs asking at once, exactly one finds SYSPAL_STATIC.
    PureSystemPalette switched;
    x11DisplayRecordsStep([&] {
        win32ChangeSystemPalette([&](PureSystemPalette &sys) {
            previous = sys.use;
            switched = sys;
            if (previous == use)
                return false;
            pureApplyStaticUse(sys, use);
            switched = sys;
            return true;
        });
        if (previous != use)
            win32NoteStaticHolder(use == SYSPAL_NOSTATIC);
    });
    if (previous != use)
        win32ShowSystemPalette(dc, switched, nullptr);
    return previous;
}

} // namespace

// ---- For the rest of the Win32 tier (palette_object.h) ----

HGDIOBJ win32StockPalette()
{
    return win32StockPaletteHandle();
}

bool win32IsPalette(HGDIOBJ object)
{
    Win32PaletteTable &table = win32PaletteTable();
    std::lock_guard<std::mutex> guard(table.lock);
    return win32FindPaletteLocked(static_cast<HPALETTE>(object)) != nullptr;
}

bool win32DeletePalette(HGDIOBJ object)
{
    const HPALETTE palette = static_cast<HPALETTE>(object);
    if (palette == win32StockPaletteHandle())
        return true; // stock objects survive deletion, as on Win32
    uint32_t tag = 0;
    {
        Win32PaletteTable &table = win32PaletteTable();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.palettes.find(reinterpret_cast<uintptr_t>(palette));
        if (it == table.palettes.end())
            return false;
        tag = it->second.ownerTag;
        table.palettes.erase(it);
        // A device context that still selects it falls back to the default.
        for (auto &dc : table.dcs)
            if (dc.second.selected == palette)
                dc.second = Win32DcPalette{};
    }
    platNotePaletteCall("DeleteObject(palette)");
    // Its system entries become free for the other programs.
    win32ChangeSystemPalette([tag](PureSystemPalette &sys) { return pureReleaseEntries(sys, tag); });
    return true;
}

void win32PaletteForgetDC(HDC dc)
{
    Win32PaletteTable &table = win32PaletteTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.dcs.erase(dc);
}

// ---- gdi32 ----

extern "C" {

HPALETTE WINAPI CreatePalette(const LOGPALETTE *record)
{
    PlatApiCall call("CreatePalette");
    const HPALETTE result = win32CreatePalette(call, record);
    PLAT_TRACE(PLAT_TRACE_GDI, "CreatePalette(%s) = %p", win32TracePaletteRecord(record).c_str(),
               static_cast<void *>(result));
    return result;
}

HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground)
{
    PlatApiCall call("SelectPalette");
    const HPALETTE result = win32SelectPalette(call, dc, palette, forceBackground);
    PLAT_TRACE(PLAT_TRACE_GDI, "SelectPalette(%p, %p, %d) = %p", static_cast<void *>(dc), static_cast<void *>(palette),
               forceBackground, static_cast<void *>(result));
    return result;
}

UINT WINAPI RealizePalette(HDC dc)
{
    PlatApiCall call("RealizePalette");
    const UINT result = win32RealizePalette(call, dc);
    PLAT_TRACE(PLAT_TRACE_GDI, "RealizePalette(%p) = %s", static_cast<void *>(dc), win32TraceCount(result).c_str());
    return result;
}

BOOL WINAPI UnrealizeObject(HGDIOBJ object)
{
    PlatApiCall call("UnrealizeObject");
    const BOOL result = win32UnrealizeObject(call, object);
    PLAT_TRACE(PLAT_TRACE_GDI, "UnrealizeObject(%p) = %s", object, platTraceBool(result).c_str());
    return result;
}

UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries)
{
    PlatApiCall call("GetPaletteEntries");
    const UINT result = win32GetPaletteEntries(call, palette, start, count, entries);
    PLAT_TRACE(PLAT_TRACE_GDI, "GetPaletteEntries(%p, %u, %u, %p) = %u", static_cast<void *>(palette), start, count,
               static_cast<void *>(entries), result);
    return result;
}

UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count, LPPALETTEENTRY entries)
{
    PlatApiCall call("GetSystemPaletteEntries");
    const UINT result = win32GetSystemPaletteEntries(call, dc, start, count, entries);
    PLAT_TRACE(PLAT_TRACE_GDI, "GetSystemPaletteEntries(%p, %u, %u, %p) = %u", static_cast<void *>(dc), start, count,
               static_cast<void *>(entries), result);
    return result;
}

UINT WINAPI GetSystemPaletteUse(HDC dc)
{
    PlatApiCall call("GetSystemPaletteUse");
    const UINT result = win32GetSystemPaletteUse(call, dc);
    PLAT_TRACE(PLAT_TRACE_GDI, "GetSystemPaletteUse(%p) = %s", static_cast<void *>(dc),
               win32TraceUseName(result).c_str());
    return result;
}

UINT WINAPI SetSystemPaletteUse(HDC dc, UINT use)
{
    PlatApiCall call("SetSystemPaletteUse");
    const UINT result = win32SetSystemPaletteUse(call, dc, use);
    PLAT_TRACE(PLAT_TRACE_GDI, "SetSystemPaletteUse(%p, %s) = %s", static_cast<void *>(dc),
               win32TraceUseName(use).c_str(), win32TraceUseName(result).c_str());
    return result;
}

} // extern "C"
