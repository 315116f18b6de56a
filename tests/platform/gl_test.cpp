// Pixel formats and GL contexts where it takes the layer's own controls or
// the host to see: which GLX configurations the formats are, what the
// closest format is on this display, pixels read back through a real
// context, the surface following an X resize, the simulated palette
// display's formats, and the armed failures the toolkit's failure paths rely
// on. Win32's rules of the calls are conformance cases
// (tests/conformance/pixel_format_test.cpp).
#include "support.h"

#include <w32probe.h>

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <memory>
#include <utility>

using namespace plattest;

namespace {

using PixelFormatTest = WindowTest;

PIXELFORMATDESCRIPTOR request(DWORD flags, BYTE colour, BYTE alpha, BYTE depth, BYTE stencil, BYTE accum,
                              BYTE type = PFD_TYPE_RGBA)
{
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | flags;
    pfd.iPixelType = type;
    pfd.cColorBits = colour;
    pfd.cAlphaBits = alpha;
    pfd.cDepthBits = depth;
    pfd.cStencilBits = stencil;
    pfd.cAccumBits = accum;
    return pfd;
}

// Owns a GL context for one case: however the case ends, the context is
// then no longer current and is deleted (before the fixture destroys the
// windows).
class OwnedContext {
public:
    explicit OwnedContext(HGLRC context) : context_(context) {}
    ~OwnedContext()
    {
        if (!context_)
            return;
        if (wglGetCurrentContext() == context_)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context_);
    }
    OwnedContext(const OwnedContext &) = delete;
    OwnedContext &operator=(const OwnedContext &) = delete;
    HGLRC get() const { return context_; }
    // Hands the context over to the case, which deletes it itself.
    HGLRC release() { return std::exchange(context_, nullptr); }

private:
    HGLRC context_;
};

// The simulated palette display with `bits` per pixel for one scope; the
// real display again afterwards.
class SimulatedPaletteDisplay {
public:
    explicit SimulatedPaletteDisplay(int bits) { w32testSetPaletteDisplay(bits, FALSE); }
    ~SimulatedPaletteDisplay() { w32testSetPaletteDisplay(0, FALSE); }
    SimulatedPaletteDisplay(const SimulatedPaletteDisplay &) = delete;
    SimulatedPaletteDisplay &operator=(const SimulatedPaletteDisplay &) = delete;
};

// A connection of its own to the display, as another client has.
using OtherClient = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

PIXELFORMATDESCRIPTOR describe(HDC dc, int format)
{
    PIXELFORMATDESCRIPTOR pfd{};
    EXPECT_GT(DescribePixelFormat(dc, format, sizeof pfd, &pfd), 0);
    return pfd;
}

// The formats are the display's GLX configurations that draw to a window,
// their colour bits counted without alpha.
TEST_F(PixelFormatTest, EveryFormatIsAWindowConfigurationOfTheDisplay)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    int count = DescribePixelFormat(dc, 1, 0, nullptr);
    ASSERT_GT(count, 0);
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR pfd = describe(dc, i);
        EXPECT_EQ(pfd.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL),
                  static_cast<DWORD>(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL));
        if (pfd.iPixelType == PFD_TYPE_RGBA) {
            EXPECT_EQ(pfd.cColorBits, pfd.cRedBits + pfd.cGreenBits + pfd.cBlueBits);
        }
    }
}

// What a request must get back on Xvfb's configurations: the closest colour
// and depth there are, every buffer asked for (alpha and accumulation too,
// which Win32 leaves to the driver), and RGBA for a colour-index request.
struct ChooseCase {
    const char *name;
    PIXELFORMATDESCRIPTOR want;
};

class ChooseTest : public WindowTest, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseTest, ClosestFormatOnThisDisplayHasEveryBufferAskedFor)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    const PIXELFORMATDESCRIPTOR &want = GetParam().want;
    int format = ChoosePixelFormat(dc, &want);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR got = describe(dc, format);
    EXPECT_EQ(got.iPixelType, PFD_TYPE_RGBA); // the display has no colour-index formats
    if (w32probePaletteScreen()) {
        // An 8-bit screen's formats are 3-3-2 with a 16- or a 24-bit depth
        // buffer (stencil with the deeper one), no alpha, no accumulation:
        // the closest has the depth asked for, or the least, and the stencil.
        EXPECT_EQ(got.cColorBits, 8);
        EXPECT_TRUE(got.dwFlags & PFD_NEED_PALETTE);
        EXPECT_EQ(got.cDepthBits, want.cDepthBits ? want.cDepthBits : 16);
        EXPECT_GE(got.cStencilBits, want.cStencilBits);
        return;
    }
    EXPECT_EQ(got.cColorBits, 24);
    EXPECT_EQ(got.cAlphaBits > 0, want.cAlphaBits > 0);
    EXPECT_EQ(got.cDepthBits, want.cDepthBits); // the display has 0, 16 and 24 bits
    EXPECT_EQ(got.cStencilBits > 0, want.cStencilBits > 0);
    EXPECT_EQ(got.cAccumBits > 0, want.cAccumBits > 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, ChooseTest,
                         ::testing::Values(ChooseCase{"SingleNothingElse", request(0, 24, 0, 0, 0, 0)},
                                           ChooseCase{"DoubleDepth16", request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0)},
                                           ChooseCase{"DoubleDepth24", request(PFD_DOUBLEBUFFER, 24, 0, 24, 0, 0)},
                                           ChooseCase{"AlphaStencil", request(PFD_DOUBLEBUFFER, 24, 8, 24, 4, 0)},
                                           ChooseCase{"Accum", request(0, 24, 8, 0, 0, 32)},
                                           ChooseCase{"ColourIndexGetsClosestRgba",
                                                      request(0, 8, 0, 0, 0, 0, PFD_TYPE_COLORINDEX)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PixelFormatTest, ARealContextRendersAndSwapsTheBackBuffer)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0);
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &want), &want));
    OwnedContext context(wglCreateContext(dc));
    ASSERT_NE(context.get(), nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context.get()));

    glViewport(0, 0, 512, 384);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char pixel[3] = {};
    glReadPixels(256, 192, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_TRUE(SwapBuffers(dc));
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_BACK);
}

TEST_F(PixelFormatTest, ResizingKeepsTheGLSurfaceTheClientSize)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 0, 0, 0);
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &want), &want));
    OwnedContext context(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, context.get()));
    {
        OtherClient other(XOpenDisplay(nullptr), XCloseDisplay);
        ASSERT_NE(other, nullptr);
        XResizeWindow(other.get(), static_cast<Window>(reinterpret_cast<uintptr_t>(window)), 200, 100);
        XSync(other.get(), False);
    }
    ASSERT_TRUE(dispatchUntil([&] {
        return !recordedOf(window, WM_SIZE).empty() &&
               recordedOf(window, WM_SIZE).back().lParam == MAKELPARAM(200, 100);
    }));
    GLint viewport[4] = {};
    glViewport(0, 0, 200, 100);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[3] = {};
    glReadPixels(199, 99, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 200);
}

// What stays current when a window goes is the driver's business on Win32;
// the layer lets go of it, so that no GLX drawable outlives its window.
TEST_F(PixelFormatTest, DestroyingTheWindowUnbindsItsContext)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 0, 0, 0);
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &want), &want));
    OwnedContext context(wglCreateContext(dc));
    ASSERT_TRUE(wglMakeCurrent(dc, context.get()));
    DestroyWindow(window);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(SwapBuffers(dc));
    EXPECT_TRUE(wglDeleteContext(context.release()));
}

TEST_F(PixelFormatTest, SimulatedPaletteDisplayListsItsFormatsAndStillRenders)
{
    HDC dc = nullptr;
    {
        SimulatedPaletteDisplay simulated(8);
        dc = GetDC(createShown());
        PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0);
        int format = ChoosePixelFormat(dc, &want);
        ASSERT_GT(format, 0);
        PIXELFORMATDESCRIPTOR got = describe(dc, format);
        EXPECT_EQ(got.cColorBits, 8);
        EXPECT_TRUE(got.dwFlags & PFD_NEED_PALETTE);
        EXPECT_TRUE(got.dwFlags & PFD_DOUBLEBUFFER);
        ASSERT_TRUE(SetPixelFormat(dc, format, &got));
        OwnedContext context(wglCreateContext(dc));
        ASSERT_TRUE(wglMakeCurrent(dc, context.get()));
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[3] = {};
        glReadPixels(5, 5, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[1], 255);
    }
    // The real display's own formats again: 24 bits, or 8 on a palette screen.
    EXPECT_EQ(describe(dc, 1).cColorBits, w32probePaletteScreen() ? 8 : 24);
}

// The armed failures the toolkit's failure paths use, each failing once.
TEST_F(PixelFormatTest, ArmedFailuresOfTheOpeningSteps)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR single = request(0, 24, 0, 0, 0, 0);
    PIXELFORMATDESCRIPTOR twice = request(PFD_DOUBLEBUFFER, 24, 0, 0, 0, 0);

    w32testFailCalls("ChoosePixelFormat.single", -1);
    EXPECT_EQ(ChoosePixelFormat(dc, &single), 0);
    EXPECT_GT(ChoosePixelFormat(dc, &twice), 0);
    EXPECT_EQ(ChoosePixelFormat(dc, &single), 0);
    w32testFailCalls("ChoosePixelFormat.single", 0);
    EXPECT_GT(ChoosePixelFormat(dc, &single), 0);

    w32testFailCalls("ChoosePixelFormat", 1);
    EXPECT_EQ(ChoosePixelFormat(dc, &twice), 0);
    int format = ChoosePixelFormat(dc, &twice);
    EXPECT_GT(format, 0);

    w32testFailCalls("SetPixelFormat", 1);
    EXPECT_FALSE(SetPixelFormat(dc, format, &twice));
    EXPECT_EQ(GetPixelFormat(dc), 0);
    ASSERT_TRUE(SetPixelFormat(dc, format, &twice));

    w32testFailCalls("wglCreateContext", 1);
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    OwnedContext context(wglCreateContext(dc));
    ASSERT_NE(context.get(), nullptr);

    w32testFailCalls("wglMakeCurrent", 1);
    EXPECT_FALSE(wglMakeCurrent(dc, context.get()));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglMakeCurrent(dc, context.get()));
}

} // namespace
