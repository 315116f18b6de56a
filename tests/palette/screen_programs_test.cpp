// orbitview as its own process on a real 8-bit PseudoColor screen, watched
// from the test's process as another program on the display: it opens,
// animates and ends as on a true-colour screen; the system palette that
// every program reads is the colormap the screen shows; the static-colour
// takeover shows in that colormap; two programs share the screen.
#include "child.h"
#include "facade/facade.h"
#include "scene/scene.h"
#include "support.h"

#include <w32probe.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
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
        testcommon::registerTestClass("screenObserver", DefWindowProcA);
        observer_ = CreateWindowExA(0, "screenObserver", "screen observer", WS_OVERLAPPEDWINDOW,
                                    600, 500, 32, 32, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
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
        Child orbitview({ORBITVIEW});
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
        EXPECT_EQ(shown, 0) << (shown > 0 ? boxes[0].caption : "") << ": "
                            << (shown > 0 ? boxes[0].text : "");
    }
}

TEST_F(ScreenPrograms, TheSystemPaletteIsTheInstalledColormapAndHoldsOrbitviewsColourCube)
{
    Child orbitview({ORBITVIEW});
    HWND window = startOrbitview(orbitview);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(eventually([&] { return installedCells() == systemPalette(dc_); }));
    // The static colours at both ends, the cube's 236 other colours between.
    const std::vector<COLORREF> cells = installedCells();
    ASSERT_EQ(cells.size(), 256u);
    for (int k = 0; k < 20; ++k) {
        const int slot = k < 10 ? k : 236 + k;
        EXPECT_EQ(cells[slot], RGB(staticColors[k].peRed, staticColors[k].peGreen,
                                   staticColors[k].peBlue))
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
TEST_F(ScreenPrograms, TheStaticColourTakeoverShowsInTheColormapAndEndsWithOrbitview)
{
    w32testSetPaletteDisplay(8, TRUE);
    Child orbitview({ORBITVIEW});
    HWND window = startOrbitview(orbitview);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(eventually([&] { return GetSystemPaletteUse(dc_) == SYSPAL_NOSTATIC; }));
    // Black and white at the ends, the palette's own colours in all 254
    // cells between, as another program's GetSystemPaletteEntries says too.
    const std::vector<COLORREF> palette = toolkitPalette(true);
    ASSERT_TRUE(eventually([&] { return installedCells() == palette; }))
        << "the colormap does not hold orbitview's palette";
    EXPECT_EQ(systemPalette(dc_), palette);
    EXPECT_TRUE(animates(window));

    ASSERT_TRUE(w32probeCloseWindow(window));
    EXPECT_EQ(orbitview.wait(), 0);
    EXPECT_EQ(GetSystemPaletteUse(dc_), static_cast<UINT>(SYSPAL_STATIC));
    const std::vector<COLORREF> after = systemPalette(dc_);
    ASSERT_EQ(after.size(), 256u);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(after[k < 10 ? k : 236 + k],
                  RGB(staticColors[k].peRed, staticColors[k].peGreen, staticColors[k].peBlue))
            << "static colour " << k;
}

// orbitview in one process, the same scene through the toolkit in this one:
// as activation moves, the newly active window shows its frame exactly.
TEST_F(ScreenPrograms, WhenActivationMovesTheNewlyActiveWindowShowsItsOracle)
{
    Child orbitview({ORBITVIEW});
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
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char *in = &rgba[((kHeight - 1 - y) * kWidth + x) * 4];
                const PALETTEENTRY &want =
                    palette[(in[0] >> 5) | ((in[1] >> 5) << 3) | (in[2] & 0xC0)];
                const unsigned char *got = &shown[(y * kWidth + x) * 3];
                differing += got[0] != want.peRed || got[1] != want.peGreen ||
                             got[2] != want.peBlue;
            }
        return differing;
    };
    EXPECT_TRUE(eventually([&] { return differingPixels() <= kWidth * kHeight / 1000; }, 100));

    // orbitview active again: what it shows is its palette's colours only.
    ASSERT_TRUE(w32testGiveFocus(other));
    const std::vector<COLORREF> cube = toolkitPalette(false);
    const std::set<COLORREF> colors(cube.begin(), cube.end());
    EXPECT_TRUE(eventually([&] {
        const std::vector<unsigned char> rgb = clientPixels(other);
        for (size_t i = 0; i < rgb.size(); i += 3)
            if (!colors.count(RGB(rgb[i], rgb[i + 1], rgb[i + 2])))
                return false;
        return !rgb.empty();
    }, 200));
    EXPECT_TRUE(animates(other));

    // And back: this window's frame equals its oracle again.
    ASSERT_TRUE(w32testGiveFocus(wtState.window));
    EXPECT_TRUE(eventually([&] { return differingPixels() <= kWidth * kHeight / 1000; }, 100))
        << differingPixels() << " pixels differ; the installed colormap is the system palette: "
        << (installedCells() == systemPalette(dc_));

    ASSERT_TRUE(w32probeCloseWindow(other));
    EXPECT_EQ(orbitview.wait(), 0);
}

} // namespace
