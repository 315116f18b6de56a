// The palette's entries: the component ramps, the 3-3-2 colour cube with the
// static colours mapped into it, the system-palette-mode flags, 16-entry and
// other 256-entry layouts.
#include "colors.h"
#include "support.h"

#include <array>
#include <vector>

using namespace palettetest;

namespace {

// Expected entry index of each of the 20 static colours in the 3-3-2 palette, indexed like
// standardStatics and staticSlots; the 20 values are distinct, so they cover 20 entries and leave
// 236 generated ones.
const int standardSlots[20] = {0, 3, 24, 27, 64, 67, 88, 173, 181, 236, 247, 164, 91, 7, 56, 63, 192, 199, 248, 255};

// Builds an RGBA descriptor that asks for a palette, setting only the size, version, flags and the
// colour bit counts and shifts; every other field stays zero from the value-initialization.
PIXELFORMATDESCRIPTOR layout(int colorBits, int rBits, int rShift, int gBits, int gShift, int bBits, int bShift)
{
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_NEED_PALETTE;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = static_cast<BYTE>(colorBits);
    pfd.cRedBits = static_cast<BYTE>(rBits);
    pfd.cRedShift = static_cast<BYTE>(rShift);
    pfd.cGreenBits = static_cast<BYTE>(gBits);
    pfd.cGreenShift = static_cast<BYTE>(gShift);
    pfd.cBlueBits = static_cast<BYTE>(bBits);
    pfd.cBlueShift = static_cast<BYTE>(bShift);
    return pfd;
}

// Red in bits 0-2, green in bits 3-5, blue in bits 6-7; this is the layout that the tests below
// find receiving the static colours, while each OtherLayoutTest layout differs from it and
// receives none.
const PIXELFORMATDESCRIPTOR layout332 = layout(8, 3, 0, 3, 3, 2, 6);

// Fills `count` fresh entries through wtBuildEntries and checks that it returns the very array it
// was given.
std::vector<PALETTEENTRY> build(const PIXELFORMATDESCRIPTOR &pfd, int count)
{
    std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
    EXPECT_EQ(wtBuildEntries(&pfd, entries.data(), count), entries.data());
    return entries;
}

// The plain generated value of entry i, before any static colour is placed.
PALETTEENTRY generated(const PIXELFORMATDESCRIPTOR &pfd, int i)
{
    return PALETTEENTRY{wtRampComponent(i, pfd.cRedBits, pfd.cRedShift),
                        wtRampComponent(i, pfd.cGreenBits, pfd.cGreenShift),
                        wtRampComponent(i, pfd.cBlueBits, pfd.cBlueShift), PC_NOCOLLAPSE};
}

// Checks that every entry keeps its plain ramp colour and PC_NOCOLLAPSE, so that no static colour
// was placed and no entry was freed.
void expectAllGenerated(const PIXELFORMATDESCRIPTOR &pfd, const std::vector<PALETTEENTRY> &entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_TRUE(sameColor(entries[i], generated(pfd, static_cast<int>(i)))) << "entry " << i;
        EXPECT_EQ(entries[i].peFlags, PC_NOCOLLAPSE) << "entry " << i;
    }
}

class PaletteTablesTest : public PaletteToolkitTest {
protected:
    void SetUp() override
    {
        PaletteToolkitTest::SetUp();
        // A mapping must rewrite these; a layout without one leaves them.
        for (int &slot : staticSlots)
            slot = -1;
    }
};

// ---- Ramps ----

struct RampCase {
    // index is the palette entry number, bits and shift pick the component's field out of it, and
    // expected is the resulting 0..255 component.
    int index, bits, shift;
    BYTE expected;
};

class RampTest : public ::testing::TestWithParam<RampCase> {};

TEST_P(RampTest, ComponentComesFromItsRampOrItsBits)
{
    const RampCase c = GetParam();
    EXPECT_EQ(wtRampComponent(c.index, c.bits, c.shift), c.expected);
}

// Worked example for 165 = 10 100 101 in binary: shift 0 takes 5 from the 3-bit ramp (200), shift
// 3 takes 4 (171), and the 2-bit field at shift 6 is 2 (191); 5 >> 2 = 1 gives 255 from the 1-bit
// ramp, and 3 >> 2 = 0 gives 0. For other bit counts, 0x1234 >> 4 = 0x123 keeps 0x23, and a shift
// of 40 leaves 0.
INSTANTIATE_TEST_SUITE_P(Ramps, RampTest,
                         ::testing::Values(RampCase{165, 3, 0, 200}, RampCase{165, 3, 3, 171}, RampCase{165, 2, 6, 191},
                                           RampCase{5, 1, 2, 255}, RampCase{3, 1, 2, 0}, RampCase{2, 2, 0, 191},
                                           RampCase{1, 2, 0, 116}, RampCase{6, 3, 0, 229}, RampCase{9, 3, 0, 63},
                                           // Other bit counts give the shifted index, cut to 8 bits.
                                           RampCase{0x1234, 4, 4, 0x23}, RampCase{0x1FF, 8, 0, 0xFF},
                                           RampCase{0x345, 0, 0, 0x45}, RampCase{255, 8, 40, 0}));

// ---- The 3-3-2 palette in ordinary mode ----

TEST_F(PaletteTablesTest, ColourCubeHoldsItsRampValues)
{
    // Entry 165 is the index traced in the ramp cases, so its components are 200, 171 and 191;
    // entries 0 and 255 are also static slots, and their ramp colours already are black and white.
    const auto entries = build(layout332, 256);
    EXPECT_EQ(entries[165].peRed, 200);
    EXPECT_EQ(entries[165].peGreen, 171);
    EXPECT_EQ(entries[165].peBlue, 191);
    EXPECT_EQ(entries[165].peFlags, PC_NOCOLLAPSE);
    EXPECT_TRUE(sameColor(entries[0], PALETTEENTRY{0, 0, 0, 0}));
    EXPECT_TRUE(sameColor(entries[255], PALETTEENTRY{255, 255, 255, 0}));
}

TEST_F(PaletteTablesTest, StaticColoursTakeTheirSlots)
{
    // Each static colour must sit at its expected slot with flags 0, and every other entry must
    // keep its generated colour and PC_NOCOLLAPSE.
    const auto entries = build(layout332, 256);
    std::array<bool, 256> isSlot{};
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(staticSlots[k], standardSlots[k]) << "static colour " << k;
        const PALETTEENTRY &slot = entries[standardSlots[k]];
        EXPECT_TRUE(sameColor(slot, standardStatics[k])) << "static colour " << k;
        EXPECT_EQ(slot.peFlags, 0) << "static colour " << k;
        isSlot[standardSlots[k]] = true;
    }
    int others = 0;
    for (int i = 0; i < 256; ++i) {
        if (isSlot[i])
            continue;
        ++others;
        EXPECT_TRUE(sameColor(entries[i], generated(layout332, i))) << "entry " << i;
        EXPECT_EQ(entries[i].peFlags, PC_NOCOLLAPSE) << "entry " << i;
    }
    // 256 entries minus the 20 distinct slots.
    EXPECT_EQ(others, 236);
}

TEST_F(PaletteTablesTest, PureColoursMatchExactlyTheOthersTakeTheNearestFreeEntry)
{
    build(layout332, 256);
    // Pairs of static colour number and entry whose generated colour equals that static colour
    // exactly; each of these colours must take that very entry.
    const int exact[8][2] = {{0, 0}, {13, 7}, {14, 56}, {15, 63}, {16, 192}, {17, 199}, {18, 248}, {19, 255}};
    for (const auto &pair : exact) {
        EXPECT_EQ(staticSlots[pair[0]], pair[1]);
        EXPECT_TRUE(sameColor(generated(layout332, pair[1]), standardStatics[pair[0]]));
    }
    // Dark red (128,0,0) has no exact entry; 3 = (139,0,0) is the nearest.
    EXPECT_FALSE(sameColor(generated(layout332, 3), standardStatics[1]));
}

TEST_F(PaletteTablesTest, MappingReadsTheStaticColoursFromTheStockPalette)
{
    // Overwrites the static colours with a sentinel, so the check below proves that building reads
    // them afresh and clears their flags.
    for (PALETTEENTRY &color : staticColors)
        color = PALETTEENTRY{1, 2, 3, 9};
    std::vector<PALETTEENTRY> entries = build(layout332, 256);
    for (int k = 0; k < 20; ++k) {
        EXPECT_TRUE(sameColor(staticColors[k], standardStatics[k])) << "static colour " << k;
        EXPECT_EQ(staticColors[k].peFlags, 0);
    }
    // The mapping alone leaves every entry marked PC_NOCOLLAPSE.
    std::vector<PALETTEENTRY> fresh(256);
    for (int i = 0; i < 256; ++i)
        fresh[i] = generated(layout332, i);
    // Since the mapping alone changes no flags, the flags of 0 seen at the slots after a build
    // come from wtBuildEntries itself.
    wtMapStaticColors(fresh.data());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(fresh[i].peFlags, PC_NOCOLLAPSE) << "entry " << i;
}

TEST_F(PaletteTablesTest, EquallyNearEntriesGoToTheLowerIndex)
{
    // Black everywhere (black itself matches exactly at 0) except three
    // entries at distance 1 of dark red, the lowest index not listed first.
    std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{0, 0, 0, 0});
    // Each of these is at distance 1 from (128,0,0): 129 and 127 in red, or green 1 against 0.
    // Entry 30 is the lowest index, so it wins even though it is set after 100.
    entries[100] = PALETTEENTRY{129, 0, 0, 0};
    entries[30] = PALETTEENTRY{127, 0, 0, 0};
    entries[200] = PALETTEENTRY{128, 1, 0, 0};
    wtMapStaticColors(entries.data());
    EXPECT_EQ(staticSlots[1], 30);
    // Equal distances everywhere: black takes entries in index order.
    std::vector<PALETTEENTRY> flat(256, PALETTEENTRY{64, 64, 64, 0});
    // With all 256 entries equal, colour k getting entry k shows that ties go to the lowest index
    // and that an entry already taken is not reused for a later colour.
    wtMapStaticColors(flat.data());
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(staticSlots[k], k) << "static colour " << k;
}

// ---- System-palette mode, other sizes and layouts ----

TEST_F(PaletteTablesTest, SystemPaletteModeFreesOnlyBlackAndWhite)
{
    // Set before building, so the build takes the system-palette path.
    wtState.systemPaletteMode = TRUE;
    const auto entries = build(layout332, 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(sameColor(entries[i], generated(layout332, i))) << "entry " << i;
        // Only entries 0 and 255 lose PC_NOCOLLAPSE; no colour is replaced.
        EXPECT_EQ(entries[i].peFlags, (i == 0 || i == 255) ? 0 : PC_NOCOLLAPSE) << "entry " << i;
    }
    for (int slot : staticSlots)
        EXPECT_EQ(slot, -1); // no mapping was made
}

TEST_F(PaletteTablesTest, SixteenEntryFormatGetsOnlyRampEntriesInBothModes)
{
    // Four bits: red is bit 0, green bit 1, blue bit 2; entry 5 = 101 in binary has full red and
    // blue (255,0,255), and entry 7 is white.
    const PIXELFORMATDESCRIPTOR layout111 = layout(4, 1, 0, 1, 1, 1, 2);
    for (BOOL mode : {FALSE, TRUE}) {
        wtState.systemPaletteMode = mode;
        const auto entries = build(layout111, 16);
        expectAllGenerated(layout111, entries);
        EXPECT_TRUE(sameColor(entries[5], PALETTEENTRY{255, 0, 255, 0}));
        EXPECT_TRUE(sameColor(entries[7], PALETTEENTRY{255, 255, 255, 0}));
    }
    for (int slot : staticSlots)
        EXPECT_EQ(slot, -1);
}

// Reuses the tables fixture, so staticSlots start at -1 for each layout.
class OtherLayoutTest : public PaletteTablesTest, public ::testing::WithParamInterface<PIXELFORMATDESCRIPTOR> {};

TEST_P(OtherLayoutTest, GetsTheGeneratedEntriesOnly)
{
    const auto entries = build(GetParam(), 256);
    expectAllGenerated(GetParam(), entries);
    for (int slot : staticSlots)
        EXPECT_EQ(slot, -1);
}

// None of these equals layout332, and each must get only generated entries with no mapping made.
INSTANTIATE_TEST_SUITE_P(Layouts, OtherLayoutTest,
                         ::testing::Values(layout(8, 3, 5, 3, 2, 2, 0),   // blue low
                                           layout(8, 3, 0, 2, 3, 3, 5),   // green 2 bits
                                           layout(8, 3, 0, 3, 3, 2, 5),   // blue shift off by one
                                           layout(8, 8, 0, 8, 0, 8, 0))); // grey

TEST_F(PaletteTablesTest, NoArrayNoEntries)
{
    // With a null array, the call returns null instead of an array.
    EXPECT_EQ(wtBuildEntries(&layout332, nullptr, 256), nullptr);
}

} // namespace
