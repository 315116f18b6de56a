// Pixel formats and WGL contexts of a window's device context: what
// DescribePixelFormat lists, what ChoosePixelFormat picks for a request, a
// format set once, a context made current, swapped and released; and the
// stock objects, icon and cursor a window class takes.
#include "conformance.h"

namespace {

// The one class both this fixture's window and TwoFormats' second window are created with, so both
// get the CS_OWNDC style registered below.
const char kClassName[] = "ConformancePixelFormat";

// Registers the window class once per process; owning its DC keeps the
// format's DC the same over the case, as GL programs' classes do.
bool registerGlClass()
{
    return testcommon::registerTestClass(kClassName, DefWindowProcA, CS_OWNDC);
}

// A request for an RGBA window format drawn with OpenGL.
PIXELFORMATDESCRIPTOR request(DWORD flags, BYTE colour, BYTE alpha, BYTE depth, BYTE stencil, BYTE accum)
{
    // Zero-initialising leaves every field not set here at 0, so a request asks for nothing beyond
    // the listed bits; nSize carries the structure size as the pixel-format calls expect.
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    // The flags argument is added on top of window and OpenGL support: request(PFD_DOUBLEBUFFER,
    // ...) asks for all three, request(0, ...) for a single-buffered format.
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | flags;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = colour;
    pfd.cAlphaBits = alpha;
    pfd.cDepthBits = depth;
    pfd.cStencilBits = stencil;
    pfd.cAccumBits = accum;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Tests mask a format's flags with this and compare against the whole value, so a format with only
// one of the two bits does not count as a GL window format.
constexpr DWORD kGlWindow = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;

// Each case's own window and its DC, destroyed afterwards. Hidden: formats
// and contexts need no shown window.
class PixelFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp with window_ still null, and TearDown's check of window_
        // then skips the release and destroy.
        ASSERT_TRUE(registerGlClass());
        window_ = CreateWindowExA(0, kClassName, "Pixel format", WS_OVERLAPPEDWINDOW, 100, 50, 320, 240, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr) << "error " << GetLastError();
        dc_ = GetDC(window_);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override
    {
        // A case that made a context current and stopped before releasing it would leave it
        // current on this thread; releasing it before the window goes keeps the next case starting
        // with none current.
        if (wglGetCurrentContext())
            wglMakeCurrent(nullptr, nullptr);
        if (window_) {
            ReleaseDC(window_, dc_);
            DestroyWindow(window_);
        }
        conformance::dispatchQueued();
    }
    // The descriptor of `format`; a failed call fails the case.
    PIXELFORMATDESCRIPTOR describe(int format) const
    {
        PIXELFORMATDESCRIPTOR pfd{};
        // EXPECT rather than ASSERT: on failure the zeroed descriptor is still returned, so the
        // caller's own checks then fail on zero fields.
        EXPECT_GT(DescribePixelFormat(dc_, format, sizeof pfd, &pfd), 0) << "format " << format;
        return pfd;
    }
    // Chooses and sets a format for `want`; its index, 0 when that failed.
    int setFormat(const PIXELFORMATDESCRIPTOR &want) const
    {
        int format = ChoosePixelFormat(dc_, &want);
        EXPECT_GT(format, 0) << "error " << GetLastError();
        // The short-circuit keeps SetPixelFormat from being called with index 0. If
        // ChoosePixelFormat answers 0, EXPECT_GT and ADD_FAILURE both report, and 0 is returned
        // for the caller's ASSERT_GT.
        if (format <= 0 || !SetPixelFormat(dc_, format, &want)) {
            ADD_FAILURE() << "SetPixelFormat(" << format << ") failed, error " << GetLastError();
            return 0;
        }
        return format;
    }

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

TEST_F(PixelFormat, DescribeCountsFromOneAndFillsEveryDescriptor)
{
    // With no descriptor and size 0 the call only answers the number of formats; index 1 exists
    // whenever any format does.
    int count = DescribePixelFormat(dc_, 1, 0, nullptr);
    ASSERT_GT(count, 0) << "no descriptor: the number of formats";
    bool single = false, twice = false;
    for (int format = 1; format <= count; ++format) {
        SCOPED_TRACE("format " + std::to_string(format));
        PIXELFORMATDESCRIPTOR pfd{};
        // A successful call answers the highest index, not the one described, so every format in
        // the loop must answer count.
        EXPECT_EQ(DescribePixelFormat(dc_, format, sizeof pfd, &pfd), count);
        EXPECT_EQ(pfd.nSize, sizeof pfd);
        EXPECT_EQ(pfd.nVersion, 1);
        EXPECT_TRUE(pfd.iPixelType == PFD_TYPE_RGBA || pfd.iPixelType == PFD_TYPE_COLORINDEX);
        EXPECT_EQ(pfd.iLayerType, PFD_MAIN_PLANE);
        if (pfd.iPixelType == PFD_TYPE_RGBA) {
            EXPECT_GT(pfd.cRedBits, 0);
            // GE rather than EQ: a format may report more colour bits than its three channels sum
            // to, e.g. 32 over 8+8+8.
            EXPECT_GE(pfd.cColorBits, pfd.cRedBits + pfd.cGreenBits + pfd.cBlueBits);
        }
        EXPECT_GE(pfd.cAccumBits, pfd.cAccumRedBits + pfd.cAccumGreenBits + pfd.cAccumBlueBits);
        // The conditional picks which flag to set, so by the loop's end at least one single- and
        // one double-buffered GL window format must have been seen.
        if ((pfd.dwFlags & kGlWindow) == kGlWindow)
            (pfd.dwFlags & PFD_DOUBLEBUFFER ? twice : single) = true;
    }
    EXPECT_TRUE(single) << "a single-buffered OpenGL window format";
    EXPECT_TRUE(twice) << "a double-buffered OpenGL window format";
}

TEST_F(PixelFormat, DescribeRefusesIndexesOutsideTheListAndNoDC)
{
    int count = DescribePixelFormat(dc_, 1, 0, nullptr);
    ASSERT_GT(count, 0);
    PIXELFORMATDESCRIPTOR pfd;
    // 0 and -1 lie below the list, which counts from 1, and count + 1 lies just past it; each must
    // answer 0, not the count.
    for (int format : {0, -1, count + 1}) {
        SCOPED_TRACE("format " + std::to_string(format));
        EXPECT_EQ(DescribePixelFormat(dc_, format, sizeof pfd, &pfd), 0);
    }
    // A null DC is refused even for index 1, which is valid on dc_.
    EXPECT_EQ(DescribePixelFormat(nullptr, 1, sizeof pfd, &pfd), 0);
}

// A request, and what the chosen format must have of it.
struct ChooseCase {
    // Becomes the instantiated test's name through the generator lambda, so it may hold only
    // letters, digits and underscores.
    const char *name;
    PIXELFORMATDESCRIPTOR want;
};

// Inherits PixelFormat's SetUp and TearDown, so each parameter gets a fresh window whose DC has no
// format yet.
class Choose : public PixelFormat, public ::testing::WithParamInterface<ChooseCase> {};

// What "closest" weighs beyond these is each driver's own: a request for
// alpha or accumulation bits may get a format without them.
TEST_P(Choose, TheFormatHasTheBufferingAndTheDepthAndStencilAskedFor)
{
    const PIXELFORMATDESCRIPTOR &want = GetParam().want;
    int format = ChoosePixelFormat(dc_, &want);
    ASSERT_GT(format, 0) << "error " << GetLastError();
    // A chosen index must lie within 1..count of the DC's list.
    ASSERT_LE(format, DescribePixelFormat(dc_, 1, 0, nullptr));
    PIXELFORMATDESCRIPTOR got = describe(format);
    EXPECT_EQ(got.dwFlags & kGlWindow, kGlWindow);
    EXPECT_EQ(got.iPixelType, PFD_TYPE_RGBA);
    // Masking both sides compares only the double-buffer bit: request(0, ...) must get a
    // single-buffered format, PFD_DOUBLEBUFFER a double-buffered one.
    EXPECT_EQ(got.dwFlags & PFD_DOUBLEBUFFER, want.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_GT(got.cColorBits, 0);
    // Only presence is required: a request for 16 depth bits may get 24 or 32; a request for none
    // leaves depth unchecked.
    if (want.cDepthBits) {
        EXPECT_GT(got.cDepthBits, 0);
    }
    if (want.cStencilBits) {
        EXPECT_GT(got.cStencilBits, 0);
    }
    // Asked again on the same DC after describe(), the same index must come back, so the choice
    // may not depend on calls made in between.
    EXPECT_EQ(ChoosePixelFormat(dc_, &want), format) << "the same request, the same answer";
}

// All six ask for 24 colour bits and no alpha or accumulation; they differ only in buffering,
// depth and stencil, the properties the case checks.
INSTANTIATE_TEST_SUITE_P(Requests, Choose,
                         ::testing::Values(ChooseCase{"SingleNothingElse", request(0, 24, 0, 0, 0, 0)},
                                           ChooseCase{"SingleDepth16", request(0, 24, 0, 16, 0, 0)},
                                           ChooseCase{"DoubleNothingElse", request(PFD_DOUBLEBUFFER, 24, 0, 0, 0, 0)},
                                           ChooseCase{"DoubleDepth16", request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0)},
                                           ChooseCase{"DoubleDepth24", request(PFD_DOUBLEBUFFER, 24, 0, 24, 0, 0)},
                                           ChooseCase{"DoubleDepthStencil",
                                                      request(PFD_DOUBLEBUFFER, 24, 0, 24, 8, 0)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PixelFormat, IsSetOnceAndGetPixelFormatReportsIt)
{
    EXPECT_EQ(GetPixelFormat(dc_), 0) << "a new window has none";
    // Asked before setFormat, so what is refused is a DC without a format.
    EXPECT_EQ(wglCreateContext(dc_), nullptr) << "no context without a format";
    EXPECT_EQ(wglCreateContext(nullptr), nullptr) << "nor without a DC";
    PIXELFORMATDESCRIPTOR want = request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0);
    int format = setFormat(want);
    ASSERT_GT(format, 0);
    EXPECT_EQ(GetPixelFormat(dc_), format);
    EXPECT_TRUE(SetPixelFormat(dc_, format, &want)) << "the same format again is no change";
    // Picks an index other than format: 2 when format is 1, 1 otherwise, so the call asks for a
    // change whatever ChoosePixelFormat chose.
    EXPECT_FALSE(SetPixelFormat(dc_, format == 1 ? 2 : 1, &want)) << "another one is refused";
    EXPECT_EQ(GetPixelFormat(dc_), format);
    // Another DC of the window has the window's format.
    HDC other = GetDC(window_);
    // The format belongs to the window, not to one DC handle of it.
    EXPECT_EQ(GetPixelFormat(other), format);
    ReleaseDC(window_, other);
}

TEST_F(PixelFormat, AContextIsMadeCurrentSwapsAndIsReleased)
{
    // wglCreateContext needs the DC to have a format, as IsSetOnceAndGetPixelFormatReportsIt
    // shows.
    ASSERT_GT(setFormat(request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0)), 0);
    HGLRC context = wglCreateContext(dc_);
    ASSERT_NE(context, nullptr) << "error " << GetLastError();
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "creating does not make current";
    ASSERT_TRUE(wglMakeCurrent(dc_, context)) << "error " << GetLastError();
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(wglGetCurrentDC(), dc_);
    // Swapping needs no drawing: the format is double-buffered and its context is current on dc_.
    EXPECT_TRUE(SwapBuffers(dc_));

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr)) << "a null context releases";
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc_, context));
    // Made current again so the deletion is of the current context; afterwards TearDown finds
    // nothing current.
    EXPECT_TRUE(wglDeleteContext(context)) << "the current context may be deleted";
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "deleting released it first";
    EXPECT_FALSE(wglDeleteContext(context)) << "deleted once";
}

// A second window, hidden, with a single-buffered format where the
// fixture's has none yet; its DC is released with the window.
class TwoFormats : public PixelFormat {
protected:
    void SetUp() override
    {
        PixelFormat::SetUp();
        other_ = CreateWindowExA(0, kClassName, "Other format", WS_OVERLAPPEDWINDOW, 200, 150, 160, 120, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(other_, nullptr);
        otherDC_ = GetDC(other_);
        PIXELFORMATDESCRIPTOR single = request(0, 24, 0, 0, 0, 0);
        // The other window's format is set before dc_'s; its single-buffered request without depth
        // is expected to get a different index from the double-buffered depth-16 one, which the
        // check below requires.
        ASSERT_TRUE(SetPixelFormat(otherDC_, ChoosePixelFormat(otherDC_, &single), &single));
        ASSERT_GT(setFormat(request(PFD_DOUBLEBUFFER, 24, 0, 16, 0, 0)), 0);
        ASSERT_NE(GetPixelFormat(otherDC_), GetPixelFormat(dc_));
        // Created on dc_, so the context has dc_'s double-buffered format, not the other window's.
        context_ = wglCreateContext(dc_);
        ASSERT_NE(context_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override
    {
        // A case may leave context_ current; it is released before being deleted, and the base
        // TearDown then finds nothing current.
        wglMakeCurrent(nullptr, nullptr);
        if (context_)
            wglDeleteContext(context_);
        if (other_) {
            ReleaseDC(other_, otherDC_);
            DestroyWindow(other_);
        }
        PixelFormat::TearDown();
    }

    HWND other_ = nullptr;
    HDC otherDC_ = nullptr;
    HGLRC context_ = nullptr;
};

TEST_F(TwoFormats, AContextIsMadeCurrentOnlyWithADCOfItsFormat)
{
    // Cleared first so the check below sees the code the failing call set, not one left over from
    // SetUp.
    SetLastError(0);
    EXPECT_FALSE(wglMakeCurrent(otherDC_, context_));
    // The cast matches GetLastError's DWORD, so EXPECT_EQ compares two unsigned values.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglMakeCurrent(dc_, context_)) << "a DC of its own format takes it";
    EXPECT_EQ(wglGetCurrentContext(), context_);
}

TEST_F(TwoFormats, AFailedMakeCurrentReleasesTheCurrentContext)
{
    WINE_DIFFERENCE("Wine keeps the thread's current context when wglMakeCurrent fails; Win32 "
                    "documents that the failing call makes it not current first");
    // The context is first made current on its own DC, so the failing call that follows has a
    // current context to release or keep.
    ASSERT_TRUE(wglMakeCurrent(dc_, context_));
    EXPECT_FALSE(wglMakeCurrent(otherDC_, context_));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
}

TEST(GdiObjects, StockObjectsIconsAndCursors)
{
    HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    EXPECT_NE(black, nullptr);
    // Black and white are different stock brushes, each one handle that later calls answer again.
    EXPECT_NE(black, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(black, GetStockObject(BLACK_BRUSH)) << "one object, every time";
    EXPECT_TRUE(DeleteObject(black)) << "deleting a stock object does no harm";
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    // No predefined icon has this name; with a null instance only predefined icons can be loaded,
    // so the call must answer null.
    EXPECT_EQ(LoadIconA(nullptr, "NoSuchIcon"), nullptr);
}

} // namespace
