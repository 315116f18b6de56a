// orbitview as its own process on a real 8-bit PseudoColor screen, watched
// from the test's process as another program on the display: it opens,
// animates and ends as on a true-colour screen; the system palette that
// every program reads is the colormap the screen shows; the static-colour
// takeover and its give-back on deactivation show in that colormap (orbitview,
// and a toolkit program asking for MODE_FIXED_332); two programs share the
// screen.
#include "child.h"
#include "facade/facade.h"
#include "pure/frame_index.h"
#include "scene/scene.h"
#include "support.h"
#include "common/paths.h"

#include <w32probe.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <set>

using namespace palettetest;

namespace {

constexpr int kWidth = 512, kHeight = 384;

HWND orbitviewWindow()
{
    return testcommon::findTopLevelWindow("Raza DO DODEVA");
}

std::vector<unsigned char> clientPixels(HWND window, int y = 0, int rows = kHeight)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * rows * 3);
    if (!w32probeReadClient(window, 0, y, kWidth, rows, rgb.data()))
        rgb.clear();
    return rgb;
}

bool drawn(HWND window)
{
    const std::vector<unsigned char> rgb = clientPixels(window);
    return std::any_of(rgb.begin(), rgb.end(), [](unsigned char c) { return c != 0; });
}

bool animates(HWND window)
{
    const std::vector<unsigned char> first = clientPixels(window, 188, 8);
    return !first.empty() && eventually([&] { return clientPixels(window, 188, 8) != first; }, 500);
}

// The installed colormap's cells, and the system palette as the layer reports it.
std::vector<COLORREF> installedCells()
{
    unsigned char rgb[256 * 3];
    std::vector<COLORREF> cells;
    if (w32probeInstalledColors(rgb))
        for (int i = 0; i < 256; ++i)
            cells.push_back(RGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]));
    return cells;
}

std::vector<COLORREF> systemPalette(HDC dc)
{
    PALETTEENTRY entries[256];
    std::vector<COLORREF> colors;
    if (GetSystemPaletteEntries(dc, 0, 256, entries) == 256)
        for (const PALETTEENTRY &e : entries)
            colors.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
    return colors;
}

// Whether the cells at the static colours' places (the ten lowest, the ten
// highest) hold the static colours.
bool holdsStaticColours(const std::vector<COLORREF> &cells)
{
    if (cells.size() != 256)
        return false;
    for (int k = 0; k < 20; ++k)
        if (cells[k < 10 ? k : 236 + k] != RGB(staticColors[k].peRed, staticColors[k].peGreen, staticColors[k].peBlue))
            return false;
    return true;
}

// Colour-change announcements that reached the test's observer window.
int g_colorChanges = 0;

LRESULT CALLBACK observerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SYSCOLORCHANGE)
        ++g_colorChanges;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The toolkit's palette for a 3-3-2 format, built by the toolkit's own code.
std::vector<COLORREF> toolkitPalette(bool systemPaletteMode)
{
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.cColorBits = 8;
    pfd.cRedBits = 3, pfd.cGreenBits = 3, pfd.cBlueBits = 2;
    pfd.cRedShift = 0, pfd.cGreenShift = 3, pfd.cBlueShift = 6;
    wtState.systemPaletteMode = systemPaletteMode;
    PALETTEENTRY entries[256];
    wtBuildEntries(&pfd, entries, 256);
    wtState.systemPaletteMode = FALSE;
    std::vector<COLORREF> colors;
    for (const PALETTEENTRY &e : entries)
        colors.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
    return colors;
}

// The test's own window on the display (it reads the system palette through
// its device context) and a temporary root shared with the programs started.
class ScreenPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("W32_ROOT", root_.path().c_str(), 1);
        w32testResetDisplayColors();
        testcommon::registerTestClass("screenObserver", observerProc);
        observer_ = CreateWindowExA(0, "screenObserver", "screen observer", WS_OVERLAPPEDWINDOW, 600, 500, 32, 32,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(observer_, nullptr);
        dc_ = GetDC(observer_);
    }
    void TearDown() override
    {
        ReleaseDC(observer_, dc_);
        DestroyWindow(observer_);
        resetToolkit();
        dispatchQueued();
        w32testSetPaletteDisplay(0, FALSE);
        w32testResetDisplayColors();
        unsetenv("W32_ROOT");
    }
    // Starts orbitview and waits until its window has drawn.
    HWND startOrbitview(Child &orbitview)
    {
        (void)orbitview;
        HWND window = nullptr;
        eventually([&] { return (window = orbitviewWindow()) != nullptr && drawn(window); });
        return window;
    }
    // Another window of the display becomes the active one: the test's own.
    bool activateObserver()
    {
        ShowWindow(observer_, SW_SHOW);
        return w32testGiveFocus(observer_) && eventually([&] { return GetForegroundWindow() == observer_; });
    }
    TempRoot root_;
    HWND observer_ = nullptr;
    HDC dc_ = nullptr;
};

// How a user ends orbitview.
enum class Ending { WindowManagerClose, Escape };

TEST_F(ScreenPrograms, OrbitviewOpensAnimatesAndEndsWithExitCodeZeroAndNoErrorBox)
{
    for (Ending ending : {Ending::WindowManagerClose, Ending::Escape}) {
        SCOPED_TRACE(ending == Ending::Escape ? "Escape" : "close");
        w32testBoxAnswererStart();
        Child orbitview({testcommon::builtFile(ORBITVIEW)});
        HWND window = startOrbitview(orbitview);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(animates(window));
        if (ending == Ending::Escape) {
            ASSERT_TRUE(w32testGiveFocus(window));
            w32testTapKey(VK_ESCAPE);
        } else {
            ASSERT_TRUE(w32probeCloseWindow(window));
        }
        EXPECT_EQ(orbitview.wait(), 0);
        W32TestBox boxes[4];
        const int shown = w32testBoxAnswererStop(boxes, 4);
        EXPECT_EQ(shown, 0) << (shown > 0 ? boxes[0].caption : "") << ": " << (shown > 0 ? boxes[0].text : "");
    }
}

TEST_F(ScreenPrograms, TheSystemPaletteIsTheInstalledColormapAndHoldsOrbitviewsColourCube)
{
    Child orbitview({testcommon::builtFile(ORBITVIEW)});
    HWND window = startOrbitview(orbitview);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(eventually([&] { return installedCells() == systemPalette(dc_); }));
    // The static colours at both ends, the cube's 236 other colours between.
    const std::vector<COLORREF> cells = installedCells();
    ASSERT_EQ(cells.size(), 256u);
    for (int k = 0; k < 20; ++k) {
        const int slot = k < 10 ? k : 236 + k;
        EXPECT_EQ(cells[slot], RGB(staticColors[k].peRed, staticColors[k].peGreen, staticColors[k].peBlue))
            << "static colour " << k;
    }
    const std::vector<COLORREF> palette = toolkitPalette(false);
    const std::set<COLORREF> cube(palette.begin(), palette.end());
    for (int i = 10; i < 246; ++i)
        EXPECT_TRUE(cube.count(cells[i])) << "cell " << i;
    // Every colour orbitview shows is one of its palette's.
    const std::vector<unsigned char> rgb = clientPixels(window);
    for (size_t i = 0; i < rgb.size(); i += 3)
        ASSERT_TRUE(cube.count(RGB(rgb[i], rgb[i + 1], rgb[i + 2]))) << "pixel " << i / 3;
    ASSERT_TRUE(w32probeCloseWindow(window));
    EXPECT_EQ(orbitview.wait(), 0);
}

// A format that needs the whole system palette exists on no real 8-bit X
// screen: the simulated display gives orbitview one, rendered on this screen.
// Deactivated, orbitview gives the static colours back; the announcement of
// that change makes it rebuild its palette, and that realization takes them
// again at once, as nobody else wants them: the screen keeps its palette.
TEST_F(ScreenPrograms, TheStaticColourTakeoverShowsInTheColormapAndEndsWithOrbitview)
{
    w32testSetPaletteDisplay(8, TRUE);
    g_colorChanges = 0;
    Child orbitview({testcommon::builtFile(ORBITVIEW)});
    HWND window = startOrbitview(orbitview);
    ASSERT_NE(window, nullptr);
    // The takeover is announced; the announcement makes orbitview rebuild
    // its palette (flushing the system palette) while it holds the colours.
    ASSERT_TRUE(eventually([] { return g_colorChanges >= 1; }));
    ASSERT_TRUE(eventually([&] { return GetSystemPaletteUse(dc_) == SYSPAL_NOSTATIC; }));
    // Black and white at the ends, the palette's own colours in all 254
    // cells between, as another program's GetSystemPaletteEntries says too.
    const std::vector<COLORREF> palette = toolkitPalette(true);
    ASSERT_TRUE(eventually([&] { return installedCells() == palette && systemPalette(dc_) == palette; }))
        << "the colormap and the system palette do not both hold orbitview's palette";
    EXPECT_TRUE(animates(window));

    g_colorChanges = 0;
    ASSERT_TRUE(activateObserver());
    ASSERT_TRUE(eventually([] { return g_colorChanges >= 2; })) << "give-back and takeover";
    EXPECT_TRUE(eventually([&] {
        return installedCells() == palette && systemPalette(dc_) == palette &&
               GetSystemPaletteUse(dc_) == SYSPAL_NOSTATIC;
    }));
    EXPECT_TRUE(animates(window));

    ASSERT_TRUE(w32probeCloseWindow(window));
    EXPECT_EQ(orbitview.wait(), 0);
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_TRUE(holdsStaticColours(systemPalette(dc_)));
}

// A toolkit program that asks for MODE_FIXED_332 uses the screen's own
// 3-3-2 formats in system-palette mode: no test control is involved. It
// holds at the moment its deactivation has given the static colours back,
// before the announcement queued with them makes it take them again.
TEST_F(ScreenPrograms, DeactivatedAFixed332ProgramGivesTheStaticColoursBackInTheColormap)
{
    Child program({testcommon::builtFile(PALETTE_PROGRAM), "fixed 332", "fixed332"});
    const std::string opened = program.readLine();
    ASSERT_NE(opened.find(" grabbed=1 retry=0"), std::string::npos) << opened;
    // It answers once its queue is empty: the palette rebuilt on the
    // takeover's announcement is realized by then.
    program.send("state");
    ASSERT_EQ(program.readUntil("state"), "state grabbed=1 active=1");

    // Active: its palette in all 254 cells between black and white, as
    // GetSystemPaletteEntries in this process says too.
    const std::vector<COLORREF> palette = toolkitPalette(true);
    EXPECT_EQ(installedCells(), palette) << "the colormap does not hold the program's palette";
    EXPECT_EQ(systemPalette(dc_), palette);
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_NOSTATIC));

    // Deactivated: the static colours are back in the colormap.
    program.send("hold");
    ASSERT_EQ(program.readLine(), "holding");
    ASSERT_TRUE(activateObserver());
    ASSERT_EQ(program.readLine(), "released");
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_STATIC));
    const std::vector<COLORREF> released = installedCells();
    EXPECT_TRUE(holdsStaticColours(released));
    EXPECT_EQ(systemPalette(dc_), released);

    // Going on, it takes them again at once: nobody else asks for them.
    program.send("go");
    EXPECT_EQ(program.readLine(), "grabbed");
    program.send("state");
    ASSERT_EQ(program.readUntil("state"), "state grabbed=1 active=0");
    EXPECT_EQ(installedCells(), palette);
    EXPECT_EQ(systemPalette(dc_), palette);

    // Ended: the static colours are back for good. (Its colormap goes with
    // its window; the screen's default colormap shows then.)
    program.send("quit");
    EXPECT_EQ(program.readUntil("closed"), "closed");
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_TRUE(holdsStaticColours(systemPalette(dc_)));
}

// Two programs asking for MODE_FIXED_332, the first holding the static
// colours: the second waits without spinning (it comes back to its idle
// turn, where it answers) and, when the first dies holding them, learns it
// from the server and takes them: its palette fills the colormap.
TEST_F(ScreenPrograms, AFixed332ProgramWaitingForTheStaticColoursGetsThemWhenTheirHolderDies)
{
    const std::vector<COLORREF> palette = toolkitPalette(true);
    for (const bool cutConnection : {false, true}) {
        SCOPED_TRACE(cutConnection ? "its X connection lost" : "killed with SIGKILL");
        Child first({testcommon::builtFile(PALETTE_PROGRAM), "fixed first", "fixed332"});
        const std::string opened = first.readLine();
        ASSERT_NE(opened.find(" grabbed=1 retry=0"), std::string::npos) << opened;
        Child second({testcommon::builtFile(PALETTE_PROGRAM), "fixed second", "fixed332"});
        ASSERT_TRUE(refusedAndWaiting(second));

        if (cutConnection)
            ASSERT_TRUE(w32testCutConnectionOf(openedWindow(opened)));
        else
            first.signal(SIGKILL);
        first.wait();
        EXPECT_EQ(second.readUntil("grabbed"), "grabbed");
        EXPECT_TRUE(eventually([&] { return systemPalette(dc_) == palette; }));
        EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_NOSTATIC));

        second.send("quit");
        EXPECT_EQ(second.readUntil("closed"), "closed");
        EXPECT_EQ(second.wait(), 0);
        EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_STATIC));
        EXPECT_TRUE(holdsStaticColours(systemPalette(dc_)));
    }
}

// orbitview in one process, the same scene through the toolkit in this one:
// as activation moves, the newly active window shows its frame exactly.
TEST_F(ScreenPrograms, WhenActivationMovesTheNewlyActiveWindowShowsItsOracle)
{
    Child orbitview({testcommon::builtFile(ORBITVIEW)});
    HWND other = startOrbitview(orbitview);
    ASSERT_NE(other, nullptr);

    sceneState = SceneState{};
    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    fxSetWindowRect(600, 0, kWidth, kHeight); // beside orbitview's window
    ASSERT_EQ(fxOpenWindow("screen oracle"), 1);
    dispatchQueued();
    sceneReshape(kWidth, kHeight);
    ASSERT_TRUE(w32testGiveFocus(wtState.window));
    ASSERT_TRUE(eventually([] { return GetForegroundWindow() == wtState.window; }));
    dispatchQueued();

    PALETTEENTRY palette[256];
    ASSERT_EQ(GetPaletteEntries(wtState.palette, 0, 256, palette), 256u);
    auto differingPixels = [&] {
        std::vector<unsigned char> rgba(kWidth * kHeight * 4);
        sceneDisplay();
        SwapBuffers(wtState.dc);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        dispatchQueued();
        const std::vector<unsigned char> shown = clientPixels(wtState.window);
        // Each pixel as GL converts colours into the 3-3-2 format, with the
        // context's dithering.
        const bool dither = glIsEnabled(GL_DITHER) != GL_FALSE;
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int glY = kHeight - 1 - y;
                const unsigned char *in = &rgba[(glY * kWidth + x) * 4];
                const PALETTEENTRY &want = palette[pureFrameIndex(in[0], in[1], in[2], dither, x, glY)];
                const unsigned char *got = &shown[(y * kWidth + x) * 3];
                differing += got[0] != want.peRed || got[1] != want.peGreen || got[2] != want.peBlue;
            }
        return differing;
    };
    EXPECT_TRUE(eventually([&] { return differingPixels() <= kWidth * kHeight / 1000; }, 100));

    // orbitview active again: what it shows is its palette's colours only.
    ASSERT_TRUE(w32testGiveFocus(other));
    const std::vector<COLORREF> cube = toolkitPalette(false);
    const std::set<COLORREF> colors(cube.begin(), cube.end());
    EXPECT_TRUE(eventually(
        [&] {
            const std::vector<unsigned char> rgb = clientPixels(other);
            for (size_t i = 0; i < rgb.size(); i += 3)
                if (!colors.count(RGB(rgb[i], rgb[i + 1], rgb[i + 2])))
                    return false;
            return !rgb.empty();
        },
        200));
    EXPECT_TRUE(animates(other));

    // And back: this window's frame equals its oracle again.
    ASSERT_TRUE(w32testGiveFocus(wtState.window));
    EXPECT_TRUE(eventually([&] { return differingPixels() <= kWidth * kHeight / 1000; }, 100))
        << differingPixels()
        << " pixels differ; the installed colormap is the system palette: " << (installedCells() == systemPalette(dc_));

    ASSERT_TRUE(w32probeCloseWindow(other));
    EXPECT_EQ(orbitview.wait(), 0);
}

} // namespace
