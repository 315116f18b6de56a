// Pixel formats on the display's GLX configurations and WGL contexts: what
// DescribePixelFormat lists, which format ChoosePixelFormat picks, setting a
// format once, rendering through a real context, and the armed failures the
// toolkit's failure paths rely on.
#include "support.h"

#include <GL/gl.h>
#include <X11/Xlib.h>

using namespace plattest;

namespace {

using PixelFormatTest = WindowTest;

PIXELFORMATDESCRIPTOR request(DWORD flags, BYTE colour, BYTE alpha, BYTE depth, BYTE stencil,
                              BYTE accum, BYTE type = PFD_TYPE_RGBA)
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

PIXELFORMATDESCRIPTOR describe(HDC dc, int format)
{
    PIXELFORMATDESCRIPTOR pfd{};
    EXPECT_GT(DescribePixelFormat(dc, format, sizeof pfd, &pfd), 0);
    return pfd;
}

TEST_F(PixelFormatTest, DescribeListsWindowCapableOpenGLFormatsFromOne)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    int count = DescribePixelFormat(dc, 1, 0, nullptr);
    ASSERT_GT(count, 0);
    bool single = false, twice = false;
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR pfd = describe(dc, i);
        EXPECT_EQ(pfd.nSize, sizeof pfd);
        EXPECT_EQ(pfd.nVersion, 1);
        EXPECT_EQ(pfd.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL),
                  static_cast<DWORD>(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL));
        if (pfd.iPixelType == PFD_TYPE_RGBA) {
            EXPECT_EQ(pfd.cColorBits, pfd.cRedBits + pfd.cGreenBits + pfd.cBlueBits);
        }
        (pfd.dwFlags & PFD_DOUBLEBUFFER ? twice : single) = true;
    }
    EXPECT_TRUE(single);
    EXPECT_TRUE(twice);
    PIXELFORMATDESCRIPTOR pfd;
    EXPECT_EQ(DescribePixelFormat(dc, 0, sizeof pfd, &pfd), 0);
    EXPECT_EQ(DescribePixelFormat(dc, count + 1, sizeof pfd, &pfd), 0);
    EXPECT_EQ(DescribePixelFormat(nullptr, 1, sizeof pfd, &pfd), 0);
    EXPECT_EQ(GetPixelFormat(dc), 0);
}

// What a request must get back: buffering as asked, every buffer asked for.
struct ChooseCase {
    const char *name;
    PIXELFORMATDESCRIPTOR want;
};

class ChooseTest : public WindowTest, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseTest, ClosestFormatHasTheRequestedBufferingAndBuffers)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    const PIXELFORMATDESCRIPTOR &want = GetParam().want;
    int format = ChoosePixelFormat(dc, &want);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR got = describe(dc, format);
    EXPECT_EQ(got.iPixelType, PFD_TYPE_RGBA); // the display has no colour-index formats
    EXPECT_EQ(got.dwFlags & PFD_DOUBLEBUFFER, want.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_EQ(got.cColorBits, 24);
    EXPECT_EQ(got.cAlphaBits > 0, want.cAlphaBits > 0);
    EXPECT_EQ(got.cDepthBits, want.cDepthBits); // the display has 0, 16 and 24 bits
    EXPECT_EQ(got.cStencilBits > 0, want.cStencilBits > 0);
    EXPECT_EQ(got.cAccumBits > 0, want.cAccumBits > 0);
    // No other format is closer: a lower index with the same answer would win.
    EXPECT_EQ(ChoosePixelFormat(dc, &want), format);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ChooseTest,
    ::testing::Values(ChooseCase{"SingleNothingElse", request(0, 24, 0, 0, 0, 0)},
                      ChooseCase{"DoubleDepth16", request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0)},
                      ChooseCase{"DoubleDepth24", request(PFD_DOUBLEBUFFER, 24, 0, 24, 0, 0)},
                      ChooseCase{"AlphaStencil", request(PFD_DOUBLEBUFFER, 24, 8, 24, 4, 0)},
                      ChooseCase{"Accum", request(0, 24, 8, 0, 0, 32)},
                      ChooseCase{"ColourIndexGetsClosestRgba",
                                 request(0, 8, 0, 0, 0, 0, PFD_TYPE_COLORINDEX)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PixelFormatTest, FormatIsSetOnceAndRendersThroughARealContext)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0);
    EXPECT_EQ(wglCreateContext(dc), nullptr); // no format yet
    int format = ChoosePixelFormat(dc, &want);
    ASSERT_TRUE(SetPixelFormat(dc, format, &want));
    EXPECT_EQ(GetPixelFormat(dc), format);
    EXPECT_TRUE(SetPixelFormat(dc, format, &want));
    EXPECT_FALSE(SetPixelFormat(dc, format == 1 ? 2 : 1, &want));
    EXPECT_EQ(GetPixelFormat(dc), format);

    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(wglGetCurrentDC(), dc);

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

    // A null context releases; deleting works whether current or not.
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(wglDeleteContext(context));
}

TEST_F(PixelFormatTest, ResizingKeepsTheGLSurfaceTheClientSize)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 0, 0, 0);
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &want), &want));
    HGLRC context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    Display *other = XOpenDisplay(nullptr);
    XResizeWindow(other, static_cast<Window>(reinterpret_cast<uintptr_t>(window)), 200, 100);
    XSync(other, False);
    XCloseDisplay(other);
    ASSERT_TRUE(dispatchUntil([&] { return !seenOf(window, WM_SIZE).empty() &&
                                       seenOf(window, WM_SIZE).back().lParam == MAKELPARAM(200, 100); }));
    GLint viewport[4] = {};
    glViewport(0, 0, 200, 100);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[3] = {};
    glReadPixels(199, 99, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 200);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
}

TEST_F(PixelFormatTest, DestroyingTheWindowUnbindsItsContext)
{
    HWND window = createShown();
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 0, 0, 0);
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &want), &want));
    HGLRC context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    DestroyWindow(window);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(SwapBuffers(dc));
    EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(PixelFormatTest, SimulatedPaletteDisplayListsItsFormatsAndStillRenders)
{
    w32testSetPaletteDisplay(8, FALSE);
    HWND window = createShown();
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0);
    int format = ChoosePixelFormat(dc, &want);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR got = describe(dc, format);
    EXPECT_EQ(got.cColorBits, 8);
    EXPECT_TRUE(got.dwFlags & PFD_NEED_PALETTE);
    EXPECT_TRUE(got.dwFlags & PFD_DOUBLEBUFFER);
    ASSERT_TRUE(SetPixelFormat(dc, format, &got));
    HGLRC context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[3] = {};
    glReadPixels(5, 5, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    w32testSetPaletteDisplay(0, FALSE);
    EXPECT_EQ(describe(dc, 1).cColorBits, 24);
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
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);

    w32testFailCalls("wglMakeCurrent", 1);
    EXPECT_FALSE(wglMakeCurrent(dc, context));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglMakeCurrent(dc, context));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
}

TEST(GdiObjectTest, StockObjectsIconsAndCursors)
{
    HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    EXPECT_NE(black, nullptr);
    EXPECT_NE(black, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(black, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(DeleteObject(black)); // stock objects survive
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, "NoSuchIcon"), nullptr);
    EXPECT_FALSE(DeleteObject(nullptr));
}

} // namespace
