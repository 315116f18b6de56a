// Fault sweep of orbitview's window opening: the facade's opening (display
// mode, window rectangle, fxOpenWindow) runs once for every call it makes
// through the layer, each time with that one call failing. Every run must
// end; either the window opens and shows what is drawn into it, or the
// toolkit says why in its "Error" box and leaves no window and no current
// context behind. Failures of the calls the toolkit checks are reported with
// their own message; a single-buffered request then falls back to a double
// buffer with its "Warning". On a display that needs a palette, the static
// colours are the desktop's again once the window is gone.
#include "facade/facade.h"
#include "facade/internal.h"
#include "toolkit/internal.h"

#include <w32probe.h>

#include "common/queue.h"
#include "common/temp_root.h"
#include "sweep/sweep_support.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kChildTimeoutMs = 30000;

const char kTitle[] = "Raza DO DODEVA";

const char kWarning[] = "Can't initialize a single buffer visual. Will use a double buffer visual "
                        "instead, only drawing into the front buffer.";

// The colour the child clears the window to, and how close the screen must be.
constexpr unsigned char kDrawn[3] = {64, 192, 128};
constexpr int kTolerance = 40;

// One way of opening: the display mode asked for, on a display that needs a
// palette or not.
struct Opening {
    const char *name;
    DisplayMode mode;
    int paletteBits;    // 0: the real display
    bool systemPalette; // the palette display's formats need the system palette
};

const Opening kOpenings[] = {
    {"double", MODE_DOUBLE | MODE_DEPTH16, 0, false}, // orbitview's own
    {"single", MODE_DEPTH16, 0, false},               // falls back to a double buffer
    {"palette", MODE_DOUBLE | MODE_DEPTH16, 8, true}, // takes the static colours over
};

// The calls whose failure the opening checks, and the message it reports.
const std::map<std::string, std::string> kReported = {
    {"RegisterClassA", "Failed to register window class\n"}, {"CreateWindowExA", "create window failed\n"},
    {"GetDC", "Could not get an HDC for window 0x"},         {"ChoosePixelFormat", "Selecting a pixel format failed\n"},
    {"SetPixelFormat", "SetPixelFormat failed\n"},           {"wglCreateContext", "wglCreateContext Failed\n"},
    {"wglMakeCurrent", "wglMakeCurrent Failed\n"},
};

// ---- the child ----

// Counts a window titled as orbitview's.
BOOL CALLBACK countOurs(HWND window, LPARAM found)
{
    char text[64] = {};
    if (GetWindowTextA(window, text, sizeof text) > 0 && std::strcmp(text, kTitle) == 0)
        ++*reinterpret_cast<int *>(found);
    return TRUE;
}

// The number of top-level windows on the display titled as orbitview's.
int windowsTitledAsOurs()
{
    int count = 0;
    EnumWindows(countOurs, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Clears the window to kDrawn, shows it, and tells whether the screen shows
// it in the middle of the client area (bounded wait).
bool drawAndSee(HWND window)
{
    glClearColor(kDrawn[0] / 255.0f, kDrawn[1] / 255.0f, kDrawn[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLint buffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    if (buffer == GL_FRONT)
        glFlush(); // the fallback draws into the visible buffer
    else
        fxSwapBuffers();
    glFinish();
    RECT client{};
    GetClientRect(window, &client);
    for (int turn = 0; turn < 100; ++turn) {
        unsigned char rgb[3] = {};
        if (w32probeReadClient(window, client.right / 2, client.bottom / 2, 1, 1, rgb)) {
            bool near = true;
            for (int i = 0; i < 3; ++i)
                near = near && std::abs(rgb[i] - kDrawn[i]) <= kTolerance;
            if (near)
                return true;
        }
        Sleep(20);
    }
    return false;
}

// Arguments: the opening's index in kOpenings and n (negative: only count).
int childMain(const std::vector<std::string> &args)
{
    if (args.size() != 2)
        return 2;
    const Opening &opening = kOpenings[std::atoi(args[0].c_str())];
    const int n = std::atoi(args[1].c_str());
    w32testSetPaletteDisplay(opening.paletteBits, opening.systemPalette ? TRUE : FALSE);
    w32testResetDisplayColors();

    w32testBoxAnswererStart();
    w32testFailNthCall(n);
    fxSetDisplayMode(opening.mode);
    fxSetWindowRect(0, 0, 512, 384);
    const int opened = fxOpenWindow(kTitle);
    w32testFailNthCall(0);
    sweep::reportFailureState();
    std::vector<W32TestBox> boxes(16);
    int total = w32testBoxAnswererStop(boxes.data(), static_cast<int>(boxes.size()));
    boxes.resize(static_cast<size_t>(std::min(total, 16)));
    sweep::reportBoxes(boxes);

    sweep::report("opened", std::to_string(opened));
    sweep::report("context", wglGetCurrentContext() ? "1" : "0");
    sweep::report("windows", std::to_string(windowsTitledAsOurs()));
    if (opened && wtState.window) {
        sweep::report("drawn", drawAndSee(wtState.window) ? "1" : "0");
        wtDestroyWindow(wtState.window);
    }
    testcommon::dispatchQueued();
    sweep::report("windowsAfter", std::to_string(windowsTitledAsOurs()));
    if (opening.paletteBits)
        sweep::report("paletteUse", std::to_string(GetSystemPaletteUse(GetDC(nullptr))));
    w32testSetPaletteDisplay(0, FALSE);
    return 0;
}

// ---- the parent ----

class OrbitOpenSweep : public ::testing::TestWithParam<int> {};

TEST_P(OrbitOpenSweep, EachFailedCallOpensAndDrawsOrReportsAndLeavesNothing)
{
    const Opening &opening = kOpenings[GetParam()];
    testcommon::TempFolder root("w32sweep");
    const std::vector<std::pair<std::string, std::string>> environment{{"W32_ROOT", root.path().string()}};
    auto run = [&](int n) {
        return sweep::runChild({std::to_string(GetParam()), std::to_string(n)}, environment, kChildTimeoutMs);
    };

    sweep::ChildRun clean = run(-1);
    ASSERT_TRUE(clean.finished && clean.exitCode == 0) << clean.output;
    EXPECT_EQ(sweep::reported(clean, "opened"), "1") << clean.output;
    EXPECT_EQ(sweep::reported(clean, "drawn"), "1") << clean.output;
    EXPECT_TRUE(sweep::reportedBoxes(clean).empty()) << clean.output;
    EXPECT_EQ(sweep::reported(clean, "windowsAfter"), "0");
    if (opening.paletteBits) {
        EXPECT_EQ(sweep::reported(clean, "paletteUse"), std::to_string(SYSPAL_STATIC));
    }
    const int count = std::atoi(sweep::reported(clean, "count", "0").c_str());
    ASSERT_GT(count, 0);

    std::string swept;
    for (int n = 1; n <= count; ++n) {
        sweep::ChildRun child = run(n);
        const std::string failed = sweep::reported(child, "failed");
        swept += " " + failed;
        SCOPED_TRACE(std::string(opening.name) + ": call " + std::to_string(n) + " of " + std::to_string(count) + ", " +
                     failed + " failed");
        ASSERT_TRUE(child.finished) << "hangs\n" << child.output;
        ASSERT_EQ(child.signal, 0) << "crashes\n" << child.output;
        ASSERT_EQ(child.exitCode, 0) << child.output;
        EXPECT_FALSE(failed.empty()) << "no call failed";

        const std::vector<sweep::Box> boxes = sweep::reportedBoxes(child);
        const bool opened = sweep::reported(child, "opened") == "1";
        int errors = 0, warnings = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].caption == "Error") {
                ++errors;
                EXPECT_EQ(warnings, 0) << "a report after the warning";
                EXPECT_LT(boxes[i].text.size(), 256u);
                EXPECT_TRUE(!boxes[i].text.empty() && boxes[i].text.back() == '\n') << sweep::escape(boxes[i].text);
            } else {
                EXPECT_EQ(boxes[i].caption, "Warning");
                EXPECT_EQ(boxes[i].text, kWarning);
                ++warnings;
            }
        }

        // A failure the opening checks is reported first, with its message;
        // the single-buffered request then opens again with a double buffer.
        auto reported = kReported.find(failed);
        const bool checked = reported != kReported.end();
        if (checked && boxes.empty()) {
            ADD_FAILURE() << "not reported";
        } else if (checked) {
            EXPECT_EQ(boxes[0].caption, "Error");
            EXPECT_EQ(boxes[0].text.rfind(reported->second, 0), 0u) << sweep::escape(boxes[0].text);
        }
        const bool single = !(opening.mode & MODE_DOUBLE);
        EXPECT_EQ(opened, single || !checked);
        EXPECT_EQ(warnings, single && checked ? 1 : 0);

        if (opened) {
            EXPECT_EQ(sweep::reported(child, "context"), "1");
            EXPECT_EQ(sweep::reported(child, "windows"), "1");
            EXPECT_EQ(sweep::reported(child, "drawn"), "1") << "opened, but what is drawn does not show";
        } else {
            EXPECT_GE(errors, 1) << "failed without saying why";
            EXPECT_EQ(sweep::reported(child, "context"), "0") << "a context stays current";
            EXPECT_EQ(sweep::reported(child, "windows"), "0") << "a window stays behind";
        }
        EXPECT_EQ(sweep::reported(child, "windowsAfter"), "0");
        if (opening.paletteBits) {
            EXPECT_EQ(sweep::reported(child, "paletteUse"), std::to_string(SYSPAL_STATIC))
                << "the desktop's static colours are not given back";
        }
    }
    std::printf("%s opening: %d calls swept:%s\n", opening.name, count, swept.c_str());
}

INSTANTIATE_TEST_SUITE_P(Openings, OrbitOpenSweep, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(kOpenings[info.param].name);
                         });

} // namespace

int main(int argc, char **argv)
{
    return sweep::sweepMain(argc, argv, childMain);
}
