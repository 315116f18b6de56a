// The palette display's arithmetic on its own: static entries, laying
// logical palettes into the system palette, the static-colour use, the
// display's records and the simulated display's pixel formats.
#include "pure/palette.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

constexpr int kLast = kPureSystemPaletteSize - 1;

// A colour that no standard static colour has (none of them has blue 7).
PALETTEENTRY uniqueEntry(int n, BYTE flags = 0)
{
    return PALETTEENTRY{static_cast<BYTE>(n % 256), static_cast<BYTE>(n / 256), 7, flags};
}

std::vector<PALETTEENTRY> uniqueEntries(int count, int first = 0)
{
    std::vector<PALETTEENTRY> entries;
    for (int n = first; n < first + count; ++n)
        entries.push_back(uniqueEntry(n));
    return entries;
}

// The entries of the system palette that `tag` holds.
std::vector<int> heldBy(const PureSystemPalette &sys, uint32_t tag)
{
    std::vector<int> slots;
    for (int i = 0; i < kPureSystemPaletteSize; ++i)
        if (sys.owners[i] == tag)
            slots.push_back(i);
    return slots;
}

std::vector<int> range(int first, int last)
{
    std::vector<int> slots;
    for (int i = first; i <= last; ++i)
        slots.push_back(i);
    return slots;
}

TEST(PaletteArithmetic, StaticEntriesFollowTheUse)
{
    struct Case {
        UINT use;
        int slot;
        bool isStatic;
    } cases[] = {
        {SYSPAL_STATIC, 0, true},      {SYSPAL_STATIC, 9, true},      {SYSPAL_STATIC, 10, false},
        {SYSPAL_STATIC, 245, false},   {SYSPAL_STATIC, 246, true},    {SYSPAL_STATIC, kLast, true},
        {SYSPAL_NOSTATIC, 0, true},    {SYSPAL_NOSTATIC, 1, false},   {SYSPAL_NOSTATIC, 9, false},
        {SYSPAL_NOSTATIC, 246, false}, {SYSPAL_NOSTATIC, 254, false}, {SYSPAL_NOSTATIC, kLast, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "use " << c.use << ", slot " << c.slot);
        EXPECT_EQ(pureIsStaticSlot(c.use, c.slot), c.isStatic);
    }
}

TEST(PaletteArithmetic, FreshSystemPaletteHoldsTheStockColoursAtBothEndsAndNothingBetween)
{
    const PureSystemPalette sys = pureFreshSystemPalette();
    EXPECT_EQ(sys.use, static_cast<UINT>(SYSPAL_STATIC));
    const auto &statics = pureStandardStatics();
    for (int k = 0; k < kPureStaticColorCount; ++k)
        EXPECT_EQ(sys.colors[pureStandardStaticSlot(k)], pureEntryColor(statics[k])) << k;
    EXPECT_EQ(sys.colors[0], RGB(0, 0, 0));
    EXPECT_EQ(sys.colors[1], RGB(128, 0, 0));
    EXPECT_EQ(sys.colors[246], RGB(255, 251, 240));
    EXPECT_EQ(sys.colors[kLast], RGB(255, 255, 255));
    for (int i = 10; i < 246; ++i)
        EXPECT_EQ(sys.colors[i], RGB(0, 0, 0)) << i;
    EXPECT_EQ(heldBy(sys, 0).size(), size_t(kPureSystemPaletteSize));
}

TEST(PaletteArithmetic, ForegroundPaletteTakesTheFirstFreeEntriesAndCountsThem)
{
    PureSystemPalette sys = pureFreshSystemPalette();
    EXPECT_EQ(pureLayPalette(sys, uniqueEntries(3), 7, true), 3u);
    EXPECT_EQ(heldBy(sys, 7), range(10, 12));
    EXPECT_EQ(sys.colors[11], pureEntryColor(uniqueEntry(1)));
    // Laid in again, the same colours land where they are: nothing changes.
    EXPECT_EQ(pureLayPalette(sys, uniqueEntries(3), 7, true), 0u);
    EXPECT_EQ(heldBy(sys, 7), range(10, 12));
}

TEST(PaletteArithmetic, OnlyCollapsibleEntriesShareAColourAlreadyShown)
{
    // Pure red is a static colour already; the other colour is shown nowhere.
    struct Case {
        BYTE flags;
        UINT changedShown, changedNew;
    } cases[] = {{0, 0, 1}, {PC_NOCOLLAPSE, 1, 1}, {PC_RESERVED, 1, 1}, {PC_EXPLICIT, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
        PureSystemPalette sys = pureFreshSystemPalette();
        EXPECT_EQ(pureLayPalette(sys, {{255, 0, 0, c.flags}}, 3, true), c.changedShown);
        EXPECT_EQ(heldBy(sys, 3).size(), c.changedShown);
        sys = pureFreshSystemPalette();
        EXPECT_EQ(pureLayPalette(sys, {uniqueEntry(1, c.flags)}, 3, true), c.changedNew);
        EXPECT_EQ(heldBy(sys, 3).size(), c.changedNew);
    }
    // The same colour twice in one palette takes one entry.
    PureSystemPalette sys = pureFreshSystemPalette();
    EXPECT_EQ(pureLayPalette(sys, {uniqueEntry(5), uniqueEntry(5)}, 3, true), 1u);
}

TEST(PaletteArithmetic, PaletteLargerThanTheFreeEntriesFillsThemAndMapsTheRest)
{
    struct Case {
        UINT use;
        UINT changed;
        int first, last;
    } cases[] = {{SYSPAL_STATIC, 236, 10, 245}, {SYSPAL_NOSTATIC, 254, 1, 254}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "use " << c.use);
        PureSystemPalette sys = pureFreshSystemPalette();
        pureApplyStaticUse(sys, c.use);
        EXPECT_EQ(pureLayPalette(sys, uniqueEntries(300), 9, true), c.changed);
        EXPECT_EQ(heldBy(sys, 9), range(c.first, c.last));
        EXPECT_EQ(sys.colors[0], RGB(0, 0, 0));
        EXPECT_EQ(sys.colors[kLast], RGB(255, 255, 255));
    }
}

TEST(PaletteArithmetic, EachLogicalEntryIsShownThroughTheSystemEntryItGot)
{
    // Its own entry, a static entry of its colour, the entry it names, or,
    // with no entry free, the nearest in use.
    PureSystemPalette sys = pureFreshSystemPalette();
    std::vector<PALETTEENTRY> entries = {uniqueEntry(1, PC_NOCOLLAPSE),
                                         {255, 0, 0, 0},           // static red at 249
                                         {200, 0, 0, PC_EXPLICIT}, // names entry 200
                                         uniqueEntry(2, PC_NOCOLLAPSE)};
    std::vector<uint8_t> shownAt;
    pureLayPalette(sys, entries, 4, true, &shownAt);
    EXPECT_EQ(shownAt, (std::vector<uint8_t>{10, 249, 200, 11}));

    // The free entries all taken by another palette: a background palette's
    // colours show through the nearest entries in use.
    pureLayPalette(sys, uniqueEntries(300, 1000), 5, true);
    pureLayPalette(sys, {{250, 5, 250, PC_NOCOLLAPSE}, {0, 0, 120, PC_NOCOLLAPSE}}, 6, false, &shownAt);
    EXPECT_EQ(heldBy(sys, 6).size(), 0u);
    EXPECT_EQ(shownAt, (std::vector<uint8_t>{253, 4})); // magenta, and navy (0, 0, 128)
}

TEST(PaletteArithmetic, NearestSlotIsTheClosestEntryInUseAndTheLowestOfEqualOnes)
{
    PureSystemPalette sys = pureFreshSystemPalette();
    const struct {
        COLORREF color;
        int slot;
    } cases[] = {
        {RGB(0, 0, 0), 0},                                // black is in use at 0 (and nowhere else)
        {RGB(255, 255, 255), kLast}, {RGB(130, 1, 1), 1}, // maroon
        {RGB(64, 0, 0), 0},                               // as near black (64²) as maroon (64²): the lower
        {RGB(0, 0, 7), 0},                                // free entries (black, no owner) do not count
    };
    for (const auto &c : cases)
        EXPECT_EQ(pureNearestSlot(sys, c.color), c.slot) << std::hex << c.color;
}

TEST(PaletteArithmetic, FramePixelMapFollowsThePaletteThenTheNearestColour)
{
    PureSystemPalette sys = pureFreshSystemPalette();
    // Two logical entries: frame indices 0 and 1 show through their entries.
    const auto withPalette = pureFramePixelMap(sys, {17, 250});
    EXPECT_EQ(withPalette[0], 17);
    EXPECT_EQ(withPalette[1], 250);
    // Beyond them, and without any palette, an index shows as the static
    // colour nearest its own 3-3-2 colour.
    const auto plain = pureFramePixelMap(sys, {});
    const struct {
        int index, slot;
    } cases[] = {{0, 0}, {7, 249}, {56, 250}, {192, 252}, {255, kLast}, {36, 3}};
    for (const auto &c : cases) {
        EXPECT_EQ(plain[c.index], c.slot) << "index " << c.index;
        if (c.index > 1) {
            EXPECT_EQ(withPalette[c.index], c.slot) << "index " << c.index;
        }
    }
    EXPECT_EQ(pureColorOf332(36), RGB(145, 145, 0)); // (4, 4, 0) of (7, 7, 3)
}

TEST(PaletteArithmetic, BackgroundPaletteTakesOnlyFreeEntriesAndForegroundOneTakesThemAll)
{
    PureSystemPalette sys = pureFreshSystemPalette();
    ASSERT_EQ(pureLayPalette(sys, uniqueEntries(3), 1, true), 3u);
    // In the background it finds room after the other palette's entries.
    EXPECT_EQ(pureLayPalette(sys, uniqueEntries(2, 100), 2, false), 2u);
    EXPECT_EQ(heldBy(sys, 1), range(10, 12));
    EXPECT_EQ(heldBy(sys, 2), range(13, 14));
    // Realized there again, even entries of its own keep their places.
    std::vector<PALETTEENTRY> own = uniqueEntries(2, 100);
    for (PALETTEENTRY &entry : own)
        entry.peFlags = PC_NOCOLLAPSE;
    EXPECT_EQ(pureLayPalette(sys, own, 2, false), 0u);
    EXPECT_EQ(heldBy(sys, 2), range(13, 14));
    // In the foreground it evicts the other palette and starts at the bottom.
    EXPECT_EQ(pureLayPalette(sys, uniqueEntries(2, 100), 2, true), 2u);
    EXPECT_EQ(heldBy(sys, 2), range(10, 11));
    EXPECT_TRUE(heldBy(sys, 1).empty());

    // With every entry held by another palette, the background one changes nothing.
    PureSystemPalette full = pureFreshSystemPalette();
    ASSERT_EQ(pureLayPalette(full, uniqueEntries(236), 1, true), 236u);
    const PureSystemPalette before = full;
    EXPECT_EQ(pureLayPalette(full, uniqueEntries(5, 1000), 2, false), 0u);
    EXPECT_EQ(full.colors, before.colors);
    EXPECT_EQ(full.owners, before.owners);
}

TEST(PaletteArithmetic, StaticUseFreesTheMiddleStaticsAndGivesThemBackWithTheirColours)
{
    PureSystemPalette sys = pureFreshSystemPalette();
    pureApplyStaticUse(sys, SYSPAL_NOSTATIC);
    EXPECT_EQ(sys.use, static_cast<UINT>(SYSPAL_NOSTATIC));
    // The colours stay until a palette takes the entries.
    EXPECT_EQ(sys.colors, pureFreshSystemPalette().colors);
    ASSERT_EQ(pureLayPalette(sys, uniqueEntries(20), 4, true), 20u);
    EXPECT_EQ(heldBy(sys, 4), range(1, 20));

    pureApplyStaticUse(sys, SYSPAL_STATIC);
    EXPECT_EQ(sys.use, static_cast<UINT>(SYSPAL_STATIC));
    for (int k = 0; k < kPureStaticColorCount; ++k)
        EXPECT_EQ(sys.colors[pureStandardStaticSlot(k)], pureEntryColor(pureStandardStatics()[k]));
    // The palette keeps what is no static entry again.
    EXPECT_EQ(heldBy(sys, 4), range(10, 20));
    EXPECT_EQ(sys.colors[10], pureEntryColor(uniqueEntry(9)));
}

TEST(PaletteArithmetic, ReleasingFreesOnlyThatPalettesEntries)
{
    PureSystemPalette sys = pureFreshSystemPalette();
    pureLayPalette(sys, uniqueEntries(3), 1, true);
    pureLayPalette(sys, uniqueEntries(2, 50), 2, false);
    EXPECT_TRUE(pureReleaseEntries(sys, 1));
    EXPECT_TRUE(heldBy(sys, 1).empty());
    EXPECT_EQ(heldBy(sys, 2), range(13, 14));
    EXPECT_FALSE(pureReleaseEntries(sys, 1));
}

TEST(PaletteArithmetic, OwnerTagsNeverMarkAnEntryFree)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 2}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(pureNextOwnerTag(c.first), c.second) << c.first;
}

TEST(PaletteArithmetic, RangeCountsOnlyEntriesThatExist)
{
    struct Case {
        UINT start, count, size, expected;
    } cases[] = {
        {0, 5, 10, 5},           {8, 5, 10, 2},           {10, 1, 10, 0}, {11, 1, 10, 0}, {0, 0xFFFFFFFFu, 10, 10},
        {5, 0xFFFFFFFFu, 10, 5}, {0xFFFFFFFFu, 2, 10, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pureEntriesInRange(c.start, c.count, c.size), c.expected)
            << c.start << "+" << c.count << " of " << c.size;
}

TEST(PaletteArithmetic, SystemPaletteRecordRoundTripsAndRefusesOtherRecords)
{
    PureSystemPalette sys = pureFreshSystemPalette();
    pureApplyStaticUse(sys, SYSPAL_NOSTATIC);
    pureLayPalette(sys, uniqueEntries(40), 0xFFFFFFFFu, true);
    pureLayPalette(sys, uniqueEntries(4, 500), 0x80000001u, false);
    const PureSystemPalette back = pureUnpackSystemPalette(purePackSystemPalette(sys));
    EXPECT_EQ(back.use, sys.use);
    EXPECT_EQ(back.colors, sys.colors);
    EXPECT_EQ(back.owners, sys.owners);

    PureRecord shortRecord = purePackSystemPalette(sys);
    shortRecord.pop_back();
    for (const PureRecord &record : {PureRecord{}, shortRecord, PureRecord(600, 1)}) {
        const PureSystemPalette fresh = pureUnpackSystemPalette(record);
        EXPECT_EQ(fresh.use, static_cast<UINT>(SYSPAL_STATIC));
        EXPECT_EQ(fresh.colors, pureFreshSystemPalette().colors);
        EXPECT_EQ(heldBy(fresh, 0).size(), size_t(kPureSystemPaletteSize));
    }
}

TEST(PaletteArithmetic, OnlyEightAndFourBitsSimulateAPaletteDisplay)
{
    struct Case {
        int bits;
        bool need;
        int expectBits;
        bool expectNeed;
    } cases[] = {
        {8, true, 8, true},   {8, false, 8, false},  {4, true, 4, true},   {0, true, 0, false},
        {16, true, 0, false}, {24, false, 0, false}, {-8, true, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, need " << c.need);
        const PurePaletteDisplay display = purePaletteDisplayFor(c.bits, c.need);
        EXPECT_EQ(display.colorBits, c.expectBits);
        EXPECT_EQ(display.needSystemPalette, c.expectNeed);
        const PurePaletteDisplay back = pureUnpackPaletteDisplay(purePackPaletteDisplay(display));
        EXPECT_EQ(back.colorBits, c.expectBits);
        EXPECT_EQ(back.needSystemPalette, c.expectNeed);
    }
    for (const PureRecord &record :
         {PureRecord{}, PureRecord{8}, PureRecord{3, 1}, PureRecord{8, 1, 0}, PureRecord{0, 1}}) {
        const PurePaletteDisplay display = pureUnpackPaletteDisplay(record);
        EXPECT_EQ(display.colorBits, 0);
        EXPECT_FALSE(display.needSystemPalette);
    }
}

// The bits a component occupies in a pixel.
unsigned componentMask(BYTE bits, BYTE shift)
{
    return ((1u << bits) - 1u) << shift;
}

TEST(PaletteArithmetic, SimulatedFormatsListRgbaThenColourIndexWithTheDisplaysLayout)
{
    EXPECT_TRUE(purePaletteDisplayFormats(PurePaletteDisplay{}).empty());
    for (int bits : {8, 4}) {
        for (bool need : {true, false}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, need " << need);
            const auto formats = purePaletteDisplayFormats(purePaletteDisplayFor(bits, need));
            ASSERT_EQ(formats.size(), 8u);
            for (size_t i = 0; i < formats.size(); ++i) {
                const PIXELFORMATDESCRIPTOR &pfd = formats[i];
                const bool rgba = i < 4;
                EXPECT_EQ(pfd.nSize, sizeof(PIXELFORMATDESCRIPTOR));
                EXPECT_EQ(pfd.cColorBits, bits);
                EXPECT_EQ(pfd.iPixelType, rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX);
                EXPECT_EQ((pfd.dwFlags & PFD_NEED_PALETTE) != 0, rgba);
                EXPECT_EQ((pfd.dwFlags & PFD_NEED_SYSTEM_PALETTE) != 0, rgba && need);
                // GDI draws only into single-buffered windows.
                EXPECT_NE((pfd.dwFlags & PFD_DOUBLEBUFFER) != 0, (pfd.dwFlags & PFD_SUPPORT_GDI) != 0);
                EXPECT_TRUE(pfd.dwFlags & PFD_SUPPORT_OPENGL);
                if (!rgba)
                    continue;
                const unsigned red = componentMask(pfd.cRedBits, pfd.cRedShift);
                const unsigned green = componentMask(pfd.cGreenBits, pfd.cGreenShift);
                const unsigned blue = componentMask(pfd.cBlueBits, pfd.cBlueShift);
                EXPECT_TRUE(red && green && blue);
                EXPECT_EQ(red & green, 0u);
                EXPECT_EQ((red | green) & blue, 0u);
                EXPECT_EQ((red | green | blue) >> bits, 0u);
            }
            // Each kind comes double-buffered first, a deep depth buffer first.
            EXPECT_TRUE(formats[0].dwFlags & PFD_DOUBLEBUFFER);
            EXPECT_FALSE(formats[2].dwFlags & PFD_DOUBLEBUFFER);
            EXPECT_GT(formats[0].cDepthBits, formats[1].cDepthBits);
        }
    }
    // An 8-bit display packs 3-3-2 into the whole byte.
    const auto eight = purePaletteDisplayFormats(purePaletteDisplayFor(8, false));
    EXPECT_EQ(componentMask(eight[0].cRedBits, eight[0].cRedShift) |
                  componentMask(eight[0].cGreenBits, eight[0].cGreenShift) |
                  componentMask(eight[0].cBlueBits, eight[0].cBlueShift),
              0xFFu);
}

} // namespace
