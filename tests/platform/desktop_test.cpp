// The layer's view of the whole display: EnumWindows lists every top-level
// window of other programs (hidden ones too) from the top of the stacking
// order down, and GetWindowTextA reads their titles from the X server with
// Win32's copy rules. (Our own windows in both: tests/conformance/window_test.cpp.)
#include <windows.h>

#include <w32testsupport.h>

#include "common/foreign_windows.h"
#include "standin_wm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class DesktopTest : public ::testing::Test {
protected:
    HWND create(const char *title, BOOL mapped = TRUE) { return windows.create(title, mapped); }

    testcommon::ForeignWindows windows;
};

// Collects every listed window.
struct Listing {
    std::vector<HWND> seen;

    static BOOL CALLBACK Collect(HWND window, LPARAM param)
    {
        reinterpret_cast<Listing *>(param)->seen.push_back(window);
        return TRUE;
    }
};

// The listed positions of `wanted`, in listing order.
std::vector<size_t> positionsOf(const std::vector<HWND> &seen, const std::vector<HWND> &wanted)
{
    std::vector<size_t> positions;
    for (HWND window : wanted) {
        auto it = std::find(seen.begin(), seen.end(), window);
        positions.push_back(it == seen.end() ? SIZE_MAX : static_cast<size_t>(it - seen.begin()));
    }
    return positions;
}

TEST_F(DesktopTest, ListsOtherClientsWindowsHiddenOnesTooTopFirst)
{
    HWND bottom = create("Bottom");
    HWND hidden = create("Hidden", FALSE);
    HWND top = create(nullptr);
    Listing listing;
    EXPECT_TRUE(EnumWindows(&Listing::Collect, reinterpret_cast<LPARAM>(&listing)));
    std::vector<size_t> at = positionsOf(listing.seen, {top, hidden, bottom});
    ASSERT_NE(at[0], SIZE_MAX);
    ASSERT_NE(at[1], SIZE_MAX) << "hidden windows are listed too";
    ASSERT_NE(at[2], SIZE_MAX);
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);
}

TEST_F(DesktopTest, AnotherClientsDestroyedWindowIsNoLongerListed)
{
    HWND gone = w32testCreateForeignWindow("Gone", TRUE);
    ASSERT_NE(gone, nullptr);
    w32testDestroyForeignWindow(gone);
    Listing listing;
    EnumWindows(&Listing::Collect, reinterpret_cast<LPARAM>(&listing));
    EXPECT_EQ(std::count(listing.seen.begin(), listing.seen.end(), gone), 0);
}

// One read of a window's text: buffer size and what must come back.
struct TextCase {
    int size;
    const char *expected;
};

TEST_F(DesktopTest, AnotherClientsWindowTextIsCutToTheBufferAndTerminated)
{
    HWND window = create("Kestrune Setup");
    const TextCase cases[] = {
        {100, "Kestrune Setup"}, {15, "Kestrune Setup"}, {14, "Kestrune Setu"}, {5, "Kest"}, {2, "K"}, {1, ""}};
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[128];
        std::memset(buffer, '#', sizeof buffer);
        int copied = GetWindowTextA(window, buffer, c.size);
        EXPECT_EQ(copied, static_cast<int>(std::strlen(c.expected)));
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
}

TEST_F(DesktopTest, AnotherClientsWindowTextKeepsTheAnsiCharacters)
{
    // Latin-1 letters travel as UTF-8 in _NET_WM_NAME and come back as ANSI.
    HWND window = create("Caf\xE9 \xC4rger");
    char buffer[64];
    EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "Caf\xE9 \xC4rger");
}

TEST_F(DesktopTest, AnotherClientsWindowWithoutTextOrGoneGivesZero)
{
    HWND untitled = create(nullptr);
    HWND empty = create("");
    HWND stale = w32testCreateForeignWindow("Stale", TRUE);
    w32testDestroyForeignWindow(stale);
    // And a handle beyond 32 bits, which only a 64-bit program can pass.
    const HWND handles[] = {untitled, empty, stale, reinterpret_cast<HWND>(static_cast<uintptr_t>(0xDEADBEEFCAFEull))};
    for (HWND window : handles) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(window));
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
    }
    char untouched = '#';
    EXPECT_EQ(GetWindowTextA(create("Text"), &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
}

// The same desktop with a window manager on it.
class ManagedDesktopTest : public DesktopTest {
protected:
    void SetUp() override { ASSERT_TRUE(wm.running()); }

    std::vector<HWND> listAll()
    {
        Listing listing;
        EnumWindows(&Listing::Collect, reinterpret_cast<LPARAM>(&listing));
        return listing.seen;
    }

    plattest::StandInWindowManager wm;
};

TEST_F(ManagedDesktopTest, FramedClientsAreListedInsteadOfTheirFrames)
{
    HWND lower = create("Lower client");
    HWND upper = create("Upper client");
    wm.manage(lower);
    wm.manage(upper); // its frame is made last: on top
    std::vector<HWND> seen = listAll();
    std::vector<size_t> at = positionsOf(seen, {upper, lower});
    ASSERT_NE(at[0], SIZE_MAX);
    ASSERT_NE(at[1], SIZE_MAX);
    EXPECT_LT(at[0], at[1]);
    for (HWND frame : wm.frames())
        EXPECT_EQ(std::count(seen.begin(), seen.end(), frame), 0);
    char title[32];
    EXPECT_EQ(GetWindowTextA(seen[at[0]], title, sizeof title), 12);
    EXPECT_STREQ(title, "Upper client");
}

TEST_F(ManagedDesktopTest, WindowManagersStackingOrderComesFirst)
{
    HWND first = create("First");
    HWND second = create("Second");
    HWND hidden = create("Hidden", FALSE);
    wm.manage(first);
    wm.manage(second);
    // The manager stacks "first" on top, against the order of the frames.
    wm.publishStacking({second, first});
    std::vector<HWND> seen = listAll();
    std::vector<size_t> at = positionsOf(seen, {first, second, hidden});
    EXPECT_EQ(at[0], 0u);
    EXPECT_EQ(at[1], 1u);
    ASSERT_NE(at[2], SIZE_MAX) << "windows it does not manage are listed too";
    EXPECT_GT(at[2], at[1]);
}

} // namespace
