// Palette management: on a display whose RGBA pixel format needs a logical
// palette, builds one that realizes the format's colour cube, keeps it
// realized as the window gains and loses activation, and rebuilds it when the
// desktop's colours change. In system-palette mode every foreground
// realization takes over the static colours and every background one gives
// them back (takeover.cpp).
#include "toolkit/palette.h"

#include "toolkit/internal.h"

#include <cstddef>
#include <cstring>

const BYTE componentRamp1[2] = {0, 255};
const BYTE componentRamp2[4] = {0, 116, 191, 255};
const BYTE componentRamp3[8] = {0, 63, 104, 139, 171, 200, 229, 255};

PALETTEENTRY staticColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

int staticSlots[20] = {0, 3, 24, 27, 64, 67, 88, 173, 181, 236, 247, 164, 91, 7, 56, 63, 192, 199, 248, 255};

namespace {

constexpr int kStaticCount = 20;
constexpr int kFullPalette = 256;
constexpr WORD kPaletteVersion = 0x300;
// Palettes are made only for formats of up to 8 colour bits: more entries
// than that neither exist on palette devices nor fit a palette record.
constexpr int kMaxPaletteBits = 8;
// Larger than any squared distance of two colours (3 * 255 * 255).
constexpr long kNoDistance = 0x30001;
constexpr BYTE kMarked = 1;

// Allocates a palette record for `count` entries with its header filled in;
// null when no memory is left.
LOGPALETTE *wtAllocPaletteRecord(int count)
{
    const SIZE_T size = offsetof(LOGPALETTE, palPalEntry) + count * sizeof(PALETTEENTRY);
    LOGPALETTE *record = static_cast<LOGPALETTE *>(wtAlloc(size));
    if (record) {
        std::memset(record, 0, size);
        record->palVersion = kPaletteVersion;
        record->palNumEntries = static_cast<WORD>(count);
    }
    return record;
}

bool wtSameColor(const PALETTEENTRY &a, const PALETTEENTRY &b)
{
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

long wtColorDistance(const PALETTEENTRY &a, const PALETTEENTRY &b)
{
    const long dr = long(a.peRed) - long(b.peRed);
    const long dg = long(a.peGreen) - long(b.peGreen);
    const long db = long(a.peBlue) - long(b.peBlue);
    return dr * dr + dg * dg + db * db;
}

// True for the 3-3-2 layout whose entries the static colours can replace.
bool wtIsLayout332(const PIXELFORMATDESCRIPTOR &pfd)
{
    return pfd.cRedBits == 3 && pfd.cRedShift == 0 && pfd.cGreenBits == 3 && pfd.cGreenShift == 3 &&
           pfd.cBlueBits == 2 && pfd.cBlueShift == 6;
}

// True when the format is RGBA and asks for a logical palette.
bool wtFormatNeedsPalette(const PIXELFORMATDESCRIPTOR &pfd)
{
    return pfd.iPixelType == PFD_TYPE_RGBA && (pfd.dwFlags & PFD_NEED_PALETTE) != 0;
}

// Realizes the window's palette in the foreground and repaints when the
// system palette's mapping changed.
void wtRealizeForeground(HWND window)
{
    if (wtRealizePalette(wtState.dc, wtState.palette, 0) > 0)
        wtRequestRedraw(window);
}

} // namespace

int wtDescribeCurrentFormat(HDC dc, PIXELFORMATDESCRIPTOR *descriptor)
{
    const int format = GetPixelFormat(dc);
    if (format <= 0) {
        wtReport("Could not get pixel format for Dc 0x%08lX\n",
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(dc)));
        return 0;
    }
    if (DescribePixelFormat(dc, format, sizeof(PIXELFORMATDESCRIPTOR), descriptor) <= 0) {
        wtReport("Could not get a description of pixel format %d\n", format);
        return 0;
    }
    return format;
}

BYTE wtRampComponent(int index, int bits, int shift)
{
    // A shift past the index's width leaves no bits (and is no undefined shift).
    const unsigned v = shift < 32 ? static_cast<unsigned>(index) >> shift : 0u;
    switch (bits) {
    case 1:
        return componentRamp1[v & 1];
    case 2:
        return componentRamp2[v & 3];
    case 3:
        return componentRamp3[v & 7];
    default:
        return static_cast<BYTE>(v & 0xFF);
    }
}

void wtMapStaticColors(PALETTEENTRY *entries)
{
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    GetPaletteEntries(stock, 0, kStaticCount, staticColors);

    // From here the flags byte is a mark: matched for a static colour, taken
    // for a palette entry.
    for (PALETTEENTRY &color : staticColors)
        color.peFlags = 0;
    for (int i = 0; i < kFullPalette; ++i)
        entries[i].peFlags = 0;

    // Exact pass: a static colour that the palette already holds replaces
    // the lowest entry of that colour.
    for (int k = 0; k < kStaticCount; ++k) {
        for (int i = 0; i < kFullPalette; ++i) {
            if (wtSameColor(entries[i], staticColors[k])) {
                staticColors[k].peFlags = kMarked;
                entries[i].peFlags = kMarked;
                staticSlots[k] = i;
                break;
            }
        }
    }

    // Nearest pass: the others replace the nearest free entry; the strict
    // comparison gives ties to the lower index.
    for (int k = 0; k < kStaticCount; ++k) {
        if (staticColors[k].peFlags == kMarked)
            continue;
        long bound = kNoDistance;
        int nearest = 0;
        for (int i = 0; i < kFullPalette; ++i) {
            if (entries[i].peFlags == kMarked)
                continue;
            const long distance = wtColorDistance(entries[i], staticColors[k]);
            if (distance < bound) {
                bound = distance;
                nearest = i;
            }
        }
        staticSlots[k] = nearest;
        entries[nearest].peFlags = kMarked;
    }

    for (PALETTEENTRY &color : staticColors)
        color.peFlags = 0;
    for (int i = 0; i < kFullPalette; ++i)
        entries[i].peFlags = PC_NOCOLLAPSE;
}

PALETTEENTRY *wtBuildEntries(const PIXELFORMATDESCRIPTOR *descriptor, PALETTEENTRY *entries, int count)
{
    if (!entries)
        return nullptr;
    const PIXELFORMATDESCRIPTOR &pfd = *descriptor;
    for (int i = 0; i < count; ++i) {
        entries[i].peRed = wtRampComponent(i, pfd.cRedBits, pfd.cRedShift);
        entries[i].peGreen = wtRampComponent(i, pfd.cGreenBits, pfd.cGreenShift);
        entries[i].peBlue = wtRampComponent(i, pfd.cBlueBits, pfd.cBlueShift);
        entries[i].peFlags = PC_NOCOLLAPSE;
    }
    if (count != kFullPalette)
        return entries;
    if (wtState.systemPaletteMode) {
        // Black and white are the two entries the system palette keeps fixed.
        entries[0].peFlags = 0;
        entries[kFullPalette - 1].peFlags = 0;
    } else if (wtIsLayout332(pfd)) {
        wtMapStaticColors(entries);
        for (int k = 0; k < kStaticCount; ++k) {
            PALETTEENTRY &slot = entries[staticSlots[k]];
            slot = staticColors[k];
            slot.peFlags = 0;
        }
    }
    return entries;
}

void wtResetSystemPalette(HDC dc, int count)
{
    if (count != kFullPalette)
        return;
    LOGPALETTE *record = wtAllocPaletteRecord(kFullPalette);
    if (!record)
        return;
    PALETTEENTRY *entries = record->palPalEntry;
    for (int i = 0; i < kFullPalette; ++i)
        entries[i].peFlags = PC_RESERVED | PC_NOCOLLAPSE;
    HPALETTE flush = CreatePalette(record);
    wtFree(record);
    // Without the black palette there is nothing to flush with; without the
    // selection there is nothing to put back.
    if (!flush)
        return;
    HPALETTE previous = SelectPalette(dc, flush, FALSE);
    if (previous) {
        RealizePalette(dc);
        SelectPalette(dc, previous, FALSE);
    }
    DeleteObject(flush);
}

HPALETTE wtCreatePalette(HDC dc)
{
    if (wtState.palette)
        return wtState.palette;

    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    if (!wtDescribeCurrentFormat(dc, &pfd) || !wtFormatNeedsPalette(pfd))
        return nullptr;
    if (pfd.cColorBits > kMaxPaletteBits)
        return nullptr;

    wtState.systemPaletteMode = (pfd.dwFlags & PFD_NEED_SYSTEM_PALETTE) || (wtState.displayMode & MODE_FIXED_332);

    const int count = 1 << pfd.cColorBits;
    LOGPALETTE *record = wtAllocPaletteRecord(count);
    if (!record)
        return nullptr;
    wtBuildEntries(&pfd, record->palPalEntry, count);
    wtState.palette = CreatePalette(record);
    wtFree(record);

    wtResetSystemPalette(dc, count);
    if (wtState.palette)
        wtRealizePalette(dc, wtState.palette, 0);
    return wtState.palette;
}

int wtRealizePalette(HDC dc, HPALETTE palette, int background)
{
    if (!wtState.systemPaletteMode) {
        // Ordinary mode keeps its palette in the foreground, also when inactive.
        if (!SelectPalette(dc, palette, FALSE))
            return -1;
    } else {
        if (background == 0) {
            if (!wtTakeStaticColors(dc))
                return -1;
        } else {
            wtGiveBackStaticColors(dc);
        }
        if (!UnrealizeObject(palette))
            return -1;
        if (!SelectPalette(dc, palette, background != 0))
            return -1;
    }
    return static_cast<int>(RealizePalette(dc));
}

BOOL wtPaletteOnActivate(HWND window, WPARAM wParam)
{
    if (LOWORD(wParam) == WA_INACTIVE) {
        if (wtState.palette && wtRealizePalette(wtState.dc, wtState.palette, 1) > 0)
            wtRequestRedraw(window);
        return FALSE;
    }
    if (HIWORD(wParam) != 0 || !wtState.palette)
        return FALSE; // minimised, or nothing to realize
    wtRealizeForeground(window);
    return TRUE;
}

void wtPaletteOnPaletteChanged(HWND window, HWND changer)
{
    // Our own realization, or the static colours are ours: nothing to follow.
    if (changer == window || wtState.staticsGrabbed || !wtState.palette)
        return;
    if (SelectPalette(wtState.dc, wtState.palette, TRUE))
        RealizePalette(wtState.dc);
}

void wtPaletteOnSysColorChange(HWND window)
{
    if (!wtState.dc || !wtState.palette)
        return;
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    if (!wtDescribeCurrentFormat(wtState.dc, &pfd) || !wtFormatNeedsPalette(pfd))
        return;
    // The old palette goes only once a new one exists.
    HPALETTE old = wtState.palette;
    wtState.palette = nullptr;
    if (wtCreatePalette(wtState.dc)) {
        DeleteObject(old);
        wtRequestRedraw(window);
    } else {
        wtState.palette = old;
    }
}

void wtPaletteOnDeferredRealize(HWND window)
{
    if (!wtState.palette)
        return;
    wtState.retryingTakeover = true;
    wtRealizeForeground(window);
    wtState.retryingTakeover = false;
}

void wtReleasePalette(void)
{
    if (!wtState.palette)
        return;
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    if (wtState.systemPaletteMode)
        wtRealizePalette(wtState.dc, stock, 1); // gives the static colours back
    else if (stock)
        SelectPalette(wtState.dc, stock, FALSE);
    DeleteObject(wtState.palette);
}
