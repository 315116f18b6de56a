// The layer on a real 8-bit PseudoColor X screen (an Xvfb of depth 8): the
// pixel formats it offers there, GL frames turned into palette indices and
// shown through the window's colormap with GL's colour conversion (nearest
// levels, or dithered), and orbitview's frames against their oracle: the
// same frame in RGB, turned into 3-3-2 indices as GL converts colours and
// looked up in the palette the toolkit builds.
#include "facade/facade.h"
#include "pure/frame_index.h"
#include "pure/palette.h"
#include "scene/scene.h"
#include "support.h"

#include <w32probe.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

using namespace palettetest;

namespace {

constexpr int kWidth = 512, kHeight = 384;

// Whether the current context dithers (GL's initial state): its frames are
// converted into indices as it says.
bool dithering()
{
    return glIsEnabled(GL_DITHER) != GL_FALSE;
}

// GL's level of `bits` bits for an 8-bit component: the nearest one.
int nearestLevel(int value, int bits)
{
    return static_cast<int>(std::lround(value / 255.0 * ((1 << bits) - 1)));
}

// The exact level an 8-bit component stands for, which dithering keeps on average.
double exactLevel(int value, int bits)
{
    return value / 255.0 * ((1 << bits) - 1);
}

// The levels of a 3-3-2 index, red first.
std::array<int, 3> levelsOf(int index)
{
    return {index & 7, (index >> 3) & 7, index >> 6};
}

constexpr int kComponentBits[3] = {3, 3, 2};

// Every format is RGBA laid out 3-3-2, needs a palette, and draws with GL.
TEST(PaletteScreen, OffersTheFormatsOfAnEightBitPaletteDisplay)
{
    testcommon::registerTestClass("paletteScreenFormats", DefWindowProcA);
    HWND window = CreateWindowExA(0, "paletteScreenFormats", "formats", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    const int count = DescribePixelFormat(dc, 1, 0, nullptr);
    struct Seen {
        bool doubleBuffer;
        int depth;
    };
    std::vector<Seen> seen;
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR pfd{};
        ASSERT_EQ(DescribePixelFormat(dc, i, sizeof pfd, &pfd), count);
        SCOPED_TRACE("format " + std::to_string(i));
        EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
        EXPECT_EQ(pfd.cColorBits, 8);
        EXPECT_EQ(pfd.cRedBits, 3);
        EXPECT_EQ(pfd.cRedShift, 0);
        EXPECT_EQ(pfd.cGreenBits, 3);
        EXPECT_EQ(pfd.cGreenShift, 3);
        EXPECT_EQ(pfd.cBlueBits, 2);
        EXPECT_EQ(pfd.cBlueShift, 6);
        EXPECT_TRUE(pfd.dwFlags & PFD_NEED_PALETTE);
        EXPECT_FALSE(pfd.dwFlags & PFD_NEED_SYSTEM_PALETTE);
        EXPECT_TRUE(pfd.dwFlags & PFD_SUPPORT_OPENGL);
        EXPECT_TRUE(pfd.dwFlags & PFD_DRAW_TO_WINDOW);
        seen.push_back({(pfd.dwFlags & PFD_DOUBLEBUFFER) != 0, pfd.cDepthBits});
    }
    // Double and single buffered, each with a deep and a shallow depth buffer.
    for (bool doubleBuffer : {true, false})
        for (int depth : {24, 16})
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                                    [&](const Seen &s) { return s.doubleBuffer == doubleBuffer && s.depth == depth; }))
                << (doubleBuffer ? "double" : "single") << " buffered, depth " << depth;
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

// Palette messages a window got, in order.
std::vector<UINT> g_paletteMessages;

LRESULT CALLBACK recordPaletteMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUERYNEWPALETTE || message == WM_ACTIVATE)
        g_paletteMessages.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Win32 asks a window about to get the focus on a palette display whether it
// realizes a palette: after it learns that it is active.
TEST(PaletteScreen, AWindowBeingActivatedIsAskedForItsNewPalette)
{
    testcommon::registerTestClass("paletteScreenQuery", recordPaletteMessages);
    HWND window = CreateWindowExA(0, "paletteScreenQuery", "query", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    g_paletteMessages.clear();
    ShowWindow(window, SW_SHOW);
    dispatchQueued();
    const std::vector<UINT> expected = {WM_ACTIVATE, WM_QUERYNEWPALETTE};
    EXPECT_EQ(g_paletteMessages, expected);
    DestroyWindow(window);
}

// A cleared colour, and whether it was dithered, for a failure's trace.
std::string clearTrace(int red, int green, int blue, bool dither)
{
    return std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + (dither ? " dithered" : "");
}

// A window of the test's own with a GL context on a 3-3-2 format and a
// logical palette of the whole colour cube realized in the foreground.
class ScreenWindow : public ::testing::Test {
protected:
    void open(DWORD bufferFlag, int width = 96, int height = 64)
    {
        w32testResetDisplayColors();
        testcommon::registerTestClass("paletteScreenWindow", DefWindowProcA);
        window_ = CreateWindowExA(0, "paletteScreenWindow", "screen window", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOW);
        dispatchQueued();
        dc_ = GetDC(window_);
        PIXELFORMATDESCRIPTOR request{};
        request.nSize = sizeof request;
        request.nVersion = 1;
        request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | bufferFlag;
        request.cColorBits = 8;
        request.cDepthBits = 16;
        const int format = ChoosePixelFormat(dc_, &request);
        ASSERT_GT(format, 0);
        ASSERT_TRUE(SetPixelFormat(dc_, format, &request));
        context_ = wglCreateContext(dc_);
        ASSERT_NE(context_, nullptr);
        ASSERT_TRUE(wglMakeCurrent(dc_, context_));
        RECT client{};
        ASSERT_TRUE(GetClientRect(window_, &client));
        clientWidth_ = client.right;
        clientHeight_ = client.bottom;
    }
    // The colour cube as a logical palette, every entry in a cell of its own:
    // with the static colours freed only black and white stay fixed, and the
    // cube's black and white share them (flags 0).
    void realizeCube()
    {
        ASSERT_EQ(SetSystemPaletteUse(dc_, SYSPAL_NOSTATIC), static_cast<UINT>(SYSPAL_STATIC));
        std::vector<char> record(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
        auto *palette = reinterpret_cast<LOGPALETTE *>(record.data());
        palette->palVersion = 0x300;
        palette->palNumEntries = 256;
        for (int i = 0; i < 256; ++i)
            palette->palPalEntry[i] = {
                static_cast<BYTE>((i & 7) * 255 / 7), static_cast<BYTE>(((i >> 3) & 7) * 255 / 7),
                static_cast<BYTE>((i >> 6) * 255 / 3), static_cast<BYTE>(i == 0 || i == 255 ? 0 : PC_NOCOLLAPSE)};
        palette_ = CreatePalette(palette);
        ASSERT_NE(palette_, nullptr);
        SelectPalette(dc_, palette_, FALSE);
        ASSERT_NE(RealizePalette(dc_), GDI_ERROR);
    }
    void TearDown() override
    {
        wglMakeCurrent(nullptr, nullptr);
        if (context_)
            wglDeleteContext(context_);
        if (dc_)
            ReleaseDC(window_, dc_);
        if (window_)
            DestroyWindow(window_);
        if (palette_)
            DeleteObject(palette_);
        dispatchQueued();
        w32testResetDisplayColors();
    }
    // The colour the screen shows at the probe point of the client area.
    std::array<int, 3> shownColor()
    {
        unsigned char rgb[3] = {};
        EXPECT_TRUE(w32probeReadClient(window_, kProbeX, kProbeY, 1, 1, rgb));
        return {rgb[0], rgb[1], rgb[2]};
    }
    // Clears the frame to an 8-bit colour and swaps: what the probe point shows.
    std::array<int, 3> showCleared(int red, int green, int blue)
    {
        glClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(SwapBuffers(dc_));
        return shownColor();
    }
    // The 3-3-2 index GL's conversion gives a cleared colour at the probe
    // point, with the context's dithering (GL rows count from the bottom).
    int probedIndex(int red, int green, int blue)
    {
        return pureFrameIndex(red, green, blue, dithering(), kProbeX, clientHeight_ - 1 - kProbeY);
    }
    // The client area as the screen shows it (top row first), and the frame
    // GL drew (bottom row first), read back before the swap.
    std::vector<unsigned char> shownClient()
    {
        std::vector<unsigned char> rgb(static_cast<size_t>(clientWidth_) * clientHeight_ * 3);
        EXPECT_TRUE(w32probeReadClient(window_, 0, 0, clientWidth_, clientHeight_, rgb.data()));
        return rgb;
    }
    std::vector<unsigned char> readFrame()
    {
        std::vector<unsigned char> rgba(static_cast<size_t>(clientWidth_) * clientHeight_ * 4);
        glReadPixels(0, 0, clientWidth_, clientHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    static constexpr int kProbeX = 48, kProbeY = 32;
    int clientWidth_ = 0, clientHeight_ = 0;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    HPALETTE palette_ = nullptr;
};

// Cleared colours, and the cube entry that their 3-3-2 index shows.
struct ClearCase {
    int red, green, blue;
};
const ClearCase kClearCases[] = {
    {255, 0, 0},     {0, 255, 0},    {0, 0, 255},  {255, 255, 255}, {0, 0, 0},
    {200, 171, 191}, {100, 30, 230}, {31, 32, 63}, {224, 223, 192},
};

std::array<int, 3> cubeColor(int index)
{
    return {(index & 7) * 255 / 7, ((index >> 3) & 7) * 255 / 7, (index >> 6) * 255 / 3};
}

// The cube's colour of each index, back to the index.
std::map<std::array<int, 3>, int> cubeIndices()
{
    std::map<std::array<int, 3>, int> indices;
    for (int i = 0; i < 256; ++i)
        indices[cubeColor(i)] = i;
    return indices;
}

TEST_F(ScreenWindow, SwapBuffersShowsEachPixelAsTheCubeEntryOfIts332Index)
{
    open(PFD_DOUBLEBUFFER);
    realizeCube();
    for (bool dither : {false, true}) {
        dither ? glEnable(GL_DITHER) : glDisable(GL_DITHER);
        for (const ClearCase &c : kClearCases) {
            SCOPED_TRACE(clearTrace(c.red, c.green, c.blue, dither));
            EXPECT_EQ(showCleared(c.red, c.green, c.blue), cubeColor(probedIndex(c.red, c.green, c.blue)));
        }
    }
}

// A ramp drawn across the window in smooth shading: red rises from left to
// right, green falls, blue rises from bottom to top.
void drawRamp()
{
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor3f(0, 1, 0);
    glVertex2f(-1, -1);
    glColor3f(1, 0, 0);
    glVertex2f(1, -1);
    glColor3f(1, 0, 1);
    glVertex2f(1, 1);
    glColor3f(0, 1, 1);
    glVertex2f(-1, 1);
    glEnd();
}

// With dithering off every pixel shows GL's nearest level of its colour.
TEST_F(ScreenWindow, WithoutDitheringARampShowsEachPixelAtItsNearestLevel)
{
    open(PFD_DOUBLEBUFFER, 320, 200);
    realizeCube();
    glDisable(GL_DITHER);
    drawRamp();
    const std::vector<unsigned char> frame = readFrame();
    ASSERT_TRUE(SwapBuffers(dc_));
    const std::vector<unsigned char> shown = shownClient();
    const auto indices = cubeIndices();
    int differing = 0;
    for (int y = 0; y < clientHeight_; ++y)
        for (int x = 0; x < clientWidth_; ++x) {
            const unsigned char *in = &frame[((clientHeight_ - 1 - y) * clientWidth_ + x) * 4];
            const unsigned char *got = &shown[(y * clientWidth_ + x) * 3];
            const auto index = indices.find({got[0], got[1], got[2]});
            ASSERT_NE(index, indices.end()) << "no cube colour at " << x << "," << y;
            const std::array<int, 3> levels = levelsOf(index->second);
            for (int k = 0; k < 3; ++k)
                differing += levels[k] != nearestLevel(in[k], kComponentBits[k]);
        }
    EXPECT_EQ(differing, 0);
}

// With dithering on (GL's initial state) a pixel shows one of the two
// levels around its colour's, and each 4x4 block of the window averages to
// the ramp within a quarter of a level.
TEST_F(ScreenWindow, DitheredARampAveragesToItsColoursInEveryFourByFourBlock)
{
    open(PFD_DOUBLEBUFFER, 320, 200);
    realizeCube();
    ASSERT_TRUE(dithering());
    drawRamp();
    const std::vector<unsigned char> frame = readFrame();
    ASSERT_TRUE(SwapBuffers(dc_));
    const std::vector<unsigned char> shown = shownClient();
    const auto indices = cubeIndices();
    // Sums over each block of GL's window (rows from the bottom), per component.
    const int blocksAcross = clientWidth_ / 4, blocksUp = clientHeight_ / 4;
    std::vector<std::array<double, 3>> shownSum(blocksAcross * blocksUp), exactSum(blocksAcross * blocksUp);
    int outside = 0, mixed = 0;
    for (int glY = 0; glY < blocksUp * 4; ++glY)
        for (int x = 0; x < blocksAcross * 4; ++x) {
            const int y = clientHeight_ - 1 - glY;
            const unsigned char *in = &frame[(glY * clientWidth_ + x) * 4];
            const unsigned char *got = &shown[(y * clientWidth_ + x) * 3];
            const auto index = indices.find({got[0], got[1], got[2]});
            ASSERT_NE(index, indices.end()) << "no cube colour at " << x << "," << y;
            const std::array<int, 3> levels = levelsOf(index->second);
            const int block = glY / 4 * blocksAcross + x / 4;
            for (int k = 0; k < 3; ++k) {
                const double exact = exactLevel(in[k], kComponentBits[k]);
                outside += levels[k] != std::floor(exact) && levels[k] != std::ceil(exact);
                mixed += levels[k] != nearestLevel(in[k], kComponentBits[k]);
                shownSum[block][k] += levels[k];
                exactSum[block][k] += exact;
            }
        }
    EXPECT_EQ(outside, 0) << "pixels at neither level around their colour's";
    EXPECT_GT(mixed, 0) << "no pixel left its nearest level";
    int offBlocks = 0;
    for (size_t block = 0; block < shownSum.size(); ++block)
        for (int k = 0; k < 3; ++k)
            if (std::abs(shownSum[block][k] - exactSum[block][k]) / 16 > 0.25) {
                if (++offBlocks <= 5)
                    ADD_FAILURE() << "block " << block % blocksAcross << "," << block / blocksAcross << " component "
                                  << k << ": mean level " << shownSum[block][k] / 16 << ", ramp "
                                  << exactSum[block][k] / 16;
            }
    EXPECT_EQ(offBlocks, 0);
}

TEST_F(ScreenWindow, ASingleBufferedFrameShowsOnGlFlushAndGlFinish)
{
    open(0);
    realizeCube();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    EXPECT_EQ(shownColor(), cubeColor(7));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_EQ(shownColor(), cubeColor(3 << 6));
}

// Buffer names as a window's buffers give them: what GL says after each
// request, on a double- and a single-buffered format.
struct BufferCase {
    DWORD bufferFlag;
    GLenum request;
    GLenum error;    // glGetError after glDrawBuffer
    GLenum reported; // GL_DRAW_BUFFER afterwards
};
const BufferCase kBufferCases[] = {
    {PFD_DOUBLEBUFFER, GL_FRONT, GL_NO_ERROR, GL_FRONT},
    {PFD_DOUBLEBUFFER, GL_BACK, GL_NO_ERROR, GL_BACK},
    {PFD_DOUBLEBUFFER, GL_FRONT_AND_BACK, GL_NO_ERROR, GL_FRONT_AND_BACK},
    {PFD_DOUBLEBUFFER, GL_AUX0, GL_INVALID_OPERATION, GL_BACK},
    {0, GL_FRONT, GL_NO_ERROR, GL_FRONT},
    {0, GL_BACK, GL_INVALID_OPERATION, GL_FRONT},
};

class ScreenBuffers : public ScreenWindow, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(ScreenBuffers, DrawBufferNamesTheWindowsBuffers)
{
    const BufferCase &c = GetParam();
    open(c.bufferFlag);
    GLint initial = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &initial);
    EXPECT_EQ(static_cast<GLenum>(initial), c.bufferFlag ? GL_BACK : GL_FRONT);
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_EQ(doubleBuffered != GL_FALSE, c.bufferFlag != 0);
    glDrawBuffer(c.request);
    EXPECT_EQ(glGetError(), c.error);
    GLint reported = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &reported);
    EXPECT_EQ(static_cast<GLenum>(reported), c.reported);
}

INSTANTIATE_TEST_SUITE_P(Requests, ScreenBuffers, ::testing::ValuesIn(kBufferCases));

TEST_F(ScreenWindow, DrawingIntoTheFrontBufferShowsOnGlFlush)
{
    open(PFD_DOUBLEBUFFER);
    realizeCube();
    glDrawBuffer(GL_FRONT);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    EXPECT_EQ(shownColor(), cubeColor(7 << 3));
}

// The static colour a frame index shows as while no logical palette is
// realized: the one nearest to the index's own colour.
std::array<int, 3> staticColourOf(int index)
{
    const PureSystemPalette sys = pureFreshSystemPalette();
    const COLORREF color = sys.colors[pureFramePixelMap(sys, {})[static_cast<size_t>(index)]];
    return {GetRValue(color), GetGValue(color), GetBValue(color)};
}

TEST_F(ScreenWindow, WithoutALogicalPaletteAFrameShowsInTheNearestStaticColour)
{
    open(PFD_DOUBLEBUFFER);
    // Nearest levels: (250, 10, 10) is index 7, full red, which the static
    // red shows exactly; (140, 140, 0) is index 36, olive (145, 145, 0):
    // nearest static (128, 128, 0); (230, 230, 230) is (6, 6, 3), (218, 218,
    // 255): nearest static the cream (255, 251, 240), where top bits would
    // make it white.
    const struct {
        int red, green, blue;
        std::array<int, 3> shown;
    } cases[] = {{250, 10, 10, {255, 0, 0}}, {140, 140, 0, {128, 128, 0}}, {230, 230, 230, {255, 251, 240}}};
    for (bool dither : {false, true}) {
        dither ? glEnable(GL_DITHER) : glDisable(GL_DITHER);
        for (const auto &c : cases) {
            SCOPED_TRACE(clearTrace(c.red, c.green, c.blue, dither));
            // Dithered, the probe's cell of the threshold matrix chooses the index.
            EXPECT_EQ(showCleared(c.red, c.green, c.blue),
                      dither ? staticColourOf(probedIndex(c.red, c.green, c.blue)) : c.shown);
        }
    }
}

// ---- orbitview's frames against their oracle ----

class OrbitFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        w32testResetDisplayColors();
        resetToolkit();
        sceneState = SceneState{};
        fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
        fxSetWindowRect(0, 0, kWidth, kHeight);
        ASSERT_EQ(fxOpenWindow("Raza DO DODEVA"), 1);
        dispatchQueued();
        sceneReshape(kWidth, kHeight);
    }
    void TearDown() override
    {
        resetToolkit();
        dispatchQueued();
        w32testResetDisplayColors();
    }
};

// The level of a component the screen shows, back through the toolkit
// palette's ramp for its bits: the level whose ramp value is nearest (a
// static colour falls between them).
int shownLevel(int shown, int bits)
{
    int best = 0;
    for (int level = 1; level < (1 << bits); ++level)
        if (std::abs(wtRampComponent(level, bits, 0) - shown) < std::abs(wtRampComponent(best, bits, 0) - shown))
            best = level;
    return best;
}

TEST_F(OrbitFrames, TheScreenShowsEachFrameAsIts332IndicesInTheToolkitsPalette)
{
    ASSERT_NE(wtState.palette, nullptr);
    PALETTEENTRY palette[256];
    ASSERT_EQ(GetPaletteEntries(wtState.palette, 0, 256, palette), 256u);
    const std::vector<int> statics(std::begin(staticSlots), std::end(staticSlots));
    // orbitview leaves GL's dithering on.
    const bool dither = dithering();
    EXPECT_TRUE(dither);

    std::vector<unsigned char> rgba(kWidth * kHeight * 4), shown(kWidth * kHeight * 3);
    int staticPixels = 0; // pixels of a static slot other than black, over all frames
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (step == 0) {
            sceneDisplay();
        } else {
            sceneIdle(); // turns the rings and swaps
        }
        // The frame in RGB, as GL rendered it (bottom row first).
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        dispatchQueued();
        ASSERT_TRUE(w32probeReadClient(wtState.window, 0, 0, kWidth, kHeight, shown.data()));
        int differing = 0, lit = 0;
        std::array<double, 3> shownLevels{}, glLevels{}; // sums over the lit pixels
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int glY = kHeight - 1 - y;
                const unsigned char *in = &rgba[(glY * kWidth + x) * 4];
                const int index = pureFrameIndex(in[0], in[1], in[2], dither, x, glY);
                const PALETTEENTRY &want = palette[index];
                const unsigned char *got = &shown[(y * kWidth + x) * 3];
                const bool same = got[0] == want.peRed && got[1] == want.peGreen && got[2] == want.peBlue;
                differing += !same;
                if (same && index != 0 && std::find(statics.begin(), statics.end(), index) != statics.end())
                    ++staticPixels;
                if (in[0] || in[1] || in[2]) {
                    ++lit;
                    for (int k = 0; k < 3; ++k) {
                        shownLevels[k] += shownLevel(got[k], kComponentBits[k]);
                        glLevels[k] +=
                            dither ? exactLevel(in[k], kComponentBits[k]) : nearestLevel(in[k], kComponentBits[k]);
                    }
                }
            }
        EXPECT_LE(differing, kWidth * kHeight / 1000) << differing << " pixels differ";
        // On average the lit pixels show the levels GL's conversion gives
        // the 24-bit frame: dithered, each colour's exact level on average.
        ASSERT_GT(lit, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(shownLevels[k] / lit, glLevels[k] / lit, 0.1) << "component " << k;
    }
    // The static slots show their static colours, not the ramp's.
    EXPECT_GT(staticPixels, 0);
    for (int k = 0; k < 20; ++k) {
        const PALETTEENTRY &entry = palette[staticSlots[k]];
        EXPECT_EQ(RGB(entry.peRed, entry.peGreen, entry.peBlue),
                  RGB(staticColors[k].peRed, staticColors[k].peGreen, staticColors[k].peBlue))
            << "static colour " << k;
    }
}

} // namespace
