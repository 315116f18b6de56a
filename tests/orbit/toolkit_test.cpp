// The toolkit against the real layer on a private X server: the window
// rectangle, every failure of the opening with its report, the teardown, the
// event loop's idle switching, the window procedure's table and the report.
#include "support.h"
#include "toolkit/palette.h"

#include "common/temp_root.h"

#include <w32probe.h>

#include <GL/gl.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace orbittest;

namespace {

// Window title passed to every wtOpenWindow call in this file; the wide-title test uses its own.
const char *const title = "toolkit test";

// Horizontal frame thickness from the system metrics; wtSetWindowRect is expected to add it to a
// given x to estimate the client area's left edge.
int frameX()
{
    return GetSystemMetrics(SM_CXFRAME);
}
// The estimate of the client area's top below the outer top that wtSetWindowRect is expected to
// use: caption plus frame, less one border line.
int captionY()
{
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYBORDER);
}
// Where the client area really starts below the outer top, as Win32's
// metrics say: one line below captionY(), which counts the caption's border
// line twice.
int clientTopY()
{
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
}

class ToolkitTest : public OrbitTest {};

// ---- Window rectangle ----

TEST_F(ToolkitTest, DefaultPositionIgnoresYAndFollowsThePlatformsPlacement)
{
    // With CW_USEDEFAULT as x, the given y of 500 plays no part: the expected clientY below is
    // captionY() alone, not 500 plus it.
    wtSetWindowRect(CW_USEDEFAULT, 500, 640, 480);
    EXPECT_TRUE(wtState.useDefaultPosition);
    EXPECT_EQ(wtState.clientX, frameX());
    EXPECT_EQ(wtState.clientY, captionY());
    EXPECT_EQ(wtState.clientWidth, 640);
    EXPECT_EQ(wtState.clientHeight, 480);

    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    EXPECT_TRUE(wtState.useDefaultPosition);
    RECT outer, client;
    ASSERT_TRUE(GetWindowRect(wtState.window, &outer));
    ASSERT_TRUE(GetClientRect(wtState.window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    // The outer width must match the 640-pixel client area widened by AdjustWindowRect for
    // WS_OVERLAPPEDWINDOW without a menu.
    RECT adjusted{0, 0, 640, 480};
    AdjustWindowRect(&adjusted, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_EQ(outer.right - outer.left, adjusted.right - adjusted.left);
    // The window's first showing reports where the platform put the client
    // area, which overrides the estimate of the metrics.
    EXPECT_EQ(wtState.clientX, outer.left + frameX());
    // After the first showing the client top is the outer top plus caption and frame, one line
    // more than the captionY() estimate checked before opening.
    EXPECT_EQ(wtState.clientY, outer.top + clientTopY());
}

TEST_F(ToolkitTest, GivenPositionPlacesTheOuterWindowThere)
{
    wtSetWindowRect(40, 30, 320, 200);
    EXPECT_FALSE(wtState.useDefaultPosition);
    EXPECT_EQ(wtState.clientX, 40 + frameX());
    EXPECT_EQ(wtState.clientY, 30 + captionY());

    // The outer rectangle the window should get: the estimated client rectangle grown by
    // AdjustWindowRect, so the outer corner lands back near (40, 30).
    RECT expected{wtState.clientX, wtState.clientY, wtState.clientX + 320, wtState.clientY + 200};
    AdjustWindowRect(&expected, WS_OVERLAPPEDWINDOW, FALSE);

    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    RECT outer, client;
    ASSERT_TRUE(GetWindowRect(wtState.window, &outer));
    ASSERT_TRUE(GetClientRect(wtState.window, &client));
    EXPECT_EQ(outer.left, expected.left);
    EXPECT_EQ(outer.top, expected.top);
    EXPECT_EQ(outer.right, expected.right);
    EXPECT_EQ(outer.bottom, expected.bottom);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(wtState.clientWidth, 320);
    EXPECT_EQ(wtState.clientHeight, 200);
}

TEST_F(ToolkitTest, NegativePositionStillPlacesTheWindow)
{
    // Negative coordinates are kept as given and offset by the metrics like any others; no
    // clamping to the screen is expected.
    wtSetWindowRect(-100, -20, 50, 60);
    EXPECT_FALSE(wtState.useDefaultPosition);
    EXPECT_EQ(wtState.clientX, -100 + frameX());
    EXPECT_EQ(wtState.clientY, -20 + captionY());
}

// ---- Opening ----

int g_reshapeCalls;
// Stays true once any reshape call saw a current context, so a single call with one is enough to
// fail the test.
bool g_reshapeSawContext;
void recordReshape(int, int)
{
    ++g_reshapeCalls;
    g_reshapeSawContext = g_reshapeSawContext || wglGetCurrentContext() != nullptr;
}

TEST_F(ToolkitTest, OpenBindsAContextAndRunsAReshapeHandlerSetBeforehandWithoutOne)
{
    g_reshapeCalls = 0;
    g_reshapeSawContext = false;
    wtOnReshape(recordReshape);
    wtSetWindowRect(0, 0, 200, 100);
    wtSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    EXPECT_GE(g_reshapeCalls, 1);
    // The reshape handler ran during the opening, but never while a context was current: it must
    // fire before the context is bound.
    EXPECT_FALSE(g_reshapeSawContext);
    EXPECT_NE(wtState.window, nullptr);
    EXPECT_NE(wtState.dc, nullptr);
    EXPECT_NE(wtState.glContext, nullptr);
    // A palette exactly when the screen needs one: an 8-bit screen does.
    EXPECT_EQ(wtState.palette != nullptr, w32probePaletteScreen() != FALSE);
    EXPECT_EQ(wglGetCurrentContext(), wtState.glContext);
    EXPECT_TRUE(IsWindow(wtState.window));

    PIXELFORMATDESCRIPTOR current;
    int format = GetPixelFormat(wtState.dc);
    ASSERT_GT(format, 0);
    ASSERT_GT(DescribePixelFormat(wtState.dc, format, sizeof current, &current), 0);
    EXPECT_TRUE(current.dwFlags & PFD_DOUBLEBUFFER);
    EXPECT_EQ(current.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(current.cDepthBits, 16);

    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_BACK);
    // The back buffer is the draw buffer, so swapping must succeed on the freshly bound
    // double-buffered format.
    EXPECT_TRUE(wtSwapBuffers());
}

TEST_F(ToolkitTest, RequestFormatHandsBackTheRequestAndTheChoosersAnswer)
{
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    PIXELFORMATDESCRIPTOR request, copy;
    wtBuildRequest(MODE_DEPTH24 | MODE_STENCIL, &request);
    // wtRequestFormat must give back ChoosePixelFormat's answer for the same request and copy the
    // descriptor it built, byte for byte.
    int format = wtRequestFormat(wtState.dc, MODE_DEPTH24 | MODE_STENCIL, &copy);
    EXPECT_GT(format, 0);
    EXPECT_EQ(format, ChoosePixelFormat(wtState.dc, &request));
    EXPECT_EQ(std::memcmp(&copy, &request, sizeof copy), 0);
}

TEST_F(ToolkitTest, SecondOpenInTheProcessReusesTheRegisteredClass)
{
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    wtDestroyWindow(wtState.window);
    dispatchQueued();
    // The recorder starts only after the first window is gone, so only boxes from the second open
    // are caught; registering the class again must not be reported.
    BoxRecorder boxes;
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    EXPECT_TRUE(boxes.stop().empty());
}

TEST_F(ToolkitTest, WideOpenGivesTheSameWindow)
{
    static const WCHAR wideTitle[] = {'w', 'i', 'd', 'e', 0};
    wtSetDisplayMode(MODE_DOUBLE);
    // TRUE marks the title as wide characters; the window text read back through the narrow API
    // must still be the same word.
    ASSERT_EQ(wtOpenWindow(wideTitle, TRUE), 1);
    char text[32] = {};
    GetWindowTextA(wtState.window, text, sizeof text);
    EXPECT_STREQ(text, "wide");
}

// ---- Platform version: how many display elements the colour takeover handles ----

struct VersionCase {
    const char *name;
    DWORD platformId, major, minor;
    int colorCount;
};

// Only NT rows with major 3 and minor 5 or 51 expect 21 elements; every other row, including the
// Windows-family row with NT-like numbers, expects 25.
const VersionCase versionCases[] = {
    {"NT350", VER_PLATFORM_WIN32_NT, 3, 5, 21},
    {"NT351", VER_PLATFORM_WIN32_NT, 3, 51, 21},
    {"NT310", VER_PLATFORM_WIN32_NT, 3, 10, 25},
    {"NT400", VER_PLATFORM_WIN32_NT, 4, 0, 25},
    {"NT501", VER_PLATFORM_WIN32_NT, 5, 1, 25},
    {"Windows95", VER_PLATFORM_WIN32_WINDOWS, 4, 0, 25},
    {"NinexWithNtNumbers", VER_PLATFORM_WIN32_WINDOWS, 3, 51, 25},
};

// Each case on a root of its own: the version it sets stays in that root.
class VersionTest : public ToolkitTest, public ::testing::WithParamInterface<VersionCase> {
protected:
    testcommon::TempRoot root_;
};

TEST_P(VersionTest, EveryOpenSetsTheColourCountFromThePlatformVersion)
{
    const VersionCase &c = GetParam();
    w32testSetVersion(c.platformId, c.major, c.minor, 1057);
    // Cleared first so that a count left by an earlier open cannot make the check pass.
    wtState.systemColorCount = 0;
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    EXPECT_EQ(wtState.systemColorCount, c.colorCount);
}

INSTANTIATE_TEST_SUITE_P(Platforms, VersionTest, ::testing::ValuesIn(versionCases),
                         [](const ::testing::TestParamInfo<VersionCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ToolkitTest, AnUnansweredVersionQueryCountsTwentyFiveElements)
{
    // Starts from 21 so that the 25 checked below can only come from the opening's fallback when
    // the version query fails once.
    wtState.systemColorCount = 21;
    w32testFailCalls("GetVersionExA", 1);
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    EXPECT_EQ(wtState.systemColorCount, 25);
}

// ---- Failures of the opening ----

struct FailureCase {
    const char *operation;
    const char *report; // exact text, or the prefix before the handle
    bool windowCreated; // the teardown ran: handlers cleared, quit queued
};

// The first two steps fail before any window exists; from GetDC on, a window was made and the
// teardown must run.
const FailureCase failureCases[] = {
    {"RegisterClassA", "Failed to register window class\n", false},
    {"CreateWindowExA", "create window failed\n", false},
    {"GetDC", "Could not get an HDC for window 0x", true},
    {"ChoosePixelFormat", "Selecting a pixel format failed\n", true},
    {"SetPixelFormat", "SetPixelFormat failed\n", true},
    {"wglCreateContext", "wglCreateContext Failed\n", true},
    {"wglMakeCurrent", "wglMakeCurrent Failed\n", true},
};

class OpenFailureTest : public ToolkitTest, public ::testing::WithParamInterface<FailureCase> {};

int g_idleCalls;
void countIdle()
{
    ++g_idleCalls;
}
// No-op handlers: they only make the handler fields non-null, so the test can see whether the
// teardown cleared them.
int keyNoop(int, int)
{
    return 0;
}
int mouseNoop(int, int, int)
{
    return 0;
}
void displayNoop()
{
}

TEST_P(OpenFailureTest, ReportsOnceAndLeavesNoHandle)
{
    const FailureCase &c = GetParam();
    wtOnReshape(recordReshape);
    wtOnDisplay(displayNoop);
    wtOnKey(keyNoop);
    wtOnMouseMove(mouseNoop);
    wtSetDisplayMode(MODE_DOUBLE);
    // Only the next call of the named operation fails, so the rest of the opening and the cleanup
    // run normally.
    w32testFailCalls(c.operation, 1);

    // Started before the open so the single error box the failing step shows is captured.
    BoxRecorder recorder;
    EXPECT_EQ(wtOpenWindow(title, FALSE), 0);
    const auto &boxes = recorder.stop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0].caption, "Error");
    std::string text = boxes[0].text;
    if (std::strcmp(c.operation, "GetDC") == 0) {
        // The handle in eight upper-case hexadecimal digits.
        ASSERT_EQ(text.size(), std::strlen(c.report) + 9);
        EXPECT_EQ(text.substr(0, std::strlen(c.report)), c.report);
        // The first non-hex character after the prefix must be the final newline, so all eight
        // characters before it are digits or upper-case A to F.
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", std::strlen(c.report)), text.size() - 1);
        EXPECT_EQ(text.back(), '\n');
    } else {
        EXPECT_EQ(text, c.report);
    }

    // Whatever step failed, no window, DC, context or palette handle is left behind, and no
    // context stays current.
    EXPECT_EQ(wtState.window, nullptr);
    EXPECT_EQ(wtState.dc, nullptr);
    EXPECT_EQ(wtState.glContext, nullptr);
    EXPECT_EQ(wtState.palette, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    if (c.windowCreated) {
        EXPECT_EQ(wtState.reshapeHandler, nullptr);
        EXPECT_EQ(wtState.displayHandler, nullptr);
        EXPECT_EQ(wtState.keyHandler, nullptr);
        EXPECT_EQ(wtState.mouseMoveHandler, nullptr);
        // The quit request stays queued: the loop returns at its first look,
        // before any idle call.
        g_idleCalls = 0;
        wtOnIdle(countIdle);
        // The queued quit makes wtRun return at its first look, so the idle handler set just
        // before is never called.
        wtRun();
        EXPECT_EQ(g_idleCalls, 0);
    } else {
        // Nothing to tear down: the handlers set before stay.
        EXPECT_EQ(wtState.reshapeHandler, recordReshape);
        EXPECT_EQ(wtState.keyHandler, keyNoop);
        MSG msg;
        // PM_NOREMOVE only looks, so the check leaves the thread's queue as it was.
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "nothing may be queued";
    }
}

INSTANTIATE_TEST_SUITE_P(EachStep, OpenFailureTest, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase> &info) {
                             return std::string(info.param.operation);
                         });

// ---- Teardown ----

void idleNoop()
{
}

TEST_F(ToolkitTest, CloseClearsEveryHandlerReleasesTheContextAndEndsTheLoop)
{
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    HWND window = wtState.window;
    wtOnReshape(recordReshape);
    wtOnDisplay(displayNoop);
    wtOnKey(keyNoop);
    wtOnMouseDown(mouseNoop);
    wtOnMouseUp(mouseNoop);
    wtOnMouseMove(mouseNoop);
    wtOnIdle(idleNoop);
    // Posted before the loop starts, so the close is the first message it handles and the teardown
    // runs inside wtRun.
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    wtRun(); // returns once the teardown's quit request is taken

    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(wtState.window, nullptr);
    EXPECT_EQ(wtState.dc, nullptr);
    EXPECT_EQ(wtState.glContext, nullptr);
    EXPECT_EQ(wtState.palette, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wtState.reshapeHandler, nullptr);
    EXPECT_EQ(wtState.displayHandler, nullptr);
    EXPECT_EQ(wtState.idleHandler, nullptr);
    EXPECT_EQ(wtState.keyHandler, nullptr);
    EXPECT_EQ(wtState.mouseDownHandler, nullptr);
    EXPECT_EQ(wtState.mouseUpHandler, nullptr);
    EXPECT_EQ(wtState.mouseMoveHandler, nullptr);
    // Position, size and mode survive the teardown.
    EXPECT_EQ(wtState.displayMode, MODE_DOUBLE);
    // No rectangle is set in this test, so 100 is the width the state held before opening; the
    // teardown must not reset it.
    EXPECT_EQ(wtState.clientWidth, 100);
}

TEST_F(ToolkitTest, QuitDestroysTheWindowAndExitsWithCodeZero)
{
    // The threadsafe style makes the death-test child re-run the test binary from the start
    // instead of forking this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 3 if opening fails, so only wtQuit's own exit can give the expected
    // code 0.
    EXPECT_EXIT(
        {
            wtSetDisplayMode(MODE_DOUBLE);
            if (wtOpenWindow(title, FALSE) != 1)
                std::exit(3);
            wtQuit();
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Event loop ----

struct LoopLog {
    int idleCalls = 0;
    int keys = 0;
    // Idle calls seen when the first key arrived; -1 means no key has arrived yet.
    int idleCallsAtFirstKey = -1;
    HWND window = nullptr;
    // Joined by the test after wtRun returns; a global so the thread started inside a key handler
    // outlives that handler.
    std::thread closer;
};
LoopLog g_loop;

// Polling: the third idle call presses Return.
void idleThenPressReturn()
{
    ++g_loop.idleCalls;
    if (g_loop.idleCalls == 3)
        PostMessageA(wtState.window, WM_KEYDOWN, VK_RETURN, 0);
}
// Return clears the idle handler; the loop must then wait until another
// thread closes the window, calling no idle handler meanwhile.
int keyClearsIdle(int key, int)
{
    if (g_loop.idleCallsAtFirstKey < 0)
        g_loop.idleCallsAtFirstKey = g_loop.idleCalls;
    ++g_loop.keys;
    if (key == VK_RETURN) {
        wtOnIdle(nullptr);
        HWND window = g_loop.window;
        // The window is copied into the thread because the loop, not this handler, still owns it;
        // after 300 ms the posted close ends the waiting loop.
        g_loop.closer = std::thread([window] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            PostMessageA(window, WM_CLOSE, 0, 0);
        });
    }
    return 0;
}

TEST_F(ToolkitTest, IdleRunsOnlyOnAnEmptyQueueAndStopsWhenAHandlerClearsIt)
{
    g_loop.idleCalls = 0;
    g_loop.keys = 0;
    g_loop.idleCallsAtFirstKey = -1;
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    dispatchQueued();
    g_loop.window = wtState.window;
    wtOnIdle(idleThenPressReturn);
    wtOnKey(keyClearsIdle);
    // Three spaces are queued before the loop starts, so the first key must arrive before any idle
    // call.
    for (int i = 0; i < 3; ++i)
        PostMessageA(wtState.window, WM_KEYDOWN, VK_SPACE, 0);
    wtRun();
    if (g_loop.closer.joinable())
        g_loop.closer.join();
    EXPECT_EQ(g_loop.idleCallsAtFirstKey, 0) << "queued messages come before the idle handler";
    // Three spaces plus the Return posted by the third idle call give four keys.
    EXPECT_EQ(g_loop.keys, 4);
    // Exactly three: the Return that cleared the handler was posted by the third call, and none
    // ran while the loop waited for the close.
    EXPECT_EQ(g_loop.idleCalls, 3) << "no idle call once a handler cleared it";
    EXPECT_EQ(wtState.window, nullptr);
}

int g_idleAfterSet;
void idleEndsAfterTwo()
{
    if (++g_idleAfterSet == 2)
        wtDestroyWindow(wtState.window);
}
int keySetsIdle(int, int)
{
    wtOnIdle(idleEndsAfterTwo);
    return 0;
}

TEST_F(ToolkitTest, AHandlerThatSetsIdleWhileWaitingStartsPolling)
{
    g_idleAfterSet = 0;
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    dispatchQueued();
    wtOnKey(keySetsIdle);
    PostMessageA(wtState.window, WM_KEYDOWN, VK_UP, 0);
    // No idle handler is set, so the loop waits for a message; the key sets one, and the second
    // idle call then destroys the window.
    wtRun(); // waits for the key, then polls until the idle handler closes the window
    EXPECT_EQ(g_idleAfterSet, 2);
    EXPECT_EQ(wtState.window, nullptr);
}

int g_runReshapeW, g_runReshapeH;
void recordRunReshape(int w, int h)
{
    g_runReshapeW = w;
    g_runReshapeH = h;
}

TEST_F(ToolkitTest, RunStartsWithTheClientSizeAndWithoutAWindowSkipsIt)
{
    wtSetWindowRect(0, 0, 256, 128);
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    dispatchQueued();
    g_runReshapeW = g_runReshapeH = -1;
    wtOnReshape(recordRunReshape);
    PostMessageA(wtState.window, WM_CLOSE, 0, 0);
    wtRun();
    // wtRun reports the client size to the reshape handler before handling any message.
    EXPECT_EQ(g_runReshapeW, 256);
    EXPECT_EQ(g_runReshapeH, 128);

    // No window: no size to report, and no context to draw with.
    g_runReshapeW = -1;
    wtOnReshape(recordRunReshape);
    // With no window left, the queued quit ends wtRun at once; the reshape handler must not be
    // called with any size.
    PostQuitMessage(0);
    wtRun();
    EXPECT_EQ(g_runReshapeW, -1);
}

// ---- Window procedure ----

std::vector<std::pair<int, int>> g_sizes;
void recordSize(int w, int h)
{
    g_sizes.emplace_back(w, h);
}

TEST_F(ToolkitTest, MoveStoresUnsignedHalvesAndSizeReachesTheReshapeHandler)
{
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    HWND w = wtState.window;
    // MAKELPARAM keeps each value's low 16 bits, so -100 and -5 arrive as 65436 and 65531; WM_MOVE
    // stores them unsigned, without sign extension.
    EXPECT_EQ(wtWindowProc(w, WM_MOVE, 0, MAKELPARAM(-100, -5)), 0);
    EXPECT_EQ(wtState.clientX, 65436);
    EXPECT_EQ(wtState.clientY, 65531);

    // Without a handler only the size is stored.
    EXPECT_EQ(wtWindowProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)), 0);
    EXPECT_EQ(wtState.clientWidth, 300);
    EXPECT_EQ(wtState.clientHeight, 200);

    g_sizes.clear();
    wtOnReshape(recordSize);
    // The handler gets the minimised size of 0 by 0 too; it is not filtered out.
    EXPECT_EQ(wtWindowProc(w, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0)), 0);
    EXPECT_EQ(wtWindowProc(w, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1024, 384)), 0);
    EXPECT_EQ(g_sizes, (std::vector<std::pair<int, int>>{{0, 0}, {1024, 384}}));
}

int g_paints;
void countPaint()
{
    ++g_paints;
}

// Dispatches queued messages and counts the paints among them.
int paintsDispatched()
{
    g_paints = 0;
    dispatchQueued();
    return g_paints;
}

TEST_F(ToolkitTest, RedrawRequestsBeforeThePaintCostOnePaint)
{
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    wtOnDisplay(countPaint);
    // The first call drains the paint left by the opening; the second checks that none remains
    // before the requests.
    paintsDispatched();
    EXPECT_EQ(paintsDispatched(), 0);
    wtRequestRedraw(wtState.window);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, wtState.window, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    // Further requests while a paint is pending only widen the invalid area, so all three cost one
    // WM_PAINT.
    wtRequestRedraw(wtState.window);
    wtRequestRedraw(wtState.window);
    EXPECT_EQ(paintsDispatched(), 1);

    // A size change with a reshape handler asks for a redraw too.
    wtOnReshape(recordSize);
    // wParam 0 is SIZE_RESTORED; with a reshape handler set, the size change must queue one paint.
    wtWindowProc(wtState.window, WM_SIZE, 0, MAKELPARAM(120, 90));
    EXPECT_EQ(paintsDispatched(), 1);
}

struct ProcCase {
    const char *name;
    UINT message;
    WPARAM wParam;
    // For these rows the expected result is computed by calling DefWindowProcA with the same
    // message first.
    bool defaultResult;          // the answer is DefWindowProcA's
    LRESULT result;              // otherwise this
    bool withoutPalette = false; // the row holds for a window without a palette only
};

const ProcCase procCases[] = {
    {"QueryNewPalette", WM_QUERYNEWPALETTE, 0, false, 1},
    {"PaletteChanged", WM_PALETTECHANGED, 0, false, 0},
    {"DeferredRealize", WM_USER, 0, false, 0},
    {"ActivateWithoutPalette", WM_ACTIVATE, WA_ACTIVE, true, 0, true},
    {"DeactivateWithoutPalette", WM_ACTIVATE, WA_INACTIVE, true, 0, true},
    {"SysColorChange", WM_SYSCOLORCHANGE, 0, true, 0},
    {"KeyDownF1", WM_KEYDOWN, VK_F1, false, 0},
    {"CharBang", WM_CHAR, '!', false, 0},
    {"MouseMove", WM_MOUSEMOVE, 0, false, 0},
    {"OtherMessage", WM_NULL, 0, true, 0},
    {"Timer", WM_TIMER, 0, true, 0},
};

class ProcTableTest : public ToolkitTest, public ::testing::WithParamInterface<ProcCase> {};

TEST_P(ProcTableTest, ResultFollowsTheTable)
{
    const ProcCase &c = GetParam();
    const bool paletteScreen = w32probePaletteScreen() != FALSE;
    // On an 8-bit screen the window always has a palette, so rows about a window without one
    // cannot hold.
    if (c.withoutPalette && paletteScreen)
        GTEST_SKIP() << "the window has a palette on an 8-bit screen; palette_toolkit_test "
                        "has the rows of a window with one";
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    LRESULT expected = c.defaultResult ? DefWindowProcA(wtState.window, c.message, c.wParam, 0) : c.result;
    EXPECT_EQ(wtWindowProc(wtState.window, c.message, c.wParam, 0), expected);
    // No message gives a palette to a window that needs none, or takes one away.
    EXPECT_EQ(wtState.palette != nullptr, paletteScreen);
    EXPECT_NE(wtState.window, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Messages, ProcTableTest, ::testing::ValuesIn(procCases),
                         [](const ::testing::TestParamInfo<ProcCase> &info) { return std::string(info.param.name); });

TEST_F(ToolkitTest, PaintCallsTheDisplayHandlerAndValidates)
{
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    wtOnDisplay(countPaint);
    dispatchQueued();
    InvalidateRect(wtState.window, nullptr, FALSE);
    g_paints = 0;
    // The window was invalidated just before; handling the paint directly must call the display
    // handler once and validate, so no WM_PAINT is left queued.
    EXPECT_EQ(wtWindowProc(wtState.window, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(g_paints, 1);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, wtState.window, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(ToolkitTest, CloseMessageDestroysTheWindowAndQueuesTheQuitRequest)
{
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    HWND w = wtState.window;
    EXPECT_EQ(wtWindowProc(w, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(wtState.window, nullptr);
    MSG msg;
    bool quit = false;
    // The whole queue is drained because destroying the window may queue other messages ahead of
    // WM_QUIT.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        quit = quit || msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

// ---- Report and memory ----

TEST_F(ToolkitTest, ReportFormatsIntoAnErrorBoxOwnedByTheFocusWindow)
{
    wtSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(wtOpenWindow(title, FALSE), 1);
    dispatchQueued();
    // Read after the opening's messages are handled, so the focus is where the window left it.
    HWND focus = GetFocus();
    BoxRecorder recorder;
    // 0xABCDEF printed with %08lX pads to eight digits: 00ABCDEF.
    wtReport("Could not get pixel format for Dc 0x%08lX\n", 0xABCDEFul);
    const auto &boxes = recorder.stop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0].caption, "Error");
    EXPECT_STREQ(boxes[0].text, "Could not get pixel format for Dc 0x00ABCDEF\n");
    EXPECT_EQ(boxes[0].owner, focus);
}

TEST_F(ToolkitTest, ReportCutsALongTextToTheBuffer)
{
    std::string longText(1000, 'x');
    BoxRecorder recorder;
    wtReport("%s and more\n", longText.c_str());
    const auto &boxes = recorder.stop();
    ASSERT_EQ(boxes.size(), 1u);
    // The 1000 x's and the tail are cut to the first 255 characters, so the box holds x's only.
    EXPECT_EQ(std::string(boxes[0].text), std::string(255, 'x'));
}

TEST_F(ToolkitTest, AllocGivesAWritableFixedBlock)
{
    unsigned char *block = static_cast<unsigned char *>(wtAlloc(4096));
    ASSERT_NE(block, nullptr);
    // Filling all 4096 bytes and reading the last back checks the whole block is writable before
    // wtFree returns it.
    std::memset(block, 0x5A, 4096);
    EXPECT_EQ(block[4095], 0x5A);
    wtFree(block);
}

} // namespace
