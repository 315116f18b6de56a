// Palette management through the toolkit's real window on the simulated
// palette display: building the palette at the open, the mode it is used in,
// realization with a refused takeover, the palette messages of the window
// procedure, the rebuild on a colour change, and the teardown step.
#include "child.h"
#include "support.h"
#include "common/paths.h"

#include <w32probe.h>

#include <cstdio>
#include <memory>
#include <set>

using namespace palettetest;

namespace {

// RGBA (no MODE_INDEX), double-buffered, with a 16-bit depth buffer; this is the mode every
// palette-window test opens with.
const DisplayMode rgbaMode = MODE_DOUBLE | MODE_DEPTH16;

// The stock default palette, selected as a neutral palette so a test can see whether a realization
// selected the window's own palette.
HPALETTE stockPalette()
{
    return static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

// PM_NOREMOVE leaves the WM_PAINT queued, so a check does not consume a redraw request that a
// later check may still look for.
bool paintPending(HWND window)
{
    MSG msg;
    return PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_NOREMOVE) != FALSE;
}

// The palette selected into `dc` (selecting the stock palette to find out,
// then putting the palette back).
HPALETTE selectedPalette(HDC dc)
{
    HPALETTE selected = SelectPalette(dc, stockPalette(), FALSE);
    SelectPalette(dc, selected, FALSE);
    return selected;
}

// Another program takes the static colours and keeps them.
// Another program takes the static colours and lives on, holding them,
// until the returned child goes.
std::unique_ptr<Child> anotherProgramTakesTheStaticColours()
{
    auto probe = std::make_unique<Child>(std::vector<std::string>{testcommon::builtFile(PALETTE_PROBE), "hold", "2"});
    probe->send("go");
    EXPECT_EQ(probe->readLine(), "1");
    // rfind(..., 0) == 0 checks that the line read starts with window=; after both reads, the
    // probe holds the colours when this returns.
    EXPECT_EQ(probe->readUntil("window=").rfind("window=", 0), 0u);
    return probe;
}

using PaletteWindowTest = PaletteToolkitTest;

// ---- Building the palette at the open ----

struct ModeCase {
    // colorBits and needSystemPalette set up the simulated display; entries and systemPaletteMode
    // are what the open must produce.
    int colorBits;
    BOOL needSystemPalette;
    DisplayMode mode;
    UINT entries;
    BOOL systemPaletteMode;
};

class PaletteModeTest : public PaletteToolkitTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PaletteModeTest, OpenBuildsAndRealizesThePaletteInItsMode)
{
    const ModeCase c = GetParam();
    // Set before open, because open builds the palette for this display.
    w32testSetPaletteDisplay(c.colorBits, c.needSystemPalette);
    const std::vector<COLORREF> before = elementColors();
    ASSERT_TRUE(open(c.mode));
    ASSERT_NE(wtState.palette, nullptr);
    // A zero count with a null array returns the number of entries in the palette.
    EXPECT_EQ(GetPaletteEntries(wtState.palette, 0, 0, nullptr), c.entries);
    EXPECT_EQ(wtState.systemPaletteMode, c.systemPaletteMode);
    // In system-palette mode the open also takes the static colours, so held must equal the mode
    // in every case.
    EXPECT_EQ(wtState.staticsGrabbed, c.systemPaletteMode);
    EXPECT_EQ(GetSystemPaletteUse(wtState.dc),
              static_cast<UINT>(c.systemPaletteMode ? SYSPAL_NOSTATIC : SYSPAL_STATIC));
    const std::vector<COLORREF> now = elementColors();
    // Elements change to takeoverColors only when the colours were taken; ordinary mode leaves
    // them as they were.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(now[i], c.systemPaletteMode ? takeoverColors[i] : before[i]) << "element " << i;

    // Realized: every colour of the palette is in the system palette.
    std::vector<PALETTEENTRY> entries(c.entries);
    GetPaletteEntries(wtState.palette, 0, c.entries, entries.data());
    PALETTEENTRY system[256];
    ASSERT_EQ(GetSystemPaletteEntries(wtState.dc, 0, 256, system), 256u);
    std::set<COLORREF> systemColors;
    // Membership is checked by colour, not position, because realization may place an entry
    // anywhere in the system palette.
    for (const PALETTEENTRY &e : system)
        systemColors.insert(RGB(e.peRed, e.peGreen, e.peBlue));
    for (UINT i = 0; i < c.entries; ++i)
        EXPECT_TRUE(systemColors.count(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue))) << "entry " << i;
}

// The fixed 3-3-2 mode gives system-palette mode even when the display does not ask for it; the
// 4-bit display gives 16 entries in either mode.
INSTANTIATE_TEST_SUITE_P(Modes, PaletteModeTest,
                         ::testing::Values(ModeCase{8, FALSE, rgbaMode, 256, FALSE},
                                           ModeCase{8, TRUE, rgbaMode, 256, TRUE},
                                           ModeCase{8, FALSE, rgbaMode | MODE_FIXED_332, 256, TRUE},
                                           ModeCase{4, FALSE, rgbaMode, 16, FALSE},
                                           ModeCase{4, TRUE, rgbaMode, 16, TRUE}));

TEST_F(PaletteWindowTest, OrdinaryPaletteHoldsTheColourCubeWithTheStaticColours)
{
    ASSERT_TRUE(open(rgbaMode));
    PIXELFORMATDESCRIPTOR pfd = {};
    // The expected entries come from the window's actual format, so the palette is compared with a
    // fresh build for that same format.
    ASSERT_GT(wtDescribeCurrentFormat(wtState.dc, &pfd), 0);
    std::vector<PALETTEENTRY> expected(256);
    wtBuildEntries(&pfd, expected.data(), 256);
    std::vector<PALETTEENTRY> entries(256);
    ASSERT_EQ(GetPaletteEntries(wtState.palette, 0, 256, entries.data()), 256u);
    for (int i = 0; i < 256; ++i) {
        // RGB drops peFlags, so the flags are compared on their own below.
        EXPECT_EQ(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue),
                  RGB(expected[i].peRed, expected[i].peGreen, expected[i].peBlue))
            << "entry " << i;
        EXPECT_EQ(entries[i].peFlags, expected[i].peFlags) << "entry " << i;
    }
    // Entry 165 has the ramp red traced in the table tests; 173 is a static-colour slot and holds
    // 192 instead of its ramp red.
    EXPECT_EQ(entries[165].peRed, 200);
    EXPECT_EQ(entries[173].peRed, 192); // the silver static colour
}

struct NoPaletteCase {
    int colorBits;
    DisplayMode mode;
};

class NoPaletteTest : public PaletteToolkitTest, public ::testing::WithParamInterface<NoPaletteCase> {};

TEST_P(NoPaletteTest, PaletteMessagesGiveTheirDefaults)
{
    if (w32probePaletteScreen())
        GTEST_SKIP() << "an 8-bit screen has no format without a palette: it offers no "
                        "colour-index format (Mesa renders RGBA only) and needs a palette itself";
    // Colour bits 0 is the real-display case; the other cases open colour-index formats, and the
    // open must leave all of them without a palette.
    w32testSetPaletteDisplay(GetParam().colorBits, TRUE);
    ASSERT_TRUE(open(GetParam().mode));
    EXPECT_EQ(wtState.palette, nullptr);
    EXPECT_FALSE(wtState.systemPaletteMode);
    const std::vector<COLORREF> before = elementColors();
    HWND w = wtState.window;
    w32testRecordPaletteCalls(TRUE);
    // Without a palette these handlers return fixed values, and WM_ACTIVATE falls through to
    // DefWindowProcA.
    EXPECT_EQ(wtWindowProc(w, WM_QUERYNEWPALETTE, 0, 0), 1);
    EXPECT_EQ(wtWindowProc(w, WM_PALETTECHANGED, 0, 0), 0);
    EXPECT_EQ(wtWindowProc(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0),
              DefWindowProcA(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0));
    EXPECT_EQ(wtWindowProc(w, WM_USER, 0, 0), 0);
    wtWindowProc(w, WM_SYSCOLORCHANGE, 0, 0);
    wtWindowProc(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    // No recorded call for any of the messages, including WM_SYSCOLORCHANGE and the deactivation.
    EXPECT_EQ(recordedCalls(), "");
    EXPECT_EQ(wtState.palette, nullptr);
    EXPECT_EQ(elementColors(), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, NoPaletteTest,
                         ::testing::Values(NoPaletteCase{8, MODE_INDEX}, // colour index
                                           NoPaletteCase{8, MODE_INDEX | MODE_FIXED_332},
                                           NoPaletteCase{0, rgbaMode})); // real display

TEST_F(PaletteWindowTest, RefusedPaletteLeavesNoneButStillFlushes)
{
    w32testRecordPaletteCalls(TRUE);
    // Only the window's palette is refused; the flush's black palette is still created, as the
    // recorded calls show.
    w32testFailCalls("CreatePalette", 1);
    ASSERT_TRUE(open(rgbaMode));
    EXPECT_EQ(wtState.palette, nullptr);
    EXPECT_FALSE(wtState.systemPaletteMode);
    // The flush alone: its black palette realized, then deleted.
    EXPECT_EQ(recordedCalls(), "RealizePalette(foreground)\nDeleteObject(palette)\n");
}

TEST_F(PaletteWindowTest, NoMemoryForThePaletteRecordMeansNoPaletteAndNoFlush)
{
    w32testSetPaletteDisplay(8, TRUE);
    const std::vector<COLORREF> before = elementColors();
    w32testRecordPaletteCalls(TRUE);
    // The display asks for the system palette, so the mode is set, but the failed allocation stops
    // before any takeover, palette or flush.
    w32testFailCalls("LocalAlloc", 1);
    ASSERT_TRUE(open(rgbaMode));
    EXPECT_EQ(wtState.palette, nullptr);
    EXPECT_TRUE(wtState.systemPaletteMode); // set before the allocation
    EXPECT_FALSE(wtState.staticsGrabbed);
    EXPECT_EQ(recordedCalls(), "");
    EXPECT_EQ(elementColors(), before);
}

TEST_F(PaletteWindowTest, CreatingWithAPaletteInPlaceChangesNothing)
{
    ASSERT_TRUE(open(rgbaMode));
    HPALETTE palette = wtState.palette;
    w32testRecordPaletteCalls(TRUE);
    // An existing palette is returned unchanged, with no recorded call.
    EXPECT_EQ(wtCreatePalette(wtState.dc), palette);
    EXPECT_EQ(wtState.palette, palette);
    EXPECT_EQ(recordedCalls(), "");
}

TEST_F(PaletteWindowTest, UndescribableFormatIsReported)
{
    HWND plain = makePlainWindow("no pixel format");
    HDC dc = GetDC(plain);
    // Message boxes shown between start and stop are collected in `boxes`; two are expected, and
    // the first is checked.
    w32testBoxAnswererStart();
    PIXELFORMATDESCRIPTOR pfd = {};
    EXPECT_EQ(wtDescribeCurrentFormat(dc, &pfd), 0);
    EXPECT_EQ(wtCreatePalette(dc), nullptr);
    W32TestBox boxes[4];
    ASSERT_EQ(w32testBoxAnswererStop(boxes, 4), 2);
    char text[64];
    // The expected text prints the DC handle as eight upper-case hex digits.
    std::snprintf(text, sizeof text, "Could not get pixel format for Dc 0x%08lX\n",
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(dc)));
    EXPECT_STREQ(boxes[0].caption, "Error");
    EXPECT_STREQ(boxes[0].text, text);
    ReleaseDC(plain, dc);
    DestroyWindow(plain);
}

// ---- Realization ----

TEST_F(PaletteWindowTest, RefusedTakeoverSelectsNothingAndQueuesOneRetry)
{
    w32testSetPaletteDisplay(8, TRUE);
    ASSERT_TRUE(open(rgbaMode));
    HWND w = wtState.window;
    // The colours are given back first, so the realizations below must take them again; the
    // give-back's announcement is drained so later counts start from zero.
    ASSERT_EQ(wtGiveBackStaticColors(wtState.dc), 1);
    takeQueued(w, WM_SYSCOLORCHANGE);
    dispatchQueued();
    // With the stock palette selected, the test can see that a failed realization leaves it
    // selected.
    SelectPalette(wtState.dc, stockPalette(), FALSE);
    const auto holder = anotherProgramTakesTheStaticColours();
    const std::vector<COLORREF> before = elementColors();

    // Two refusals in a row still queue only one WM_USER retry.
    EXPECT_EQ(wtRealizePalette(wtState.dc, wtState.palette, 0), -1);
    EXPECT_EQ(wtRealizePalette(wtState.dc, wtState.palette, 0), -1);
    EXPECT_EQ(selectedPalette(wtState.dc), stockPalette());
    EXPECT_FALSE(wtState.staticsGrabbed);
    EXPECT_EQ(elementColors(), before);
    EXPECT_EQ(takeQueued(w, WM_USER), 1);
    // A refused takeover announces no colour change.
    EXPECT_EQ(takeQueued(nullptr, WM_SYSCOLORCHANGE), 0);

    // The retry's handler is refused again: no redraw, and no retry queued
    // (requeued at once, it would spin while the colours are held).
    EXPECT_EQ(wtWindowProc(w, WM_USER, 0, 0), 0);
    EXPECT_FALSE(paintPending(w));
    EXPECT_EQ(takeQueued(w, WM_USER), 0);

    // The holder's give-back announces the change: the palette rebuilt on
    // that announcement gets the colours.
    ASSERT_EQ(SetSystemPaletteUse(wtState.dc, SYSPAL_STATIC), static_cast<UINT>(SYSPAL_NOSTATIC));
    // The colour-change handler rebuilds and realizes the palette, and that realization now takes
    // the colours.
    EXPECT_EQ(wtWindowProc(w, WM_SYSCOLORCHANGE, 0, 0), 0);
    EXPECT_TRUE(wtState.staticsGrabbed);
}

TEST_F(PaletteWindowTest, FailedUnrealizeOrSelectionRealizesNothing)
{
    w32testSetPaletteDisplay(8, TRUE);
    ASSERT_TRUE(open(rgbaMode));
    w32testRecordPaletteCalls(TRUE);
    // Each failure makes realization return -1 before RealizePalette is reached.
    w32testFailCalls("UnrealizeObject", 1);
    EXPECT_EQ(wtRealizePalette(wtState.dc, wtState.palette, 0), -1);
    w32testFailCalls("SelectPalette", 1);
    EXPECT_EQ(wtRealizePalette(wtState.dc, wtState.palette, 0), -1);
    EXPECT_EQ(recordedCalls(), ""); // held already: no takeover call either
}

// ---- Palette messages ----

TEST_F(PaletteWindowTest, DeactivationInOrdinaryModeStaysInTheForeground)
{
    ASSERT_TRUE(open(rgbaMode));
    HWND w = wtState.window;
    // Drains the open's messages, so the paint checks below see only what the deactivation queues.
    dispatchQueued();
    ASSERT_FALSE(paintPending(w));
    w32testRecordPaletteCalls(TRUE);
    // Ordinary mode realizes in the foreground even on deactivation, and the palette stays
    // selected.
    wtWindowProc(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    EXPECT_EQ(recordedCalls(), "RealizePalette(foreground)\n");
    EXPECT_FALSE(paintPending(w)); // nothing changed: no redraw
    EXPECT_EQ(selectedPalette(wtState.dc), wtState.palette);

    // Another window's palette takes entries; the next realization maps anew.
    HWND other = makePlainWindow("other palette");
    HDC otherDC = GetDC(other);
    // LOGPALETTE ends in a one-element array, so the record is sized as the header plus 40
    // entries.
    std::vector<BYTE> record(offsetof(LOGPALETTE, palPalEntry) + 40 * sizeof(PALETTEENTRY));
    LOGPALETTE *log = reinterpret_cast<LOGPALETTE *>(record.data());
    // 0x300 is the version value used for Win32 logical palettes.
    log->palVersion = 0x300;
    log->palNumEntries = 40;
    for (int i = 0; i < 40; ++i)
        log->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 3, 3, PC_NOCOLLAPSE};
    HPALETTE otherPalette = CreatePalette(log);
    SelectPalette(otherDC, otherPalette, FALSE);
    // All 40 PC_NOCOLLAPSE entries take system-palette slots, so the next realization of the
    // window maps anew and requests a redraw.
    ASSERT_EQ(RealizePalette(otherDC), 40u);
    wtWindowProc(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    EXPECT_TRUE(paintPending(w));
    // The stock palette is selected back before deletion, since GDI should not delete a palette
    // still selected into a DC.
    SelectPalette(otherDC, stockPalette(), FALSE);
    DeleteObject(otherPalette);
    ReleaseDC(other, otherDC);
    DestroyWindow(other);
}

TEST_F(PaletteWindowTest, ActivationRealizesInTheForegroundUnlessMinimized)
{
    ASSERT_TRUE(open(rgbaMode));
    HWND w = wtState.window;
    w32testRecordPaletteCalls(TRUE);
    // Both activation kinds realize in the foreground and return 1.
    EXPECT_EQ(wtWindowProc(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0), 1);
    EXPECT_EQ(wtWindowProc(w, WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0), 1);
    EXPECT_EQ(recordedCalls(), "RealizePalette(foreground)\nRealizePalette(foreground)\n");
    w32testRecordPaletteCalls(TRUE);
    // A non-zero high word marks the window minimized; the message then goes to DefWindowProcA and
    // nothing is realized.
    EXPECT_EQ(wtWindowProc(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0),
              DefWindowProcA(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0));
    EXPECT_EQ(recordedCalls(), "");
}

TEST_F(PaletteWindowTest, PaletteChangedFollowsOnlyOtherWindowsChanges)
{
    ASSERT_TRUE(open(rgbaMode));
    HWND w = wtState.window;
    dispatchQueued();
    HWND other = makePlainWindow("changer");
    w32testRecordPaletteCalls(TRUE);
    // wParam names the window whose realization changed the palette; the window's own change is
    // ignored, and another window's change leads to a background realization.
    EXPECT_EQ(wtWindowProc(w, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(w), 0), 0);
    EXPECT_EQ(recordedCalls(), ""); // its own realization
    EXPECT_EQ(wtWindowProc(w, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(other), 0), 0);
    EXPECT_EQ(recordedCalls(), "RealizePalette(background)\n");
    // The background realization here queues no redraw.
    EXPECT_FALSE(paintPending(w));
    DestroyWindow(other);
}

TEST_F(PaletteWindowTest, PaletteChangedIsIgnoredWhileTheStaticColoursAreHeld)
{
    w32testSetPaletteDisplay(8, TRUE);
    ASSERT_TRUE(open(rgbaMode));
    ASSERT_TRUE(wtState.staticsGrabbed);
    HWND other = makePlainWindow("changer");
    w32testRecordPaletteCalls(TRUE);
    // While the static colours are held, another window's change triggers no realization.
    EXPECT_EQ(wtWindowProc(wtState.window, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(other), 0), 0);
    EXPECT_EQ(recordedCalls(), "");
    DestroyWindow(other);
}

TEST_F(PaletteWindowTest, ColourChangeRebuildsThePaletteAndKeepsTheOldOneOnFailure)
{
    ASSERT_TRUE(open(rgbaMode));
    HWND w = wtState.window;
    dispatchQueued();
    HPALETTE old = wtState.palette;
    // The rebuild installs a new palette, deletes the old one (its handle then reports 0 entries),
    // and queues a redraw.
    wtWindowProc(w, WM_SYSCOLORCHANGE, 0, 0);
    ASSERT_NE(wtState.palette, nullptr);
    EXPECT_NE(wtState.palette, old);
    EXPECT_EQ(GetPaletteEntries(old, 0, 0, nullptr), 0u); // deleted
    EXPECT_EQ(GetPaletteEntries(wtState.palette, 0, 0, nullptr), 256u);
    EXPECT_TRUE(paintPending(w));

    // Drains the redraw, so the failure case can show that it queues none.
    dispatchQueued();
    old = wtState.palette;
    // With the new palette refused, the old palette stays in use and is not deleted.
    w32testFailCalls("CreatePalette", 1);
    wtWindowProc(w, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(wtState.palette, old);
    EXPECT_EQ(GetPaletteEntries(old, 0, 0, nullptr), 256u);
    EXPECT_FALSE(paintPending(w));
}

TEST_F(PaletteWindowTest, DeferredRequestRealizesInTheForeground)
{
    ASSERT_TRUE(open(rgbaMode));
    w32testRecordPaletteCalls(TRUE);
    // The deferred request realizes in the foreground and returns 0.
    EXPECT_EQ(wtWindowProc(wtState.window, WM_USER, 0, 0), 0);
    EXPECT_EQ(recordedCalls(), "RealizePalette(foreground)\n");
}

// ---- Teardown ----

TEST_F(PaletteWindowTest, TeardownInSystemPaletteModeGivesTheColoursBackBeforeDeleting)
{
    w32testSetPaletteDisplay(8, TRUE);
    const std::vector<COLORREF> before = elementColors();
    // Created before the open, so it exists to receive announcements; the takeover's own
    // announcement is drained below.
    HWND observer = makePlainWindow("observer");
    ASSERT_TRUE(open(rgbaMode));
    ASSERT_TRUE(wtState.staticsGrabbed);
    HPALETTE palette = wtState.palette;
    dispatchQueued();
    takeQueued(observer, WM_SYSCOLORCHANGE);

    w32testRecordPaletteCalls(TRUE);
    DestroyWindow(wtState.window);
    // Destroying the active window deactivates it first, as on Win32: its
    // WM_ACTIVATE gives the colours back and realizes in the background;
    // then the teardown, with nothing left to give back, realizes once more.
    EXPECT_EQ(recordedCalls(), "SetSysColors(25)\n"
                               "SetSystemPaletteUse(SYSPAL_STATIC)\n"
                               "RealizePalette(background)\n"
                               "RealizePalette(background)\n"
                               "DeleteObject(palette)\n");
    EXPECT_FALSE(wtState.staticsGrabbed);
    EXPECT_TRUE(wtState.systemPaletteMode); // the teardown keeps the mode
    EXPECT_EQ(wtState.palette, nullptr);
    // The deleted handle reports 0 entries.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
    EXPECT_EQ(elementColors(), before);
    HDC observerDC = GetDC(observer);
    // Another window's DC sees the static use restored, and the observer received exactly one
    // announcement, from the give-back.
    EXPECT_EQ(GetSystemPaletteUse(observerDC), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_EQ(takeQueued(observer, WM_SYSCOLORCHANGE), 1);
    ReleaseDC(observer, observerDC);
    DestroyWindow(observer);
}

TEST_F(PaletteWindowTest, TeardownInOrdinaryModeOnlyDeletesAfterTheDeactivation)
{
    ASSERT_TRUE(open(rgbaMode));
    HPALETTE palette = wtState.palette;
    w32testRecordPaletteCalls(TRUE);
    DestroyWindow(wtState.window);
    // The deactivation before WM_DESTROY keeps the palette in the
    // foreground, as ordinary mode does; the teardown only deletes it.
    EXPECT_EQ(recordedCalls(), "RealizePalette(foreground)\n"
                               "DeleteObject(palette)\n");
    // The palette is deleted even though it was last realized in the foreground.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
}

} // namespace
