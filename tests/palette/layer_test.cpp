// The layer's palette display on a private X server: the simulated pixel
// formats, logical palettes, the display's system palette with its static-
// colour use, the display-element colours, the palette-change announcement,
// and the display-wide state as other programs on the display see it.
#include "child.h"
#include "colors.h"
#include "common/queue.h"
#include "common/window.h"
#include "common/paths.h"

#include <w32test.h>
#include <w32testsupport.h>
#include <w32probe.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

using palettetest::Child;
using palettetest::runForLine;
using palettetest::sameColor;
using palettetest::standardStatics;

namespace {

// A colour that no static colour has, distinct for every i below 256.
PALETTEENTRY testColor(int i, BYTE flags = PC_NOCOLLAPSE, BYTE green = 1)
{
    // Red carries i and green defaults to 1, but blue is always 2, which none of the twenty static
    // colours has, so no test colour can merge with a static one. Red is cast to BYTE, so colours
    // stay distinct only for i from 0 to 255.
    return PALETTEENTRY{static_cast<BYTE>(i), green, 2, flags};
}

// Builds the variable-length LOGPALETTE in a byte buffer and returns the new handle, which the
// caller must delete. palette() registers it for TearDown, while tests that delete a palette
// themselves call this directly.
HPALETTE makePalette(const std::vector<PALETTEENTRY> &entries)
{
    // The header up to palPalEntry plus one PALETTEENTRY of four bytes per entry, e.g. 10 entries
    // take the offset plus 40 bytes. The zero-filled vector leaves nothing uninitialised.
    std::vector<BYTE> record(offsetof(LOGPALETTE, palPalEntry) + entries.size() * sizeof(PALETTEENTRY));
    LOGPALETTE *log = reinterpret_cast<LOGPALETTE *>(record.data());
    // CreatePalette accepts this version and refuses 0x200, as
    // CreatePaletteRefusesMalformedRecords shows.
    log->palVersion = 0x300;
    // WORD holds at most 65535 entries; the tests never pass more than 256.
    log->palNumEntries = static_cast<WORD>(entries.size());
    std::memcpy(log->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
    return CreatePalette(log);
}

// `count` entries of distinct non-static colours starting at colour `first`.
std::vector<PALETTEENTRY> distinctColors(int count, int first = 0, BYTE green = 1)
{
    // Red runs from first to first+count-1, e.g. distinctColors(50, 100, 7) gives reds 100 to 149
    // with green 7. A different green keeps two sets with overlapping reds apart.
    std::vector<PALETTEENTRY> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(testColor(first + i, PC_NOCOLLAPSE, green));
    return entries;
}

std::array<PALETTEENTRY, 256> systemPalette(HDC dc)
{
    // Zero-filled, so if the call fails the EXPECT below reports it and callers compare against
    // black.
    std::array<PALETTEENTRY, 256> entries{};
    // EXPECT, not ASSERT: a gtest ASSERT can only return from a function returning void.
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, entries.data()), 256u);
    return entries;
}

// Palette-change announcements that reached the test's windows.
struct Announcement {
    // The window whose procedure received WM_PALETTECHANGED.
    HWND receiver;
    // The window named in wParam as having changed the system palette.
    HWND changer;
};
// Global because the window procedure has no other context to write to. SetUp clears it, so each
// test sees only its own announcements.
std::vector<Announcement> g_announcements;

LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only palette-change messages are recorded; every message, recorded or not, still reaches the
    // default procedure.
    if (message == WM_PALETTECHANGED)
        g_announcements.push_back({window, reinterpret_cast<HWND>(wParam)});
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND makeWindow(const char *title)
{
    testcommon::registerTestClass("paletteLayerTest", recordingProc);
    // No parent, so the window is top-level and is one of the windows the announcement tests
    // expect to be reached.
    return CreateWindowExA(0, "paletteLayerTest", title, WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Dispatches what is queued (the announcements are posted, not sent).
using testcommon::dispatchQueued;

// Every test starts on the 8-bit palette display with its initial colours,
// with a window and its device context.
class PaletteLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears injected call failures left by an earlier test, before any call here can hit one.
        w32testResetFailures();
        // Selects the simulated 8-bit display without the system-palette flag. This also gives a
        // fresh system palette, with statics in use and every free slot empty.
        w32testSetPaletteDisplay(8, FALSE);
        w32testResetDisplayColors();
        window_ = makeWindow("palette layer test");
        ASSERT_NE(window_, nullptr);
        dc_ = GetDC(window_);
        ASSERT_NE(dc_, nullptr);
        // Drains messages from creating the window, then forgets any announcements they caused, so
        // counts start at zero.
        dispatchQueued();
        g_announcements.clear();
    }
    void TearDown() override
    {
        // Palettes are deleted while the DC still exists; each test selects its palettes into dc_
        // through realize().
        for (HPALETTE palette : palettes_)
            DeleteObject(palette);
        ReleaseDC(window_, dc_);
        DestroyWindow(window_);
        // Drains messages from destroying the window so they cannot reach the next test.
        dispatchQueued();
        w32testResetFailures();
        // Display 0 is the real display, left selected with default colours after each test.
        w32testSetPaletteDisplay(0, FALSE);
        w32testResetDisplayColors();
    }
    // A palette deleted at the end of the test.
    HPALETTE palette(const std::vector<PALETTEENTRY> &entries)
    {
        // A null handle is still recorded, so the EXPECT fails the test without throwing the
        // cleanup list out of step.
        HPALETTE made = makePalette(entries);
        EXPECT_NE(made, nullptr);
        palettes_.push_back(made);
        return made;
    }
    // Selects the palette into the test's DC and realizes it, returning how many palette entries
    // were newly mapped into the system palette. background TRUE asks for a background
    // realization.
    UINT realize(HPALETTE palette, BOOL background)
    {
        // SelectPalette returns the previous palette; a null return means the selection failed.
        EXPECT_NE(SelectPalette(dc_, palette, background), nullptr);
        return RealizePalette(dc_);
    }

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    std::vector<HPALETTE> palettes_;
};

// ---- Pixel formats of the simulated display ----

struct DisplayCase {
    // 0 selects the real display instead of a simulated one.
    int colorBits;
    // Whether PFD_NEED_SYSTEM_PALETTE is expected on the RGBA formats.
    BOOL needSystemPalette;
};

class PixelFormatTest : public PaletteLayerTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(PixelFormatTest, FormatsDescribeTheSelectedDisplay)
{
    const DisplayCase c = GetParam();
    // On a real 8-bit screen the real display needs a palette too, and Mesa
    // renders no colour-index GL there: every format is RGBA.
    const bool paletteScreen = w32probePaletteScreen() != FALSE;
    w32testSetPaletteDisplay(c.colorBits, c.needSystemPalette);
    PIXELFORMATDESCRIPTOR pfd = {};
    // DescribePixelFormat returns the number of formats, so format 1 also gives the loop bound.
    const int count = DescribePixelFormat(dc_, 1, sizeof pfd, &pfd);
    ASSERT_GT(count, 0);
    int rgba = 0, colorIndex = 0;
    for (int i = 1; i <= count; ++i) {
        // Every call must report the same count, whichever format it describes.
        ASSERT_EQ(DescribePixelFormat(dc_, i, sizeof pfd, &pfd), count);
        const bool needsPalette = (pfd.dwFlags & PFD_NEED_PALETTE) != 0;
        // For the real display only the palette flag is checked: it is set exactly when the real
        // screen is a palette screen.
        if (c.colorBits == 0) {
            EXPECT_EQ(needsPalette, paletteScreen) << "format " << i;
            continue;
        }
        EXPECT_EQ(pfd.cColorBits, c.colorBits) << "format " << i;
        // Colour-index formats are only counted here; their channel layout is not checked.
        if (pfd.iPixelType == PFD_TYPE_COLORINDEX) {
            ++colorIndex;
            continue;
        }
        ++rgba;
        EXPECT_TRUE(needsPalette) << "format " << i;
        EXPECT_EQ((pfd.dwFlags & PFD_NEED_SYSTEM_PALETTE) != 0, c.needSystemPalette != FALSE);
        // 8 bits split as red 3 bits at shift 0, green 3 at shift 3 and blue 2 at shift 6, so
        // 3+3+2 = 8. At 4 bits each channel gets one bit at shifts 0, 1 and 2.
        const int expected[6] = {c.colorBits == 8 ? 3 : 1, 0,
                                 c.colorBits == 8 ? 3 : 1, c.colorBits == 8 ? 3 : 1,
                                 c.colorBits == 8 ? 2 : 1, c.colorBits == 8 ? 6 : 2};
        const int actual[6] = {pfd.cRedBits,    pfd.cRedShift, pfd.cGreenBits,
                               pfd.cGreenShift, pfd.cBlueBits, pfd.cBlueShift};
        EXPECT_EQ(std::vector<int>(actual, actual + 6), std::vector<int>(expected, expected + 6));
    }
    if (c.colorBits != 0) {
        EXPECT_GT(rgba, 0);
        // Colour-index formats exist exactly when the real screen is not a palette screen.
        EXPECT_EQ(colorIndex > 0, !paletteScreen);
    }
}

// Both simulated depths, each with and without the system-palette flag, plus the real display.
INSTANTIATE_TEST_SUITE_P(Displays, PixelFormatTest,
                         ::testing::Values(DisplayCase{8, FALSE}, DisplayCase{8, TRUE}, DisplayCase{4, FALSE},
                                           DisplayCase{4, TRUE}, DisplayCase{0, FALSE}));

TEST_F(PaletteLayerTest, ChooserAnswersAnRgbaRequestWithAPaletteFormat)
{
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    // 24 bits are asked for, but SetUp selected the 8-bit display, so the chosen format must be an
    // 8-bit RGBA format that needs a palette.
    request.cColorBits = 24;
    request.cDepthBits = 16;
    const int format = ChoosePixelFormat(dc_, &request);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR pfd = {};
    ASSERT_GT(DescribePixelFormat(dc_, format, sizeof pfd, &pfd), 0);
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(pfd.cColorBits, 8);
    EXPECT_TRUE(pfd.dwFlags & PFD_NEED_PALETTE);
    EXPECT_TRUE(pfd.dwFlags & PFD_DOUBLEBUFFER);
}

// ---- Logical palettes ----

TEST_F(PaletteLayerTest, CreatePaletteRefusesMalformedRecords)
{
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
    std::vector<BYTE> record(offsetof(LOGPALETTE, palPalEntry) + 4 * sizeof(PALETTEENTRY));
    LOGPALETTE *log = reinterpret_cast<LOGPALETTE *>(record.data());
    log->palVersion = 0x200; // not the palette version
    log->palNumEntries = 4;
    EXPECT_EQ(CreatePalette(log), nullptr);
    log->palVersion = 0x300;
    // Right version but no entries is refused too.
    log->palNumEntries = 0;
    EXPECT_EQ(CreatePalette(log), nullptr);
    log->palNumEntries = 4;
    // Version and count now valid: the four zero-filled entries are black without flags, and the
    // palette is created.
    HPALETTE made = CreatePalette(log);
    EXPECT_NE(made, nullptr);
    EXPECT_TRUE(DeleteObject(made));
}

TEST_F(PaletteLayerTest, GetPaletteEntriesCopiesWhatExists)
{
    HPALETTE p = palette(distinctColors(10));
    // A null buffer asks only for the number of entries.
    EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 10u); // how many there are
    PALETTEENTRY got[10] = {};
    // Start 4 with room for 10 is clipped to the 6 entries 4 to 9, so got[0] is entry 4 and got[5]
    // is entry 9.
    EXPECT_EQ(GetPaletteEntries(p, 4, 10, got), 6u); // only what is left
    EXPECT_TRUE(sameColor(got[0], testColor(4)));
    EXPECT_EQ(got[0].peFlags, PC_NOCOLLAPSE);
    EXPECT_TRUE(sameColor(got[5], testColor(9)));
    // A start at the end, or no palette at all, copies nothing.
    EXPECT_EQ(GetPaletteEntries(p, 10, 1, got), 0u);
    EXPECT_EQ(GetPaletteEntries(nullptr, 0, 1, got), 0u);
}

TEST_F(PaletteLayerTest, StockDefaultPaletteHoldsTheStandardStaticColours)
{
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    ASSERT_NE(stock, nullptr);
    PALETTEENTRY got[20] = {};
    ASSERT_EQ(GetPaletteEntries(stock, 0, 20, got), 20u);
    for (int k = 0; k < 20; ++k)
        EXPECT_TRUE(sameColor(got[k], standardStatics[k])) << "static colour " << k;
    // Deleting a stock object leaves it in place.
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);
}

TEST_F(PaletteLayerTest, SelectPaletteReturnsThePreviousOneStartingWithTheStockPalette)
{
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    HPALETTE a = palette(distinctColors(4));
    HPALETTE b = palette(distinctColors(4, 100));
    // Every DC starts with the stock default palette selected.
    EXPECT_EQ(SelectPalette(dc_, a, FALSE), stock);
    EXPECT_EQ(SelectPalette(dc_, b, TRUE), a);
    EXPECT_EQ(SelectPalette(dc_, stock, FALSE), b);
    // Something that is no palette is refused and changes nothing.
    EXPECT_EQ(SelectPalette(dc_, reinterpret_cast<HPALETTE>(window_), FALSE), nullptr);
    EXPECT_EQ(SelectPalette(nullptr, a, FALSE), nullptr);
    // The refused selections left the stock palette from the line above selected, so it comes back
    // again.
    EXPECT_EQ(SelectPalette(dc_, a, FALSE), stock);
}

TEST_F(PaletteLayerTest, DeletedPaletteIsGone)
{
    // Made without palette() because the test deletes it; TearDown would otherwise delete it a
    // second time.
    HPALETTE p = makePalette(distinctColors(4));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(DeleteObject(p));
    EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 0u);
    EXPECT_EQ(SelectPalette(dc_, p, FALSE), nullptr);
    EXPECT_FALSE(UnrealizeObject(p));
    // A second delete of the same handle fails.
    EXPECT_FALSE(DeleteObject(p));
}

// ---- The system palette ----

TEST_F(PaletteLayerTest, FreshSystemPaletteHoldsTheStaticColoursAtBothEnds)
{
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_STATIC));
    const auto sys = systemPalette(dc_);
    for (int k = 0; k < 20; ++k) {
        // Statics 0 to 9 fill slots 0 to 9, and statics 10 to 19 fill slots 246 to 255 (236 + 10
        // to 236 + 19).
        const int slot = k < 10 ? k : 236 + k;
        EXPECT_TRUE(sameColor(sys[slot], standardStatics[k])) << "slot " << slot;
    }
}

TEST_F(PaletteLayerTest, ForegroundRealizationCountsTheEntriesItMapsAnew)
{
    // 236 is the 256 slots less the 20 statics, i.e. every free slot, filled in order from slot 10
    // to 245.
    HPALETTE p = palette(distinctColors(236));
    EXPECT_EQ(realize(p, FALSE), 236u);
    const auto sys = systemPalette(dc_);
    for (int i = 0; i < 236; ++i)
        EXPECT_TRUE(sameColor(sys[10 + i], testColor(i))) << "slot " << 10 + i;
    EXPECT_TRUE(sameColor(sys[0], standardStatics[0]));
    EXPECT_TRUE(sameColor(sys[255], standardStatics[19]));
    // Nothing new to map: once more, and after a reset of the palette.
    EXPECT_EQ(realize(p, FALSE), 0u);
    EXPECT_TRUE(UnrealizeObject(p));
    EXPECT_EQ(realize(p, FALSE), 0u);
}

TEST_F(PaletteLayerTest, EntriesBeyondTheFreeOnesMapToExistingColours)
{
    // Only the first 236 entries get slots. The other 14 map to colours already present, so the
    // count stays 236 and slot 246 keeps static colour 10.
    HPALETTE p = palette(distinctColors(250));
    EXPECT_EQ(realize(p, FALSE), 236u);
    const auto sys = systemPalette(dc_);
    EXPECT_TRUE(sameColor(sys[245], testColor(235)));
    EXPECT_TRUE(sameColor(sys[246], standardStatics[10]));
}

TEST_F(PaletteLayerTest, CollapsibleEntriesShareEntriesOfTheirColour)
{
    // The static colours themselves, without flags: nothing new is mapped.
    HPALETTE statics = palette(std::vector<PALETTEENTRY>(standardStatics, standardStatics + 20));
    // Entries without PC_NOCOLLAPSE that equal colours already present take no new slot.
    EXPECT_EQ(realize(statics, FALSE), 0u);
    // One colour twice: collapsible, it takes one entry; PC_NOCOLLAPSE, two.
    HPALETTE twiceShared = palette({testColor(7, 0), testColor(7, 0)});
    EXPECT_EQ(realize(twiceShared, FALSE), 1u);
    // Green 9 keeps both entries apart from the colour just mapped. The collapsible entry takes
    // one new slot, and the PC_NOCOLLAPSE entry takes another, although the two have the same
    // colour.
    HPALETTE twiceOwn = palette({testColor(7, 0, 9), testColor(7, PC_NOCOLLAPSE, 9)});
    EXPECT_EQ(realize(twiceOwn, FALSE), 2u);
}

TEST_F(PaletteLayerTest, BackgroundRealizationUsesOnlyFreeEntries)
{
    // The foreground palette takes slots 10 to 109. The background one, reds 100 to 149 with green
    // 7, takes the next free slots, 110 to 159.
    HPALETTE front = palette(distinctColors(100));
    HPALETTE back = palette(distinctColors(50, 100, 7));
    EXPECT_EQ(realize(front, FALSE), 100u);
    EXPECT_EQ(realize(back, TRUE), 50u);
    auto sys = systemPalette(dc_);
    EXPECT_TRUE(sameColor(sys[10], testColor(0)));
    EXPECT_TRUE(sameColor(sys[109], testColor(99)));
    // The expected entries carry flags 0; sameColor ignores flags.
    EXPECT_TRUE(sameColor(sys[110], testColor(100, 0, 7)));
    EXPECT_TRUE(sameColor(sys[159], testColor(149, 0, 7)));
    // Realized again in the background, it keeps its own entries.
    EXPECT_EQ(realize(back, TRUE), 0u);
}

TEST_F(PaletteLayerTest, DeletingAPaletteFreesItsEntries)
{
    // Made directly because it is deleted below while the test still runs.
    HPALETTE front = makePalette(distinctColors(236));
    HPALETTE back = palette(distinctColors(10, 0, 7));
    EXPECT_EQ(realize(front, FALSE), 236u);
    EXPECT_EQ(realize(back, TRUE), 0u); // no free entry left
    // The stock palette is selected first, so the deleted palette is no longer selected into the
    // DC.
    SelectPalette(dc_, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    EXPECT_TRUE(DeleteObject(front));
    // Deleting the full palette freed its 236 slots, so all 10 background entries now get one.
    EXPECT_EQ(realize(back, TRUE), 10u);
}

TEST_F(PaletteLayerTest, SystemPaletteUseSwitchesAndAnswersThePreviousSetting)
{
    EXPECT_EQ(SetSystemPaletteUse(dc_, SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_EQ(SetSystemPaletteUse(dc_, SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_NOSTATIC));
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_NOSTATIC));

    // Only black and white stay: a full palette with those two at its ends
    // maps one to one.
    std::vector<PALETTEENTRY> entries = distinctColors(254, 1);
    entries.insert(entries.begin(), PALETTEENTRY{0, 0, 0, 0});
    entries.push_back(PALETTEENTRY{255, 255, 255, 0});
    HPALETTE full = palette(entries);
    EXPECT_EQ(realize(full, FALSE), 254u);
    auto sys = systemPalette(dc_);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(sameColor(sys[i], entries[i])) << "slot " << i;

    // Back to static: the standard colours return over the palette's.
    EXPECT_EQ(SetSystemPaletteUse(dc_, SYSPAL_STATIC), static_cast<UINT>(SYSPAL_NOSTATIC));
    sys = systemPalette(dc_);
    for (int k = 0; k < 20; ++k) {
        const int slot = k < 10 ? k : 236 + k;
        EXPECT_TRUE(sameColor(sys[slot], standardStatics[k])) << "slot " << slot;
    }
    // Slots outside the static ranges keep the palette's colours, e.g. slot 10 holds entries[10],
    // red 10.
    EXPECT_TRUE(sameColor(sys[10], entries[10]));
}

TEST_F(PaletteLayerTest, BadRequestsFail)
{
    // 3 is neither SYSPAL_STATIC nor SYSPAL_NOSTATIC.
    EXPECT_EQ(SetSystemPaletteUse(dc_, 3), static_cast<UINT>(SYSPAL_ERROR));
    EXPECT_EQ(SetSystemPaletteUse(nullptr, SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_ERROR));
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_EQ(RealizePalette(nullptr), static_cast<UINT>(GDI_ERROR));
    EXPECT_FALSE(UnrealizeObject(reinterpret_cast<HGDIOBJ>(window_)));

    // Injects a failure into RealizePalette, so the next call returns GDI_ERROR although the DC is
    // valid.
    w32testFailCalls("RealizePalette", 1);
    EXPECT_EQ(RealizePalette(dc_), static_cast<UINT>(GDI_ERROR));
    w32testFailCalls("SetSystemPaletteUse", 1);
    EXPECT_EQ(SetSystemPaletteUse(dc_, SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_ERROR));
    // The setting survives the injected failure unchanged.
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_STATIC));
}

TEST_F(PaletteLayerTest, TheRealDisplayHasNoSystemPalette)
{
    if (w32probePaletteScreen())
        GTEST_SKIP() << "the real display is an 8-bit palette screen here: its system palette "
                        "is the colormap (palette_screen_test)";
    // With the real display selected, none of the system-palette calls has a palette to work on.
    w32testSetPaletteDisplay(0, FALSE);
    HPALETTE p = palette(distinctColors(20));
    EXPECT_EQ(realize(p, FALSE), 0u);
    EXPECT_EQ(SetSystemPaletteUse(dc_, SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_ERROR));
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_ERROR));
    EXPECT_EQ(GetSystemPaletteEntries(dc_, 0, 0, nullptr), 0u);
}

// ---- The palette-change announcement ----

TEST_F(PaletteLayerTest, ForegroundChangeIsAnnouncedToEveryTopLevelWindow)
{
    // A second top-level window of the same class, which should receive the announcement too.
    HWND other = makeWindow("palette observer");
    ASSERT_NE(other, nullptr);
    HPALETTE p = palette(distinctColors(30));
    EXPECT_EQ(realize(p, FALSE), 30u);
    // The announcements are posted, so they are counted only after the queue is dispatched.
    dispatchQueued();
    bool toSelf = false, toOther = false;
    for (const Announcement &a : g_announcements) {
        EXPECT_EQ(a.changer, window_);
        toSelf |= a.receiver == window_;
        toOther |= a.receiver == other;
    }
    EXPECT_TRUE(toSelf);
    EXPECT_TRUE(toOther);
    // One announcement per top-level window, both naming the test's window as the changer.
    EXPECT_EQ(g_announcements.size(), 2u);

    // No change, or a background realization: nothing is announced.
    g_announcements.clear();
    EXPECT_EQ(realize(p, FALSE), 0u);
    HPALETTE back = palette(distinctColors(5, 0, 9));
    // The background realization maps 5 new entries, yet it announces nothing.
    EXPECT_EQ(realize(back, TRUE), 5u);
    dispatchQueued();
    EXPECT_TRUE(g_announcements.empty());
    DestroyWindow(other);
}

TEST_F(PaletteLayerTest, AnotherProgramsChangeIsAnnouncedHereToo)
{
    // The probe, another process, realizes its own palette and prints its window handle and how
    // many entries it mapped.
    const std::string line = runForLine({testcommon::builtFile(PALETTE_PROBE), "realize"});
    unsigned long changer = 0;
    unsigned count = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "window=%lu count=%u", &changer, &count), 2) << line;
    EXPECT_EQ(count, 30u);
    // Posted through the X server: it arrives once the server has passed it on.
    testcommon::dispatchUntil([] { return !g_announcements.empty(); }, 10000);
    dispatchQueued(); // a second announcement queued with the first counts too
    // The test has one window, so exactly one announcement is expected, naming the probe's window.
    ASSERT_EQ(g_announcements.size(), 1u);
    EXPECT_EQ(g_announcements[0].receiver, window_);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(g_announcements[0].changer), changer);
}

// ---- Display-element colours ----

TEST_F(PaletteLayerTest, ElementColoursStartWithTheStandardSchemeAndChangeTogether)
{
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), RGB(0, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
    // Element indices out of range read as 0.
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(400), 0u);

    const INT elements[3] = {COLOR_SCROLLBAR, 999, COLOR_INFOBK};
    const COLORREF colors[3] = {0x02FFFFFF, 0x123456, RGB(1, 2, 3)};
    // The unknown element 999 does not fail the call; the valid elements on either side of it
    // still change.
    EXPECT_TRUE(SetSysColors(3, elements, colors));
    // The high byte of the colour is kept as it was given.
    EXPECT_EQ(GetSysColor(COLOR_SCROLLBAR), 0x02FFFFFFu);
    EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(1, 2, 3));
    EXPECT_FALSE(SetSysColors(1, nullptr, colors));
    EXPECT_FALSE(SetSysColors(-1, elements, colors));
}

// ---- Shared with the other programs on the display ----

TEST_F(PaletteLayerTest, ElementColoursAndTheDisplayAreSharedWithOtherPrograms)
{
    const INT element = COLOR_MENU;
    const COLORREF color = RGB(10, 20, 30);
    ASSERT_TRUE(SetSysColors(1, &element, &color));
    // The probe reads element 4, COLOR_MENU, and prints it as eight hex digits: RGB(10, 20, 30) is
    // 0x001E140A, since 30 = 0x1E, 20 = 0x14 and 10 = 0x0A.
    EXPECT_EQ(runForLine({testcommon::builtFile(PALETTE_PROBE), "getcolor", "4"}), "001E140A");
    // Element 5 is COLOR_WINDOW; the probe's change shows up in this process.
    EXPECT_EQ(runForLine({testcommon::builtFile(PALETTE_PROBE), "setcolor", "5", "00332211"}), "1");
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(0x11, 0x22, 0x33));

    // The probe sees the display selected here: 4 bits with the system-palette flag.
    w32testSetPaletteDisplay(4, TRUE);
    EXPECT_EQ(runForLine({testcommon::builtFile(PALETTE_PROBE), "format"}), "4 0 1E5"); // RGBA, palette flags
}

TEST_F(PaletteLayerTest, ExactlyOneOfSeveralProgramsGetsTheStaticColours)
{
    std::vector<std::unique_ptr<Child>> probes;
    for (int i = 0; i < 4; ++i)
        probes.push_back(
            std::make_unique<Child>(std::vector<std::string>{testcommon::builtFile(PALETTE_PROBE), "hold", "2"}));
    for (auto &probe : probes)
        ASSERT_TRUE(probe->started());
    // Each probe gets "go" before any answer is read, so their requests compete and do not run one
    // after another.
    for (auto &probe : probes)
        probe->send("go");
    int granted = 0, refused = 0;
    for (auto &probe : probes) {
        // Each probe answers 1 if it was given the static colours and 2 if it was refused, then
        // prints its window line.
        const std::string answer = probe->readLine();
        granted += answer == "1";
        refused += answer == "2";
        EXPECT_EQ(probe->readUntil("window=").rfind("window=", 0), 0u);
    }
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(refused, 3);
    // The one grant shows here as the display-wide setting.
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_NOSTATIC));

    // The holder ends without giving them back: they are free again.
    for (auto &probe : probes) {
        probe->send("end");
        // Each probe must exit with 0, which also reaps it so the Child destructor does not kill
        // it.
        EXPECT_EQ(probe->wait(), 0);
    }
    // The statics come back without any call from this process, so the test dispatches until the
    // shared state shows it.
    EXPECT_TRUE(testcommon::dispatchUntil([&] { return GetSystemPaletteUse(dc_) == SYSPAL_STATIC; }));
}

} // namespace
