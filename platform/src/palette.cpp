// Logical palettes, the display's system palette and the display-element
// colours, and the simulated palette display.
//
// What Win32 keeps once per display (the system palette with its static-colour
// use, the display-element colours, and here also which palette display is
// simulated) lives on the X server as properties of the root window, changed
// under a server grab: every program on the display sees the same state, and
// it ends with the server, so no run leaks into the next. Without a display
// the process keeps it in memory and is the only program on its "display".
// Nothing is cached: every call reads the server afresh, so a change made by
// another process is never missed.
//
// Logical palettes and the palette selected into each device context are
// per-process objects, as GDI objects are on Win32.
#include "internal.h"
#include "x11.h"

#include <w32test.h>

#include <X11/Xatom.h>

#include <array>
#include <string>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int kSystemSize = 256;
constexpr int kStaticCount = 20;
constexpr int kElementCount = 31; // COLOR_SCROLLBAR .. COLOR_MENUBAR
constexpr WORD kPaletteVersion = 0x300;
constexpr UINT kMaxEntries = 1024;

// The 20 standard static colours in the stock default palette's order: the
// first ten sit at the low end of the system palette, the last ten at its top.
constexpr PALETTEENTRY kStandardStatics[kStaticCount] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// The display elements' colours of a freshly installed desktop (the classic
// scheme), element i at position i.
constexpr COLORREF kDefaultElementColors[kElementCount] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(180, 180, 180), RGB(0, 0, 255),     RGB(16, 132, 208),
    RGB(181, 181, 181), RGB(49, 106, 197),  RGB(236, 233, 216),
};

// Palette handles are small tagged values looked up in the process's table;
// the stock default palette is the tag itself.
constexpr uintptr_t kPaletteHandleBase = 0x50A10000u;

// The display-wide records kept on the root window.
enum class Shared { PaletteDisplay, SystemPalette, Elements, PaletteSerial };

const char *sharedAtomName(Shared which)
{
    switch (which) {
    case Shared::PaletteDisplay: return "W32_PALETTE_DISPLAY";
    case Shared::SystemPalette: return "W32_SYSTEM_PALETTE";
    case Shared::Elements: return "W32_SYSCOLORS";
    case Shared::PaletteSerial: return "W32_PALETTE_SERIAL";
    }
    return "";
}

// The system palette: its static-colour use, and for each of the 256 entries
// its colour and the tag of the logical palette that holds it (0: free).
struct SystemPalette {
    UINT use = SYSPAL_STATIC;
    std::array<COLORREF, kSystemSize> colors{};
    std::array<unsigned long, kSystemSize> owners{};
};

struct LogicalPalette {
    std::vector<PALETTEENTRY> entries;
    unsigned long ownerTag = 0; // marks the system entries this palette holds
};

struct DcPalette {
    HPALETTE selected = nullptr; // null: the stock default palette
    bool background = false;
};

struct PaletteState {
    std::mutex lock;
    std::map<uintptr_t, LogicalPalette> palettes; // keyed by handle value
    uintptr_t nextSerial = 1;
    std::map<HDC, DcPalette> dcs;
    // The display-wide records when no display can be opened.
    std::map<Shared, std::vector<long>> local;
    // Calls recorded for tests (w32testRecordPaletteCalls), one per line.
    bool recording = false;
    std::string calls;
};

PaletteState s_palette;

// Notes a call for the test that watches the order of palette calls.
void platNoteCall(const std::string &call)
{
    std::lock_guard<std::mutex> guard(s_palette.lock);
    if (s_palette.recording)
        s_palette.calls += call + "\n";
}

// ---- Display-wide records ----

// A record's content before anyone changed it.
std::vector<long> platSharedInitial(Shared which)
{
    switch (which) {
    case Shared::PaletteDisplay:
        return {0, 0};
    case Shared::SystemPalette: {
        std::vector<long> record(1 + 2 * kSystemSize, 0);
        record[0] = SYSPAL_STATIC;
        for (int k = 0; k < kStaticCount; ++k) {
            const PALETTEENTRY &e = kStandardStatics[k];
            int slot = k < 10 ? k : kSystemSize - kStaticCount + k;
            record[1 + slot] = static_cast<long>(RGB(e.peRed, e.peGreen, e.peBlue));
        }
        return record;
    }
    case Shared::Elements:
        return std::vector<long>(kDefaultElementColors, kDefaultElementColors + kElementCount);
    case Shared::PaletteSerial:
        return {0};
    }
    return {};
}

Atom platSharedAtom(Display *display, Shared which)
{
    return XInternAtom(display, sharedAtomName(which), False);
}

// Reads a record from the root window; its initial content when the property
// is absent or malformed.
std::vector<long> platReadSharedFrom(Display *display, Shared which)
{
    std::vector<long> record = platSharedInitial(which);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), platSharedAtom(display, which), 0,
                           static_cast<long>(record.size()), False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count == record.size()) {
        const long *values = reinterpret_cast<const long *>(data);
        // Format-32 items arrive as longs; only their low 32 bits are data.
        for (size_t i = 0; i < record.size(); ++i)
            record[i] = static_cast<long>(static_cast<uint32_t>(values[i]));
    }
    if (data)
        XFree(data);
    return record;
}

// The current content of a display-wide record.
std::vector<long> platReadShared(Shared which)
{
    if (Display *display = platX11Display())
        return platReadSharedFrom(display, which);
    std::lock_guard<std::mutex> guard(s_palette.lock);
    auto it = s_palette.local.find(which);
    return it != s_palette.local.end() ? it->second : platSharedInitial(which);
}

// Changes a display-wide record atomically with respect to every program on
// the display: read, change and write happen under a server grab. `change`
// returns false to leave the record unwritten.
void platUpdateShared(Shared which, const std::function<bool(std::vector<long> &)> &change)
{
    if (Display *display = platX11Display()) {
        XGrabServer(display);
        std::vector<long> record = platReadSharedFrom(display, which);
        if (change(record))
            XChangeProperty(display, DefaultRootWindow(display), platSharedAtom(display, which),
                            XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(record.data()),
                            static_cast<int>(record.size()));
        XUngrabServer(display);
        // Others must see the change once the call has returned.
        XSync(display, False);
        return;
    }
    std::lock_guard<std::mutex> guard(s_palette.lock);
    auto it = s_palette.local.find(which);
    std::vector<long> record = it != s_palette.local.end() ? it->second : platSharedInitial(which);
    if (change(record))
        s_palette.local[which] = record;
}

// Drops a display-wide record, so that it starts again from its initial content.
void platResetShared(Shared which)
{
    if (Display *display = platX11Display()) {
        XDeleteProperty(display, DefaultRootWindow(display), platSharedAtom(display, which));
        XSync(display, False);
        return;
    }
    std::lock_guard<std::mutex> guard(s_palette.lock);
    s_palette.local.erase(which);
}

SystemPalette platUnpackSystemPalette(const std::vector<long> &record)
{
    SystemPalette sys;
    sys.use = static_cast<UINT>(record[0]);
    for (int i = 0; i < kSystemSize; ++i) {
        sys.colors[i] = static_cast<COLORREF>(record[1 + i]);
        sys.owners[i] = static_cast<unsigned long>(record[1 + kSystemSize + i]);
    }
    return sys;
}

void platPackSystemPalette(const SystemPalette &sys, std::vector<long> &record)
{
    record[0] = static_cast<long>(sys.use);
    for (int i = 0; i < kSystemSize; ++i) {
        record[1 + i] = static_cast<long>(sys.colors[i]);
        record[1 + kSystemSize + i] = static_cast<long>(sys.owners[i]);
    }
}

// Colour bits of the simulated palette display (0: the real display, which
// needs no palette), and whether its formats ask for the whole system palette.
struct PaletteDisplay {
    int colorBits = 0;
    bool needSystemPalette = false;
};

PaletteDisplay platCurrentPaletteDisplay()
{
    std::vector<long> record = platReadShared(Shared::PaletteDisplay);
    PaletteDisplay mode;
    if (record[0] == 8 || record[0] == 4) {
        mode.colorBits = static_cast<int>(record[0]);
        mode.needSystemPalette = record[1] != 0;
    }
    return mode;
}

bool platIsPaletteDisplay()
{
    return platCurrentPaletteDisplay().colorBits != 0;
}

// ---- The system palette's arithmetic ----

// True for the entries that the static-colour use keeps fixed.
bool platIsStaticSlot(UINT use, int slot)
{
    if (use == SYSPAL_NOSTATIC)
        return slot == 0 || slot == kSystemSize - 1;
    return slot < kStaticCount / 2 || slot >= kSystemSize - kStaticCount / 2;
}

COLORREF platEntryColor(const PALETTEENTRY &entry)
{
    return RGB(entry.peRed, entry.peGreen, entry.peBlue);
}

// Lays a logical palette into the system palette. A foreground realization
// may use every entry that is not static; a background one only the free
// entries and those it held before. Entries marked PC_RESERVED or
// PC_NOCOLLAPSE always get an entry of their own while one is free; others
// first share an entry that already shows their colour. When no entry is free
// the colour maps to the nearest one, which changes nothing. Returns the
// number of system entries whose colour changed.
UINT platLayPalette(SystemPalette &sys, const std::vector<PALETTEENTRY> &entries,
                    unsigned long tag, bool foreground)
{
    const std::array<COLORREF, kSystemSize> before = sys.colors;
    for (int i = 0; i < kSystemSize; ++i)
        if (!platIsStaticSlot(sys.use, i) && (foreground || sys.owners[i] == tag))
            sys.owners[i] = 0;
    auto inUse = [&](int i) { return platIsStaticSlot(sys.use, i) || sys.owners[i] != 0; };
    int nextFree = 0;
    for (const PALETTEENTRY &entry : entries) {
        if (entry.peFlags & PC_EXPLICIT)
            continue; // names a system entry directly: nothing to lay in
        const COLORREF color = platEntryColor(entry);
        if (!(entry.peFlags & (PC_RESERVED | PC_NOCOLLAPSE))) {
            bool shared = false;
            for (int i = 0; i < kSystemSize && !shared; ++i)
                shared = inUse(i) && sys.colors[i] == color;
            if (shared)
                continue;
        }
        while (nextFree < kSystemSize && inUse(nextFree))
            ++nextFree;
        if (nextFree == kSystemSize)
            continue; // full: the colour maps to its nearest entry
        sys.colors[nextFree] = color;
        sys.owners[nextFree] = tag;
    }
    UINT changed = 0;
    for (int i = 0; i < kSystemSize; ++i)
        changed += sys.colors[i] != before[i];
    return changed;
}

// Switches the system palette's static-colour use: the static entries come
// back with their standard colours, or all but black and white become free.
void platApplyStaticUse(SystemPalette &sys, UINT use)
{
    if (use == SYSPAL_STATIC) {
        for (int k = 0; k < kStaticCount; ++k) {
            int slot = k < 10 ? k : kSystemSize - kStaticCount + k;
            sys.colors[slot] = platEntryColor(kStandardStatics[k]);
            sys.owners[slot] = 0;
        }
    } else {
        for (int i = 1; i < kSystemSize - 1; ++i)
            if (platIsStaticSlot(SYSPAL_STATIC, i))
                sys.owners[i] = 0;
    }
    sys.use = use;
}

// ---- Handles ----

HPALETTE platStockPaletteHandle()
{
    return reinterpret_cast<HPALETTE>(kPaletteHandleBase);
}

// The entries of a palette handle, the stock one included; null when the
// handle names no palette. Call with the lock held.
const LogicalPalette *platFindPaletteLocked(HPALETTE palette)
{
    static const LogicalPalette stock = [] {
        LogicalPalette p;
        p.entries.assign(kStandardStatics, kStandardStatics + kStaticCount);
        p.ownerTag = 0; // the default palette only ever uses static entries
        return p;
    }();
    if (palette == platStockPaletteHandle())
        return &stock;
    auto it = s_palette.palettes.find(reinterpret_cast<uintptr_t>(palette));
    return it != s_palette.palettes.end() ? &it->second : nullptr;
}

// A tag for the system entries a new palette will hold, unique among the
// palettes of every program on the display: a display-wide serial number.
unsigned long platNewOwnerTag()
{
    unsigned long tag = 0;
    platUpdateShared(Shared::PaletteSerial, [&tag](std::vector<long> &record) {
        // 32 bits wrap after four thousand million palettes; 0 means free.
        tag = (static_cast<unsigned long>(record[0]) + 1) & 0xFFFFFFFFu;
        if (tag == 0)
            tag = 1;
        record[0] = static_cast<long>(tag);
        return true;
    });
    return tag;
}

} // namespace


// ---- Layer-internal interface (internal.h) ----

HGDIOBJ platStockPalette()
{
    return platStockPaletteHandle();
}

bool platIsPalette(HGDIOBJ object)
{
    std::lock_guard<std::mutex> guard(s_palette.lock);
    return platFindPaletteLocked(static_cast<HPALETTE>(object)) != nullptr;
}

bool platDeletePalette(HGDIOBJ object)
{
    HPALETTE palette = static_cast<HPALETTE>(object);
    unsigned long tag = 0;
    {
        std::lock_guard<std::mutex> guard(s_palette.lock);
        if (palette == platStockPaletteHandle())
            return true; // stock objects survive deletion, as on Win32
        auto it = s_palette.palettes.find(reinterpret_cast<uintptr_t>(palette));
        if (it == s_palette.palettes.end())
            return false;
        tag = it->second.ownerTag;
        s_palette.palettes.erase(it);
        if (s_palette.recording)
            s_palette.calls += "DeleteObject(palette)\n";
        // A device context that still selects it falls back to the default.
        for (auto &dc : s_palette.dcs)
            if (dc.second.selected == palette)
                dc.second = DcPalette{};
    }
    // Its system entries become free for the other programs.
    platUpdateShared(Shared::SystemPalette, [tag](std::vector<long> &record) {
        SystemPalette sys = platUnpackSystemPalette(record);
        bool held = false;
        for (auto &owner : sys.owners)
            if (owner == tag) {
                owner = 0;
                held = true;
            }
        if (held)
            platPackSystemPalette(sys, record);
        return held;
    });
    return true;
}

void platPaletteForgetDC(HDC dc)
{
    std::lock_guard<std::mutex> guard(s_palette.lock);
    s_palette.dcs.erase(dc);
}

void platPaletteOnRootProperty(unsigned long atom)
{
    // Every palette call reads the display-wide records from the server
    // afresh, so a change made elsewhere leaves nothing stale to drop here.
    (void)atom;
}

std::vector<PIXELFORMATDESCRIPTOR> platSimulatedPixelFormats()
{
    const PaletteDisplay mode = platCurrentPaletteDisplay();
    std::vector<PIXELFORMATDESCRIPTOR> formats;
    if (mode.colorBits == 0)
        return formats;
    const bool eight = mode.colorBits == 8;
    // RGBA first, as a generic implementation lists them, then colour index;
    // each double- and single-buffered, with a deep and a shallow depth buffer.
    for (BYTE pixelType : {BYTE(PFD_TYPE_RGBA), BYTE(PFD_TYPE_COLORINDEX)}) {
        for (bool doubleBuffered : {true, false}) {
            for (BYTE depth : {BYTE(24), BYTE(16)}) {
                PIXELFORMATDESCRIPTOR pfd{};
                pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
                pfd.nVersion = 1;
                pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
                // GDI can draw only into a single-buffered window.
                pfd.dwFlags |= doubleBuffered ? PFD_DOUBLEBUFFER : PFD_SUPPORT_GDI;
                pfd.iPixelType = pixelType;
                pfd.cColorBits = static_cast<BYTE>(mode.colorBits);
                if (pixelType == PFD_TYPE_RGBA) {
                    pfd.dwFlags |= PFD_NEED_PALETTE;
                    if (mode.needSystemPalette)
                        pfd.dwFlags |= PFD_NEED_SYSTEM_PALETTE;
                    // 3-3-2 on an 8-bit display; one bit each on a 4-bit one.
                    pfd.cRedBits = eight ? 3 : 1;
                    pfd.cRedShift = 0;
                    pfd.cGreenBits = eight ? 3 : 1;
                    pfd.cGreenShift = eight ? 3 : 1;
                    pfd.cBlueBits = eight ? 2 : 1;
                    pfd.cBlueShift = eight ? 6 : 2;
                }
                pfd.cDepthBits = depth;
                pfd.cStencilBits = depth == 24 ? 8 : 0;
                pfd.iLayerType = PFD_MAIN_PLANE;
                formats.push_back(pfd);
            }
        }
    }
    return formats;
}

// ---- gdi32: logical palettes ----

extern "C" {

HPALETTE WINAPI CreatePalette(const LOGPALETTE *record)
{
    PlatApiCall call("CreatePalette");
    if (!record || record->palVersion != kPaletteVersion || record->palNumEntries == 0 ||
        record->palNumEntries > kMaxEntries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LogicalPalette palette;
    palette.entries.assign(record->palPalEntry, record->palPalEntry + record->palNumEntries);
    palette.ownerTag = platNewOwnerTag();
    std::lock_guard<std::mutex> guard(s_palette.lock);
    uintptr_t handle = kPaletteHandleBase + s_palette.nextSerial++;
    s_palette.palettes.emplace(handle, std::move(palette));
    return reinterpret_cast<HPALETTE>(handle);
}

HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground)
{
    PlatApiCall call("SelectPalette");
    if (!dc || call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(s_palette.lock);
    if (!platFindPaletteLocked(palette)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DcPalette &state = s_palette.dcs[dc];
    HPALETTE previous = state.selected ? state.selected : platStockPaletteHandle();
    state.selected = palette;
    state.background = forceBackground != FALSE;
    return previous;
}

UINT WINAPI RealizePalette(HDC dc)
{
    PlatApiCall call("RealizePalette");
    if (!dc || call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    std::vector<PALETTEENTRY> entries;
    unsigned long tag = 0;
    bool foreground = false;
    {
        std::lock_guard<std::mutex> guard(s_palette.lock);
        DcPalette state = s_palette.dcs[dc];
        const LogicalPalette *palette =
            platFindPaletteLocked(state.selected ? state.selected : platStockPaletteHandle());
        if (!palette) {
            SetLastError(ERROR_INVALID_HANDLE);
            return GDI_ERROR;
        }
        entries = palette->entries;
        tag = palette->ownerTag;
        // Simplification: the window's activation is not checked; the
        // caller's choice of foreground or forced background decides.
        foreground = !state.background;
    }
    if (!platIsPaletteDisplay())
        return 0; // a display without a system palette maps nothing
    // The stock palette holds only static colours and never takes entries.
    if (tag == 0)
        foreground = false;
    platNoteCall(foreground ? "RealizePalette(foreground)" : "RealizePalette(background)");
    UINT changed = 0;
    platUpdateShared(Shared::SystemPalette, [&](std::vector<long> &record) {
        SystemPalette sys = platUnpackSystemPalette(record);
        changed = platLayPalette(sys, entries, tag, foreground);
        platPackSystemPalette(sys, record);
        return true;
    });
    // Every top-level window learns that the foreground palette changed the
    // system palette. Win32 sends it; across programs we can only post.
    if (foreground && changed > 0) {
        HWND changer = platWindowFromDC(dc);
        PostMessageA(HWND_BROADCAST, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(changer), 0);
    }
    return changed;
}

BOOL WINAPI UnrealizeObject(HGDIOBJ object)
{
    PlatApiCall call("UnrealizeObject");
    if (call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Every realization lays the palette in afresh, so a palette needs no
    // reset; only the handle is checked.
    std::lock_guard<std::mutex> guard(s_palette.lock);
    if (!platFindPaletteLocked(static_cast<HPALETTE>(object))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries)
{
    PlatApiCall call("GetPaletteEntries");
    if (call.fails())
        return 0; // nothing copied; Win32 gives no last error for it
    std::lock_guard<std::mutex> guard(s_palette.lock);
    const LogicalPalette *found = platFindPaletteLocked(palette);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const UINT size = static_cast<UINT>(found->entries.size());
    if (!entries)
        return size; // the caller asks how many there are
    if (start >= size)
        return 0;
    const UINT copied = count < size - start ? count : size - start;
    for (UINT i = 0; i < copied; ++i)
        entries[i] = found->entries[start + i];
    return copied;
}

// ---- gdi32: the system palette ----

UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count, LPPALETTEENTRY entries)
{
    PlatApiCall call("GetSystemPaletteEntries");
    if (call.fails())
        return 0; // nothing copied; Win32 gives no last error for it
    if (!dc || !platIsPaletteDisplay())
        return 0; // only a palette device has a system palette
    if (!entries)
        return kSystemSize;
    if (start >= kSystemSize)
        return 0;
    const SystemPalette sys = platUnpackSystemPalette(platReadShared(Shared::SystemPalette));
    const UINT copied = count < kSystemSize - start ? count : kSystemSize - start;
    for (UINT i = 0; i < copied; ++i) {
        COLORREF c = sys.colors[start + i];
        entries[i] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
    }
    return copied;
}

UINT WINAPI GetSystemPaletteUse(HDC dc)
{
    PlatApiCall call("GetSystemPaletteUse");
    if (call.fails())
        return SYSPAL_ERROR;
    if (!dc || !platIsPaletteDisplay())
        return SYSPAL_ERROR;
    return platUnpackSystemPalette(platReadShared(Shared::SystemPalette)).use;
}

UINT WINAPI SetSystemPaletteUse(HDC dc, UINT use)
{
    PlatApiCall call("SetSystemPaletteUse");
    if (!dc || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC) || !platIsPaletteDisplay() ||
        call.fails())
        return SYSPAL_ERROR;
    platNoteCall(use == SYSPAL_STATIC ? "SetSystemPaletteUse(SYSPAL_STATIC)"
                                      : "SetSystemPaletteUse(SYSPAL_NOSTATIC)");
    UINT previous = SYSPAL_ERROR;
    // The read and the switch are one step for the whole display: of two
    // programs asking at once, exactly one finds SYSPAL_STATIC.
    platUpdateShared(Shared::SystemPalette, [&](std::vector<long> &record) {
        SystemPalette sys = platUnpackSystemPalette(record);
        previous = sys.use;
        if (previous == use)
            return false;
        platApplyStaticUse(sys, use);
        platPackSystemPalette(sys, record);
        return true;
    });
    return previous;
}

// ---- user32: display-element colours ----

DWORD WINAPI GetSysColor(int element)
{
    if (element < 0 || element >= kElementCount)
        return 0;
    return static_cast<DWORD>(platReadShared(Shared::Elements)[element]);
}

// Unlike Win32, no WM_SYSCOLORCHANGE is sent from here: programs that change
// the colours announce the change themselves (by posting it to
// HWND_BROADCAST), and a second, synchronous announcement would make every
// window rebuild its palette twice, once in the middle of the caller's change.
BOOL WINAPI SetSysColors(int count, const INT *elements, const COLORREF *colors)
{
    PlatApiCall call("SetSysColors");
    if (count < 0 || (count > 0 && (!elements || !colors))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // no colour changes
    }
    platNoteCall("SetSysColors(" + std::to_string(count) + ")");
    platUpdateShared(Shared::Elements, [&](std::vector<long> &record) {
        bool changed = false;
        for (int i = 0; i < count; ++i) {
            if (elements[i] < 0 || elements[i] >= kElementCount)
                continue; // unknown elements are skipped, as Win32 does
            record[elements[i]] = static_cast<long>(colors[i]);
            changed = true;
        }
        return changed;
    });
    return TRUE;
}

// ---- Test controls ----

void w32testSetPaletteDisplay(int colorBits, BOOL needSystemPalette)
{
    if (colorBits != 8 && colorBits != 4)
        colorBits = 0;
    platUpdateShared(Shared::PaletteDisplay, [&](std::vector<long> &record) {
        record[0] = colorBits;
        record[1] = colorBits && needSystemPalette ? 1 : 0;
        return true;
    });
    // Another display: its system palette starts fresh.
    platResetShared(Shared::SystemPalette);
}

void w32testRecordPaletteCalls(BOOL record)
{
    std::lock_guard<std::mutex> guard(s_palette.lock);
    s_palette.recording = record != FALSE;
    if (record)
        s_palette.calls.clear();
}

int w32testPaletteCalls(char *text, int size)
{
    std::lock_guard<std::mutex> guard(s_palette.lock);
    const int length = static_cast<int>(s_palette.calls.size());
    if (text && size > 0) {
        const int copied = length < size - 1 ? length : size - 1;
        s_palette.calls.copy(text, static_cast<size_t>(copied));
        text[copied] = '\0';
    }
    return length;
}

void w32testResetDisplayColors(void)
{
    platResetShared(Shared::SystemPalette);
    platResetShared(Shared::Elements);
}

} // extern "C"
