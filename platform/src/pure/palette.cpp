// The arithmetic of a palette display: static entries, laying logical
// palettes into the system palette, the display's records, the simulated
// display's pixel formats.
#include "pure/palette.h"

namespace {

constexpr int kHalfStatics = kPureStaticColorCount / 2;

constexpr std::array<PALETTEENTRY, kPureStaticColorCount> kStandardStatics = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

// The record of a system palette: its use, then the colours, then the owners.
constexpr size_t kColorsAt = 1;
constexpr size_t kOwnersAt = kColorsAt + kPureSystemPaletteSize;
constexpr size_t kSystemRecordSize = kOwnersAt + kPureSystemPaletteSize;

// True when the entry is kept fixed or held by some logical palette.
bool pureIsInUse(const PureSystemPalette &sys, int slot)
{
    return pureIsStaticSlot(sys.use, slot) || sys.owners[slot] != 0;
}

// Frees the entries a realization may take: in the foreground every entry
// that is not static, in the background only those the palette held before.
void pureFreeForRealization(PureSystemPalette &sys, uint32_t tag, bool foreground)
{
    for (int i = 0; i < kPureSystemPaletteSize; ++i)
        if (!pureIsStaticSlot(sys.use, i) && (foreground || sys.owners[i] == tag))
            sys.owners[i] = 0;
}

// The entry in use that already shows `color`; -1 when none does.
int pureSlotShowing(const PureSystemPalette &sys, COLORREF color)
{
    for (int i = 0; i < kPureSystemPaletteSize; ++i)
        if (pureIsInUse(sys, i) && sys.colors[i] == color)
            return i;
    return -1;
}

// Squared distance of two colours.
int pureColorDistance(COLORREF a, COLORREF b)
{
    const int dr = GetRValue(a) - GetRValue(b);
    const int dg = GetGValue(a) - GetGValue(b);
    const int db = GetBValue(a) - GetBValue(b);
    return dr * dr + dg * dg + db * db;
}

// The first free entry at or after `from`; the palette's size when none is.
int pureNextFreeSlot(const PureSystemPalette &sys, int from)
{
    while (from < kPureSystemPaletteSize && pureIsInUse(sys, from))
        ++from;
    return from;
}

// One simulated format: RGBA formats carry the display's colour layout and
// palette needs; GDI can draw only into a single-buffered window.
PIXELFORMATDESCRIPTOR purePaletteFormat(const PurePaletteDisplay &display, BYTE pixelType, bool doubleBuffered,
                                        BYTE depth)
{
    const bool eight = display.colorBits == 8;
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
    pfd.dwFlags |= doubleBuffered ? PFD_DOUBLEBUFFER : PFD_SUPPORT_GDI;
    pfd.iPixelType = pixelType;
    pfd.cColorBits = static_cast<BYTE>(display.colorBits);
    if (pixelType == PFD_TYPE_RGBA) {
        pfd.dwFlags |= PFD_NEED_PALETTE;
        if (display.needSystemPalette)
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
    return pfd;
}

} // namespace

const std::array<PALETTEENTRY, kPureStaticColorCount> &pureStandardStatics()
{
    return kStandardStatics;
}

int pureStandardStaticSlot(int k)
{
    return k < kHalfStatics ? k : kPureSystemPaletteSize - kPureStaticColorCount + k;
}

COLORREF pureEntryColor(const PALETTEENTRY &entry)
{
    return RGB(entry.peRed, entry.peGreen, entry.peBlue);
}

PALETTEENTRY pureColorEntry(COLORREF color)
{
    return PALETTEENTRY{GetRValue(color), GetGValue(color), GetBValue(color), 0};
}

PureSystemPalette pureFreshSystemPalette()
{
    PureSystemPalette sys;
    pureApplyStaticUse(sys, SYSPAL_STATIC);
    return sys;
}

bool pureIsStaticSlot(UINT use, int slot)
{
    if (use == SYSPAL_NOSTATIC)
        return slot == 0 || slot == kPureSystemPaletteSize - 1;
    return slot < kHalfStatics || slot >= kPureSystemPaletteSize - kHalfStatics;
}

// Entries marked PC_RESERVED or PC_NOCOLLAPSE always get an entry of their
// own while one is free; others first share an entry that already shows
// their colour. When no entry is free the colour maps to the nearest one,
// which changes nothing. PC_EXPLICIT entries name a system entry directly.
UINT pureLayPalette(PureSystemPalette &sys, const std::vector<PALETTEENTRY> &entries, uint32_t tag, bool foreground,
                    std::vector<uint8_t> *shownAt)
{
    const auto before = sys.colors;
    pureFreeForRealization(sys, tag, foreground);
    if (shownAt)
        shownAt->assign(entries.size(), 0);
    int nextFree = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PALETTEENTRY &entry = entries[i];
        int slot = -1;
        const COLORREF color = pureEntryColor(entry);
        if (entry.peFlags & PC_EXPLICIT) {
            slot = entry.peRed; // the low byte of the index it names
        } else {
            if (!(entry.peFlags & (PC_RESERVED | PC_NOCOLLAPSE)))
                slot = pureSlotShowing(sys, color);
            if (slot < 0) {
                nextFree = pureNextFreeSlot(sys, nextFree);
                if (nextFree < kPureSystemPaletteSize) {
                    slot = nextFree;
                    sys.colors[slot] = color;
                    sys.owners[slot] = tag;
                }
            }
            if (slot < 0)
                slot = pureNearestSlot(sys, color);
        }
        if (shownAt)
            (*shownAt)[i] = static_cast<uint8_t>(slot);
    }
    UINT changed = 0;
    for (int i = 0; i < kPureSystemPaletteSize; ++i)
        changed += sys.colors[i] != before[i];
    return changed;
}

int pureNearestSlot(const PureSystemPalette &sys, COLORREF color)
{
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < kPureSystemPaletteSize; ++i) {
        if (!pureIsInUse(sys, i))
            continue;
        const int distance = pureColorDistance(sys.colors[i], color);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

COLORREF pureColorOf332(int index)
{
    const int red = index & 7, green = (index >> 3) & 7, blue = (index >> 6) & 3;
    return RGB(red * 255 / 7, green * 255 / 7, blue * 255 / 3);
}

std::array<uint8_t, kPureSystemPaletteSize> pureFramePixelMap(const PureSystemPalette &sys,
                                                              const std::vector<uint8_t> &shownAt)
{
    std::array<uint8_t, kPureSystemPaletteSize> map{};
    for (int i = 0; i < kPureSystemPaletteSize; ++i)
        map[i] = static_cast<size_t>(i) < shownAt.size()
                     ? shownAt[i]
                     : static_cast<uint8_t>(pureNearestSlot(sys, pureColorOf332(i)));
    return map;
}

// The static entries come back with their standard colours, or all but black
// and white become free (keeping their colours until a palette takes them).
void pureApplyStaticUse(PureSystemPalette &sys, UINT use)
{
    if (use == SYSPAL_STATIC) {
        for (int k = 0; k < kPureStaticColorCount; ++k) {
            const int slot = pureStandardStaticSlot(k);
            sys.colors[slot] = pureEntryColor(kStandardStatics[k]);
            sys.owners[slot] = 0;
        }
    } else {
        for (int i = 1; i < kPureSystemPaletteSize - 1; ++i)
            if (pureIsStaticSlot(SYSPAL_STATIC, i))
                sys.owners[i] = 0;
    }
    sys.use = use;
}

bool pureReleaseEntries(PureSystemPalette &sys, uint32_t tag)
{
    bool held = false;
    for (uint32_t &owner : sys.owners)
        if (owner == tag) {
            owner = 0;
            held = true;
        }
    return held;
}

uint32_t pureNextOwnerTag(uint32_t last)
{
    // 32 bits wrap after four thousand million palettes.
    const uint32_t tag = last + 1;
    return tag == 0 ? 1 : tag;
}

UINT pureEntriesInRange(UINT start, UINT count, UINT size)
{
    if (start >= size)
        return 0;
    return count < size - start ? count : size - start;
}

PureRecord purePackSystemPalette(const PureSystemPalette &sys)
{
    PureRecord record(kSystemRecordSize);
    record[0] = sys.use;
    for (int i = 0; i < kPureSystemPaletteSize; ++i) {
        record[kColorsAt + i] = sys.colors[i];
        record[kOwnersAt + i] = sys.owners[i];
    }
    return record;
}

PureSystemPalette pureUnpackSystemPalette(const PureRecord &record)
{
    if (record.size() != kSystemRecordSize)
        return pureFreshSystemPalette();
    PureSystemPalette sys;
    sys.use = record[0];
    for (int i = 0; i < kPureSystemPaletteSize; ++i) {
        sys.colors[i] = record[kColorsAt + i];
        sys.owners[i] = record[kOwnersAt + i];
    }
    return sys;
}

PurePaletteDisplay purePaletteDisplayFor(int colorBits, bool needSystemPalette)
{
    PurePaletteDisplay display;
    if (colorBits == 8 || colorBits == 4) {
        display.colorBits = colorBits;
        display.needSystemPalette = needSystemPalette;
    }
    return display;
}

PureRecord purePackPaletteDisplay(const PurePaletteDisplay &display)
{
    return {static_cast<uint32_t>(display.colorBits), display.needSystemPalette ? 1u : 0u};
}

PurePaletteDisplay pureUnpackPaletteDisplay(const PureRecord &record)
{
    if (record.size() != 2)
        return PurePaletteDisplay{};
    return purePaletteDisplayFor(static_cast<int>(record[0]), record[1] != 0);
}

// RGBA first, as a generic implementation lists them, then colour index;
// each double- and single-buffered, with a deep and a shallow depth buffer.
std::vector<PIXELFORMATDESCRIPTOR> purePaletteDisplayFormats(const PurePaletteDisplay &display)
{
    std::vector<PIXELFORMATDESCRIPTOR> formats;
    if (display.colorBits == 0)
        return formats;
    for (BYTE pixelType : {BYTE(PFD_TYPE_RGBA), BYTE(PFD_TYPE_COLORINDEX)})
        for (bool doubleBuffered : {true, false})
            for (BYTE depth : {BYTE(24), BYTE(16)})
                formats.push_back(purePaletteFormat(display, pixelType, doubleBuffered, depth));
    return formats;
}
