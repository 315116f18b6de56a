// The arithmetic of a palette display, with no host at all: the system
// palette with its static entries, how a logical palette is laid into it,
// the records in which the display keeps it, and the pixel formats that a
// simulated palette display reports.
#ifndef PLAT_PURE_PALETTE_H
#define PLAT_PURE_PALETTE_H

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

constexpr int kPureSystemPaletteSize = 256;
constexpr int kPureStaticColorCount = 20;

// A display-wide record as the display keeps it: a row of 32-bit items.
using PureRecord = std::vector<uint32_t>;

// ---- Colours ----

// The 20 standard static colours in the stock default palette's order: the
// first ten sit at the low end of the system palette, the last ten at its top.
const std::array<PALETTEENTRY, kPureStaticColorCount> &pureStandardStatics();

// The system entry that the k-th standard static colour occupies.
int pureStandardStaticSlot(int k);

COLORREF pureEntryColor(const PALETTEENTRY &entry);

// The entry showing `color`, without flags.
PALETTEENTRY pureColorEntry(COLORREF color);

// ---- The system palette ----

// Its static-colour use, and for each entry its colour and the tag of the
// logical palette that holds it (0: free).
struct PureSystemPalette {
    UINT use = SYSPAL_STATIC;
    std::array<COLORREF, kPureSystemPaletteSize> colors{};
    std::array<uint32_t, kPureSystemPaletteSize> owners{};
};

// A display's system palette before anyone realized a palette on it.
PureSystemPalette pureFreshSystemPalette();

// True for the entries that the static-colour use keeps fixed.
bool pureIsStaticSlot(UINT use, int slot);

// Lays a logical palette into the system palette as the palette tagged `tag`
// realized in the foreground or the background; returns the number of
// system entries whose colour changed. With `shownAt`, also tells for each
// logical entry the system entry that shows it.
UINT pureLayPalette(PureSystemPalette &sys, const std::vector<PALETTEENTRY> &entries, uint32_t tag, bool foreground,
                    std::vector<uint8_t> *shownAt = nullptr);

// The entry in use (static or held) nearest to `color`; the lowest of
// equally near ones.
int pureNearestSlot(const PureSystemPalette &sys, COLORREF color);

// The colour a 3-3-2 frame index stands for when no logical palette says
// otherwise: each component's bits spread evenly over 0-255.
COLORREF pureColorOf332(int index);

// The system entry each 3-3-2 frame index is shown through: the realized
// palette's entry for the indices it has (`shownAt`), the nearest entry in
// use to the index's own colour for the others.
std::array<uint8_t, kPureSystemPaletteSize> pureFramePixelMap(const PureSystemPalette &sys,
                                                              const std::vector<uint8_t> &shownAt);

// Switches the static-colour use (SYSPAL_STATIC or SYSPAL_NOSTATIC).
void pureApplyStaticUse(PureSystemPalette &sys, UINT use);

// Frees the entries the palette tagged `tag` holds; true when it held any.
bool pureReleaseEntries(PureSystemPalette &sys, uint32_t tag);

// The owner tag after `last`; 0 is skipped, as it marks a free entry.
uint32_t pureNextOwnerTag(uint32_t last);

// How many of `count` entries from `start` exist in a table of `size`.
UINT pureEntriesInRange(UINT start, UINT count, UINT size);

// The record of a system palette: its use, its colours, then its owners.
PureRecord purePackSystemPalette(const PureSystemPalette &sys);

// A system palette from its record; a fresh one when the record is not one.
PureSystemPalette pureUnpackSystemPalette(const PureRecord &record);

// ---- The simulated palette display ----

// Colour bits of the simulated palette display (0: the real display, which
// needs no palette), and whether its formats ask for the whole system palette.
struct PurePaletteDisplay {
    int colorBits = 0;
    bool needSystemPalette = false;
};

// The display a request for `colorBits` selects: only 8 and 4 bits simulate
// a palette display; the system palette is needed only on one of them.
PurePaletteDisplay purePaletteDisplayFor(int colorBits, bool needSystemPalette);

PureRecord purePackPaletteDisplay(const PurePaletteDisplay &display);

// The display from its record; the real display when the record is no display.
PurePaletteDisplay pureUnpackPaletteDisplay(const PureRecord &record);

// The pixel formats the display reports, in 1-based index order; none for
// the real display.
std::vector<PIXELFORMATDESCRIPTOR> purePaletteDisplayFormats(const PurePaletteDisplay &display);

#endif
