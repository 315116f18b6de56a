// The layer on a real 8-bit PseudoColor X screen (an Xvfb of depth 8): the
// pixel formats it offers there, GL frames turned into palette indices and
// shown through the window's colormap, and orbitview's frames against their
// oracle: the same frame in RGB, turned into 3-3-2 indices and looked up in
// the palette the toolkit builds.
#include "facade/facade.h"
#include "scene/scene.h"
#include "support.h"

#include <w32probe.h>

#include <GL/gl.h>

#include <array>

using namespace palettetest;

namespace {

constexpr int kWidth = 512, kHeight = 384;

// The 3-3-2 index a frame holds for an RGB colour: each component's top bits.
int index332(int red, int green, int blue)
{
    return (red >> 5) | ((green >> 5) << 3) | (blue & 0xC0);
}

// Every format is RGBA laid out 3-3-2, needs a palette, and draws with GL.
TEST(PaletteScreen, OffersTheFormatsOfAnEightBitPaletteDisplay)
{
    testcommon::registerTestClass("paletteScreenFormats", DefWindowProcA);
    HWND window = CreateWindowExA(0, "paletteScreenFormats", "formats", WS_OVERLAPPEDWINDOW, 0, 0,
                                  64, 64, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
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
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Seen &s) {
                return s.doubleBuffer == doubleBuffer && s.depth == depth;
            })) << (doubleBuffer ? "double" : "single") << " buffered, depth " << depth;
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
    HWND window = CreateWindowExA(0, "paletteScreenQuery", "query", WS_OVERLAPPEDWINDOW, 0, 0, 64,
                                  64, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    g_paletteMessages.clear();
    ShowWindow(window, SW_SHOW);
    dispatchQueued();
    const std::vector<UINT> expected = {WM_ACTIVATE, WM_QUERYNEWPALETTE};
    EXPECT_EQ(g_paletteMessages, expected);
    DestroyWindow(window);
}

// A window of the test's own with a GL context on a 3-3-2 format and a
// logical palette of the whole colour cube realized in the foreground.
class ScreenWindow : public ::testing::Test {
protected:
    void open(DWORD bufferFlag)
    {
        w32testResetDisplayColors();
        testcommon::registerTestClass("paletteScreenWindow", DefWindowProcA);
        window_ = CreateWindowExA(0, "paletteScreenWindow", "screen window", WS_OVERLAPPEDWINDOW,
                                  0, 0, 96, 64, nullptr, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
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
            palette->palPalEntry[i] = {static_cast<BYTE>((i & 7) * 255 / 7),
                                       static_cast<BYTE>(((i >> 3) & 7) * 255 / 7),
                                       static_cast<BYTE>((i >> 6) * 255 / 3),
                                       static_cast<BYTE>(i == 0 || i == 255 ? 0 : PC_NOCOLLAPSE)};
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
    // The colour the screen shows at the middle of the client area.
    std::array<int, 3> shownColor()
    {
        unsigned char rgb[3] = {};
        EXPECT_TRUE(w32probeReadClient(window_, 48, 32, 1, 1, rgb));
        return {rgb[0], rgb[1], rgb[2]};
    }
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
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0},
    {200, 171, 191}, {100, 30, 230}, {31, 32, 63}, {224, 223, 192},
};

std::array<int, 3> cubeColor(int index)
{
    return {(index & 7) * 255 / 7, ((index >> 3) & 7) * 255 / 7, (index >> 6) * 255 / 3};
}

TEST_F(ScreenWindow, SwapBuffersShowsEachPixelAsTheCubeEntryOfIts332Index)
{
    open(PFD_DOUBLEBUFFER);
    realizeCube();
    for (const ClearCase &c : kClearCases) {
        SCOPED_TRACE(std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                     std::to_string(c.blue));
        glClearColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(SwapBuffers(dc_));
        EXPECT_EQ(shownColor(), cubeColor(index332(c.red, c.green, c.blue)));
    }
}

TEST_F(ScreenWindow, ASingleBufferedFrameShowsOnGlFlushAndGlFinish)
{
    open(0);
    realizeCube();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    EXPECT_EQ(shownColor(), cubeColor(index332(255, 0, 0)));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_EQ(shownColor(), cubeColor(index332(0, 0, 255)));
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
    EXPECT_EQ(shownColor(), cubeColor(index332(0, 255, 0)));
}

TEST_F(ScreenWindow, WithoutALogicalPaletteAFrameShowsInTheNearestStaticColour)
{
    open(PFD_DOUBLEBUFFER);
    // (250, 10, 10) is index 7, full red: the static red shows it exactly;
    // (140, 140, 0) is index 36, olive (145, 145, 0): nearest static (128, 128, 0).
    const struct {
        int red, green, blue;
        std::array<int, 3> shown;
    } cases[] = {{250, 10, 10, {255, 0, 0}}, {140, 140, 0, {128, 128, 0}}};
    for (const auto &c : cases) {
        glClearColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(SwapBuffers(dc_));
        EXPECT_EQ(shownColor(), c.shown);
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

TEST_F(OrbitFrames, TheScreenShowsEachFrameAsIts332IndicesInTheToolkitsPalette)
{
    ASSERT_NE(wtState.palette, nullptr);
    PALETTEENTRY palette[256];
    ASSERT_EQ(GetPaletteEntries(wtState.palette, 0, 256, palette), 256u);
    const std::vector<int> statics(std::begin(wtStaticSlots), std::end(wtStaticSlots));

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
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char *in = &rgba[((kHeight - 1 - y) * kWidth + x) * 4];
                const int index = index332(in[0], in[1], in[2]);
                const PALETTEENTRY &want = palette[index];
                const unsigned char *got = &shown[(y * kWidth + x) * 3];
                const bool same =
                    got[0] == want.peRed && got[1] == want.peGreen && got[2] == want.peBlue;
                differing += !same;
                if (same && index != 0 &&
                    std::find(statics.begin(), statics.end(), index) != statics.end())
                    ++staticPixels;
            }
        EXPECT_LE(differing, kWidth * kHeight / 1000) << differing << " pixels differ";
    }
    // The static slots show their static colours, not the ramp's.
    EXPECT_GT(staticPixels, 0);
    for (int k = 0; k < 20; ++k) {
        const PALETTEENTRY &entry = palette[wtStaticSlots[k]];
        EXPECT_EQ(RGB(entry.peRed, entry.peGreen, entry.peBlue),
                  RGB(wtStaticColors[k].peRed, wtStaticColors[k].peGreen, wtStaticColors[k].peBlue))
            << "static colour " << k;
    }
}

} // namespace
