// orbitview as a user meets it: started as its own process on a private X
// server, found on the desktop by its title, watched on the screen, and
// ended by the window manager's close or by Escape.
#include <w32probe.h>
#include <w32testsupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/process.h"

namespace {

const char *const orbitTitle = "Raza DO DODEVA";

// Runs orbitview in the background; exitCode() waits for its end.
class RunningProgram {
public:
    RunningProgram() : child_({testcommon::builtFile(ORBITVIEW_PATH)}, testcommon::ourStreams()) {}
    ~RunningProgram()
    {
        // A case that stopped early closes it as a user would; one that hangs is killed.
        if (child_.running()) {
            if (HWND window = findWindow())
                w32probeCloseWindow(window);
            child_.waitFor(std::chrono::seconds(60));
        }
    }
    // The exit code; -1 when it was ended by a signal or did not end.
    int exitCode() { return child_.waitFor(std::chrono::minutes(2)) ? child_.exitCode() : -1; }
    // The program's top-level window, once it is on the desktop.
    static HWND findWindow()
    {
        HWND found = nullptr;
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                char text[64] = {};
                GetWindowTextA(window, text, sizeof text);
                if (std::string(text) != orbitTitle)
                    return TRUE;
                *reinterpret_cast<HWND *>(param) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
    // Waits (bounded) until the window is there and has drawn.
    HWND waitForWindow()
    {
        for (int i = 0; i < 1200; ++i) { // a guard against hanging, not a measurement
            HWND window = findWindow();
            if (window && !isBlack(window))
                return window;
            w32testWaitForDisplay(25);
        }
        return nullptr;
    }
    static std::vector<unsigned char> client(HWND window)
    {
        std::vector<unsigned char> rgb(512 * 384 * 3);
        if (!w32probeReadClient(window, 0, 0, 512, 384, rgb.data()))
            rgb.clear();
        return rgb;
    }

private:
    static bool isBlack(HWND window)
    {
        for (unsigned char c : client(window))
            if (c)
                return false;
        return true;
    }
    testcommon::ChildProcess child_;
};

TEST(OrbitviewProgram, ShowsItsTurningSceneAndExitsZeroWhenTheWindowManagerClosesIt)
{
    RunningProgram program;
    HWND window = program.waitForWindow();
    ASSERT_NE(window, nullptr) << "no drawn window titled " << orbitTitle;

    char className[64] = {};
    ASSERT_TRUE(w32probeWindowClass(window, className, sizeof className));
    EXPECT_STREQ(className, "tkLibWClass");
    int width = 0, height = 0;
    ASSERT_TRUE(w32probeClientSize(window, &width, &height));
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 384);

    // The rings turn: the screen changes between two looks.
    std::vector<unsigned char> first = RunningProgram::client(window);
    bool changed = false;
    for (int i = 0; i < 200 && !changed; ++i) {
        w32testWaitForDisplay(10);
        changed = RunningProgram::client(window) != first;
    }
    EXPECT_TRUE(changed);

    ASSERT_TRUE(w32probeCloseWindow(window));
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(OrbitviewProgram, EscapeEndsItAtOnceWithExitCodeZero)
{
    RunningProgram program;
    HWND window = program.waitForWindow();
    ASSERT_NE(window, nullptr);
    w32testTapKey(VK_ESCAPE);
    EXPECT_EQ(program.exitCode(), 0);
}

// How orbitview is started without a usable display, and the line that
// must name the display it could not open.
struct NoDisplayCase {
    const char *environment; // a change to ours: "NAME=value", or "NAME" to remove it
    const char *displayLine;
};

// The number of times `part` occurs in `text`.
size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(OrbitviewProgram, WithoutAWindowItReportsAndExitsWithCodeOne)
{
    // No display to open a window on: the report goes to the console instead
    // of a box, and the program ends cleanly instead of running without a
    // context. The layer names, once, the display it could not open.
    const NoDisplayCase cases[] = {
        {"DISPLAY", "cannot open display: DISPLAY is not set\n"},
        {"DISPLAY=:4711", "cannot open display \":4711\"\n"},
    };
    for (const NoDisplayCase &c : cases) {
        SCOPED_TRACE(c.environment);
        testcommon::ChildOptions options;
        options.environment = {c.environment};
        options.out = testcommon::Stream::Inherit;
        testcommon::ChildProcess program({testcommon::builtFile(ORBITVIEW_PATH)}, options);
        ASSERT_TRUE(program.waitFor(std::chrono::minutes(2))) << "orbitview did not end without a display";
        const std::string &text = program.err();
        EXPECT_NE(text.find("create window failed"), std::string::npos) << text;
        EXPECT_EQ(occurrences(text, c.displayLine), 1u) << text;
        EXPECT_EQ(occurrences(text, "cannot open display"), 1u) << text;
        EXPECT_EQ(program.exitCode(), 1) << text;
    }
}

} // namespace
