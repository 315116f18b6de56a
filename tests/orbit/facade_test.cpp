// The facade on the real layer and a real GL context: opening with and
// without the single-buffer fallback, the default handlers, Escape, and the
// model cache's display lists.
#include "support.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>

using namespace orbittest;

// gluNewQuadric as the program sees it: GLU's own, unless a test has armed
// failures (each armed failure answers null once, as GLU does without memory).
static int g_quadricFailures = 0;

// Defined in the test binary, so the program's calls to gluNewQuadric land here first; dlsym with
// RTLD_NEXT finds the next definition in library search order, which is GLU's.
extern "C" GLUquadric *gluNewQuadric(void)
{
    using NewQuadric = GLUquadric *(*)();
    // A function-local static, so the lookup runs once, on the first call.
    static const auto real = reinterpret_cast<NewQuadric>(dlsym(RTLD_NEXT, "gluNewQuadric"));
    // Armed failures are used up one per call before GLU is asked: with the count at 1, one call
    // answers null and the next reaches GLU.
    if (g_quadricFailures > 0) {
        --g_quadricFailures;
        return nullptr;
    }
    // When no further definition was found, every call answers null as a failed allocation would.
    return real ? real() : nullptr;
}

namespace {

const char *const title = "facade test";
// Compared with EXPECT_STREQ, so it must match the fallback's text to the character.
const char *const warningText =
    "Can't initialize a single buffer visual. Will use a double buffer visual instead, only "
    "drawing into the front buffer.";

class FacadeTest : public OrbitTest {};

// Counts only exact caption matches: for boxes captioned "Error", "Warning", "Error" and caption
// "Error" the result is 2.
size_t countCaption(const std::vector<W32TestBox> &boxes, const char *caption)
{
    size_t n = 0;
    for (const auto &box : boxes)
        n += std::strcmp(box.caption, caption) == 0;
    return n;
}

// Reads the draw buffer of whichever context is current: GL_BACK after a double-buffered open,
// GL_FRONT after the single-buffer fallback.
GLint drawBuffer()
{
    GLint buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    return buffer;
}

// What a successful fxOpenWindow leaves behind: the default reshape, the four dispatchers as
// toolkit handlers, and exactly one key binding, Escape (27) to fxQuit.
void expectDefaultHandlersInstalled()
{
    EXPECT_EQ(wtState.reshapeHandler, fxDefaultReshape);
    EXPECT_EQ(wtState.mouseUpHandler, fxDispatchMouseUp);
    EXPECT_EQ(wtState.mouseDownHandler, fxDispatchMouseDown);
    EXPECT_EQ(wtState.mouseMoveHandler, fxDispatchMouseMove);
    EXPECT_EQ(wtState.keyHandler, fxDispatchKey);
    // ASSERT rather than EXPECT, so keyBindings[0] is never read when no binding was stored.
    ASSERT_EQ(fxState.keyCount, 1);
    EXPECT_EQ(fxState.keyBindings[0].key, 27);
    EXPECT_EQ(fxState.keyBindings[0].handler, fxQuit);
}

TEST_F(FacadeTest, FirstOpenSucceedsWithoutWarningAndKeepsTheMode)
{
    // Already double-buffered, so no fallback should be tried.
    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    BoxRecorder recorder;
    EXPECT_EQ(fxOpenWindow(title), 1);
    // Not even an error box may appear on this path.
    EXPECT_TRUE(recorder.stop().empty());
    EXPECT_EQ(fxState.modeCopy, MODE_DOUBLE | MODE_DEPTH16);
    EXPECT_EQ(wtState.displayMode, MODE_DOUBLE | MODE_DEPTH16);
    expectDefaultHandlersInstalled();
    EXPECT_EQ(drawBuffer(), GL_BACK);

    // The state a successful open sets: clear colour with red 0 and alpha 1, and the modelview
    // matrix selected.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(FacadeTest, SingleBufferRefusedFallsBackWithOneWarningAndDrawsToTheFront)
{
    fxSetDisplayMode(MODE_DEPTH16); // single-buffered RGBA
    // Only the single-buffered pixel-format choice is made to fail, so the double-buffered retry
    // can succeed.
    w32testFailCalls("ChoosePixelFormat.single", -1);
    BoxRecorder recorder;
    EXPECT_EQ(fxOpenWindow(title), 1);
    const auto &boxes = recorder.stop();
    // ASSERT so the loop below does not check texts when the warning is missing or doubled.
    ASSERT_EQ(countCaption(boxes, "Warning"), 1u);
    for (const auto &box : boxes) {
        if (std::strcmp(box.caption, "Warning") == 0)
            EXPECT_STREQ(box.text, warningText);
        else
            EXPECT_STREQ(box.text, "Selecting a pixel format failed\n"); // the first attempt's own report
    }
    // Two boxes in all: the first attempt's report plus the one warning.
    EXPECT_EQ(boxes.size(), 2u);
    // Both copies gain MODE_DOUBLE: MODE_DEPTH16 becomes MODE_DEPTH16 | MODE_DOUBLE.
    EXPECT_EQ(fxState.modeCopy, MODE_DEPTH16 | MODE_DOUBLE);
    EXPECT_EQ(wtState.displayMode, MODE_DEPTH16 | MODE_DOUBLE);
    // The fallback context draws into the front buffer, so output appears without a swap, as in
    // single buffering.
    EXPECT_EQ(drawBuffer(), GL_FRONT);
    expectDefaultHandlersInstalled();
}

// A global because the idle callback takes no arguments; reset before each use.
int g_idleRuns;
void idleClosesAfterTwo()
{
    // The second idle call destroys the window, which ends fxRun; a count of exactly 2 shows the
    // loop ran and stopped there.
    if (++g_idleRuns == 2)
        wtDestroyWindow(wtState.window);
}

TEST_F(FacadeTest, AfterTheFallbackTheEventLoopRuns)
{
    fxSetDisplayMode(MODE_DEPTH16);
    w32testFailCalls("ChoosePixelFormat.single", -1);
    BoxRecorder recorder;
    ASSERT_EQ(fxOpenWindow(title), 1);
    recorder.stop();
    // The failed first attempt's quit request must not end the loop at once.
    g_idleRuns = 0;
    fxOnIdle(idleClosesAfterTwo);
    fxRun(nullptr);
    // Had the quit request left by the failed attempt ended the loop, the count would be 0.
    EXPECT_EQ(g_idleRuns, 2);
}

TEST_F(FacadeTest, RetryIsBuiltFromTheFacadesCopyOfTheMode)
{
    fxSetDisplayMode(MODE_DEPTH16);
    // If the retry were built from the toolkit's copy it would ask for MODE_DEPTH24 | MODE_STENCIL
    // | MODE_DOUBLE; the expectation below requires the facade's MODE_DEPTH16 instead.
    wtSetDisplayMode(MODE_DEPTH24 | MODE_STENCIL); // the toolkit's copy diverges
    w32testFailCalls("ChoosePixelFormat.single", -1);
    BoxRecorder recorder;
    EXPECT_EQ(fxOpenWindow(title), 1);
    recorder.stop();
    EXPECT_EQ(wtState.displayMode, MODE_DEPTH16 | MODE_DOUBLE);
}

// The case where no window can be opened: result 0, no handler, no binding,
// and not one GL call (checked in a context of the test's own).
class NoWindowTest : public FacadeTest, public ::testing::WithParamInterface<DisplayMode> {};

TEST_P(NoWindowTest, ResultZeroWithoutHandlersOrGlCalls)
{
    DisplayMode mode = GetParam();
    // A context owned by the test stays current, so any GL call made by the failing open would
    // alter the state checked below.
    OwnContext own;
    ASSERT_TRUE(own.ok());
    // Values differing from the facade's defaults (clear colour 0 with alpha 1, identity
    // modelview), so a reset would show.
    glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
    glClearIndex(7);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    GLint ownDrawBuffer = drawBuffer();
    HGLRC ownContext = wglGetCurrentContext();

    fxSetDisplayMode(mode);
    // Pixel-format choice fails for the first attempt and for any retry.
    w32testFailCalls("ChoosePixelFormat", -1);
    BoxRecorder recorder;
    EXPECT_EQ(fxOpenWindow(title), 0);
    const auto &boxes = recorder.stop();
    // Reset here so the armed failures cannot reach later tests.
    w32testResetFailures();

    bool single = !(mode & MODE_DOUBLE);
    EXPECT_EQ(countCaption(boxes, "Warning"), 0u);
    // A single-buffered mode reports two errors (the attempt and the double-buffered retry); a
    // double-buffered mode reports one, as no retry is made.
    EXPECT_EQ(countCaption(boxes, "Error"), single ? 2u : 1u);
    EXPECT_EQ(fxState.modeCopy, mode) << "the facade's copy stays as given";
    // The toolkit's copy gains MODE_DOUBLE in both cases, even though the open failed.
    EXPECT_EQ(wtState.displayMode, mode | MODE_DOUBLE);
    EXPECT_EQ(fxState.keyCount, 0);
    EXPECT_EQ(wtState.keyHandler, nullptr);
    EXPECT_EQ(wtState.reshapeHandler, nullptr);
    EXPECT_EQ(wtState.mouseMoveHandler, nullptr);

    ASSERT_EQ(wglGetCurrentContext(), ownContext);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.25f);
    EXPECT_EQ(clear[3], 0.5f);
    GLfloat index = 0;
    glGetFloatv(GL_INDEX_CLEAR_VALUE, &index);
    EXPECT_EQ(index, 7.0f);
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Element 12 is the x translation from glTranslatef(1, 2, 3); a glLoadIdentity would have made
    // it 0.
    EXPECT_EQ(modelview[12], 1.0f) << "the modelview matrix was loaded";
    EXPECT_EQ(drawBuffer(), ownDrawBuffer);
}

// One single-buffered mode, which tries the fallback, and one double-buffered mode, which does
// not.
INSTANTIATE_TEST_SUITE_P(Modes, NoWindowTest, ::testing::Values(MODE_DEPTH16, MODE_DOUBLE | MODE_DEPTH16));

TEST_F(FacadeTest, DefaultReshapeMapsOneUnitToOnePixel)
{
    fxSetDisplayMode(MODE_DOUBLE);
    ASSERT_EQ(fxOpenWindow(title), 1);
    // Left in projection mode on purpose, to show that the reshape returns to modelview itself.
    glMatrixMode(GL_PROJECTION);
    fxDefaultReshape(200, 100);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 200);
    EXPECT_EQ(viewport[3], 100);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    // A scale of 2/200 and an offset of -1 map x 0..200 to -1..1: x = 200 gives 0.01 * 200 - 1 =
    // 1, the right edge.
    EXPECT_FLOAT_EQ(p[0], 2.0f / 200);
    EXPECT_FLOAT_EQ(p[5], 2.0f / 100);
    EXPECT_FLOAT_EQ(p[12], -1.0f);
    EXPECT_FLOAT_EQ(p[13], -1.0f);
    // With no user handlers set, the dispatchers call nothing and return 0, so no redraw is asked.
    EXPECT_EQ(fxDispatchMouseDown(1, 2, BUTTON_LEFT), 0);
    EXPECT_EQ(fxDispatchMouseUp(1, 2, BUTTON_LEFT), 0);
    EXPECT_EQ(fxDispatchMouseMove(1, 2, BUTTON_LEFT | BUTTON_RIGHT), 0);
}

TEST_F(FacadeTest, EscapeEndsTheProcessWithCodeZero)
{
    // The threadsafe style runs the statement in a freshly started copy of the test binary, so the
    // child opens its own window and context.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 3 marks a failed open and 4 a binding that returned; only 0, from fxQuit, passes.
    EXPECT_EXIT(
        {
            fxSetDisplayMode(MODE_DOUBLE);
            if (fxOpenWindow(title) != 1)
                std::exit(3);
            fxDispatchKey(27, 0);
            std::exit(4); // not reached: the binding does not return
        },
        ::testing::ExitedWithCode(0), "");
}

// The same end through the toolkit's window procedure, showing that its key handling reaches the
// facade's Escape binding.
TEST_F(FacadeTest, EscapeThroughTheWindowProcedureEndsTheProcessToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fxSetDisplayMode(MODE_DOUBLE);
            if (fxOpenWindow(title) != 1)
                std::exit(3);
            wtWindowProc(wtState.window, WM_KEYDOWN, VK_ESCAPE, 0);
            std::exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Model cache ----

int entriesOf(int kind)
{
    int n = 0;
    // Heads hold the newest entry; the chain runs from newest to oldest.
    for (ModelEntry *e = fxState.models.heads[kind]; e; e = e->next)
        ++n;
    return n;
}

TEST_F(FacadeTest, ASphereIsRecordedOnceAndReplayedAfter)
{
    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    ASSERT_EQ(fxOpenWindow(title), 1);
    // The first call records the sphere and creates one entry.
    fxSolidSphere(1.0);
    ASSERT_EQ(entriesOf(MODEL_SOLID_SPHERE), 1);
    ModelEntry *entry = fxState.models.heads[MODEL_SOLID_SPHERE];
    EXPECT_TRUE(glIsList(entry->list));
    // The entry keeps one parameter, the radius.
    EXPECT_EQ(entry->count, 1);
    EXPECT_EQ(entry->params[0], 1.0);
    GLint listMode = -1;
    glGetIntegerv(GL_LIST_MODE, &listMode);
    // A list mode of 0 means no glNewList is still open.
    EXPECT_EQ(listMode, 0) << "the recording is closed";

    fxSolidSphere(1.0);
    EXPECT_EQ(entriesOf(MODEL_SOLID_SPHERE), 1);
    EXPECT_EQ(fxState.models.heads[MODEL_SOLID_SPHERE], entry);
    EXPECT_FALSE(glIsList(entry->list + 1)) << "no second list was made";
    // An unmatched glNewList or glEndList would have left an error here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FacadeTest, SinglePrecisionSixTenthsAndDoubleSixTenthsAreTwoModels)
{
    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    ASSERT_EQ(fxOpenWindow(title), 1);
    // 0.6f widened to double is 0.60000002384185791, not 0.6, and lookup compares exactly, so this
    // and the next call make two entries; the third call matches the first entry.
    fxSolidSphere(0.6f);
    fxSolidSphere(0.6);
    fxSolidSphere(0.6f);
    ASSERT_EQ(entriesOf(MODEL_SOLID_SPHERE), 2);
    ModelEntry *newest = fxState.models.heads[MODEL_SOLID_SPHERE];
    EXPECT_EQ(newest->params[0], 0.6);
    // The older entry holds the float radius, widened.
    EXPECT_EQ(newest->next->params[0], static_cast<double>(0.6f));
    EXPECT_NE(newest->list, newest->next->list);
    EXPECT_TRUE(glIsList(newest->list));
    EXPECT_TRUE(glIsList(newest->next->list));
}

TEST_F(FacadeTest, TheFirstCallDrawsWhileRecording)
{
    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    // A 64 by 64 window, so (32, 32) is the centre pixel.
    fxSetWindowRect(0, 0, 64, 64);
    ASSERT_EQ(fxOpenWindow(title), 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    fxSolidSphere(0.5); // ortho -1..1 after the identity projection: covers the centre
    unsigned char pixel[4] = {};
    glReadBuffer(GL_BACK);
    // Read from the back buffer before any swap, where the sphere was drawn.
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Full red shows the recording call also drew, not only stored the list.
    EXPECT_EQ(pixel[0], 255);
}

// The red of the window's centre pixel after a white sphere of `radius` was
// drawn into the cleared back buffer: 255 when it was drawn, 0 when not.
unsigned char centreAfterSphere(double radius)
{
    // Cleared first, so a sphere from an earlier call cannot leave the centre red.
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    fxSolidSphere(radius); // ortho -1..1 after the identity projection: covers the centre
    unsigned char pixel[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0];
}

TEST_F(FacadeTest, AFailedRecordingIsNotCachedAndTheNextCallRecordsAgain)
{
    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    fxSetWindowRect(0, 0, 64, 64);
    ASSERT_EQ(fxOpenWindow(title), 1);
    // Also leaves one cached entry, for radius 0.5.
    ASSERT_EQ(centreAfterSphere(0.5), 255) << "GLU draws when nothing is armed";

    // Exactly one quadric request fails: the one for the 0.6 recording.
    g_quadricFailures = 1;
    EXPECT_EQ(centreAfterSphere(0.6), 0) << "no quadric: nothing to draw";
    EXPECT_EQ(g_quadricFailures, 0);
    // Still only the 0.5 entry: the recording made without a quadric was not cached.
    EXPECT_EQ(entriesOf(MODEL_SOLID_SPHERE), 1) << "the empty recording stayed cached";
    GLint listMode = -1;
    glGetIntegerv(GL_LIST_MODE, &listMode);
    EXPECT_EQ(listMode, 0) << "the recording is closed";

    // No entry for 0.6 exists, so this call records afresh and draws.
    EXPECT_EQ(centreAfterSphere(0.6), 255) << "the sphere never draws again";
    ASSERT_EQ(entriesOf(MODEL_SOLID_SPHERE), 2);
    EXPECT_EQ(fxState.models.heads[MODEL_SOLID_SPHERE]->params[0], 0.6);
    EXPECT_TRUE(glIsList(fxState.models.heads[MODEL_SOLID_SPHERE]->list));
    // This third 0.6 call finds the new entry and draws from it.
    EXPECT_EQ(centreAfterSphere(0.6), 255) << "replayed from the cache";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
