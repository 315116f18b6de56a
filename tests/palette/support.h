// Fixtures of the toolkit's palette tests: a temporary layer root (its
// registry holds the user's colours), a clean toolkit record, the simulated
// palette display, and counting what is queued.
#ifndef PALETTE_TEST_SUPPORT_H
#define PALETTE_TEST_SUPPORT_H

#include "toolkit/palette.h"
#include "toolkit/internal.h"

#include "child.h"

#include <w32test.h>
#include <w32testsupport.h>

#include "common/queue.h"
#include "common/temp_root.h"
#include "common/toolkit_reset.h"
#include "common/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace palettetest {

// A fresh layer root for the test's registry, removed afterwards.
using testcommon::TempRoot;

// Dispatches what is queued, bounded: whatever a window queues while it
// handles its queue is left for later turns.
using testcommon::dispatchQueued;
using testcommon::resetToolkit;

// Dispatches what reaches the test's own windows, then waits for the display
// a moment: one turn of every waiting loop of the palette tests. The bound
// on the turns only guards against a hang; nothing is timed.
inline void turn()
{
    dispatchQueued();
    w32testWaitForDisplay(20);
}

// Turns until `condition` holds, at most `turns` times.
template <typename Condition>
bool eventually(Condition condition, int turns = 1500)
{
    for (int i = 0; i < turns; ++i) {
        if (condition())
            return true;
        turn();
    }
    return condition();
}

// Removes the queued messages of one kind for `window` and counts them.
inline int takeQueued(HWND window, UINT message)
{
    MSG msg;
    int count = 0;
    while (PeekMessageA(&msg, window, message, message, PM_REMOVE))
        ++count;
    return count;
}

// The colours of display elements 0..24.
inline std::vector<COLORREF> elementColors()
{
    std::vector<COLORREF> colors;
    for (int i = 0; i < 25; ++i)
        colors.push_back(GetSysColor(i));
    return colors;
}

// The palette calls recorded since the last start, one per line.
inline std::string recordedCalls()
{
    char text[4096];
    w32testPaletteCalls(text, sizeof text);
    return text;
}

// A plain top-level window of the test's own class.
inline HWND makePlainWindow(const char *title)
{
    testcommon::registerTestClass("paletteToolkitTestPlain", DefWindowProcA);
    return CreateWindowExA(0, "paletteToolkitTestPlain", title, WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Every test: a temporary root, a clean toolkit, the 8-bit palette display
// (ordinary formats) with the display's initial colours.
class PaletteToolkitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetToolkit();
        w32testSetPaletteDisplay(8, FALSE);
        w32testResetDisplayColors();
        w32testRecordPaletteCalls(FALSE);
    }
    void TearDown() override
    {
        resetToolkit();
        w32testRecordPaletteCalls(FALSE);
        w32testSetPaletteDisplay(0, FALSE);
        w32testResetDisplayColors();
    }
    // Opens the toolkit's window with `mode` on the current display.
    bool open(DisplayMode mode)
    {
        wtSetDisplayMode(mode);
        wtSetWindowRect(0, 0, 64, 64);
        return wtOpenWindow("palette toolkit test", FALSE) == 1;
    }

    TempRoot root_;
};

// The window in a palette program's "open window=N ..." line; null without one.
inline HWND openedWindow(const std::string &opened)
{
    const size_t at = opened.find("window=");
    if (at == std::string::npos)
        return nullptr;
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(opened.c_str() + at + 7, nullptr, 10)));
}

// A palette program just started while another holds the static colours:
// refused, with one retry queued, it then waits without spinning, so that
// its queue empties and it answers from its idle turn.
inline ::testing::AssertionResult refusedAndWaiting(Child &program)
{
    const std::string refused = program.readLine();
    if (refused.find(" grabbed=0 retry=1") == std::string::npos)
        return ::testing::AssertionFailure() << "not refused: " << refused;
    program.send("state");
    const std::string state = program.readUntil("state", 10);
    if (state.rfind("state grabbed=0", 0) != 0)
        return ::testing::AssertionFailure() << "the refused program does not come back to its idle turn: " << state;
    return ::testing::AssertionSuccess();
}

} // namespace palettetest

#endif
