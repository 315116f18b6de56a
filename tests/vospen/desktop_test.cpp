// The layer's view of the whole display: EnumWindows lists every top-level
// window (other programs' and hidden ones too) from the top of the stacking
// order down, and GetWindowTextA reads their titles with Win32's copy rules.
#include <windows.h>

#include <w32test.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Only windows made through create are tracked and destroyed in TearDown, even after a failed
// assertion. Windows made directly with w32testCreateForeignWindow are the test's own to destroy.
class DesktopTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (HWND window : windows)
            w32testDestroyForeignWindow(window);
    }

    // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a
    // value.
    HWND create(const char *title, BOOL mapped = TRUE)
    {
        HWND window = w32testCreateForeignWindow(title, mapped);
        EXPECT_NE(window, nullptr) << "no display?";
        windows.push_back(window);
        return window;
    }

    std::vector<HWND> windows;
};

// Collects every listed window, or stops after `limit` of them.
struct Listing {
    std::vector<HWND> seen;
    size_t limit = SIZE_MAX;

    // Answers TRUE while fewer than `limit` windows are collected. With limit 2, the second call
    // returns FALSE; the default SIZE_MAX never stops the listing.
    static BOOL CALLBACK Collect(HWND window, LPARAM param)
    {
        auto &listing = *reinterpret_cast<Listing *>(param);
        listing.seen.push_back(window);
        return listing.seen.size() < listing.limit;
    }
};

// The listed positions of `wanted`, in listing order.
std::vector<size_t> positionsOf(const std::vector<HWND> &seen, const std::vector<HWND> &wanted)
{
    // SIZE_MAX marks a window that was not listed, so presence is asserted before any order
    // comparison.
    std::vector<size_t> positions;
    for (HWND window : wanted) {
        auto it = std::find(seen.begin(), seen.end(), window);
        positions.push_back(it == seen.end() ? SIZE_MAX : static_cast<size_t>(it - seen.begin()));
    }
    return positions;
}

// Windows are created bottom, hidden, top. The most recently created must come first in the
// listing, and the unmapped one must still appear between the others.
TEST_F(DesktopTest, ListsEveryTopLevelWindowTopFirst)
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

TEST_F(DesktopTest, CallbackAnsweringFalseStopsTheListing)
{
    create("One");
    create("Two");
    create("Three");
    Listing listing;
    listing.limit = 2;
    // EnumWindows itself must answer FALSE when the callback ends the listing early.
    EXPECT_FALSE(EnumWindows(&Listing::Collect, reinterpret_cast<LPARAM>(&listing)));
    EXPECT_EQ(listing.seen.size(), 2u);
}

TEST_F(DesktopTest, DestroyedWindowIsNoLongerListed)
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

// The size counts the terminator: 15 fits all 14 characters, 14 drops one, and 1 leaves only the
// terminator. Pre-filling with '#' lets buffer[c.size] catch any write past the stated size.
TEST_F(DesktopTest, WindowTextIsCutToTheBufferAndTerminated)
{
    HWND window = create("Kestrune Setup");
    const TextCase cases[] = {{100, "Kestrune Setup"}, {15, "Kestrune Setup"},
                              {14, "Kestrune Setu"}, {5, "Kest"}, {2, "K"}, {1, ""}};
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

// "Caf\xE9 \xC4rger" is 10 bytes, one per character.
TEST_F(DesktopTest, WindowTextKeepsTheAnsiCharacters)
{
    // Latin-1 letters travel as UTF-8 in _NET_WM_NAME and come back as ANSI.
    HWND window = create("Caf\xE9 \xC4rger");
    char buffer[64];
    EXPECT_EQ(GetWindowTextA(window, buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "Caf\xE9 \xC4rger");
}

// An untitled window, an empty title, a destroyed window, null and an invented handle must all
// give 0 and an empty string. A zero-size buffer must not be written at all.
TEST_F(DesktopTest, NoTextOrNoWindowGivesZero)
{
    HWND untitled = create(nullptr);
    HWND empty = create("");
    HWND stale = w32testCreateForeignWindow("Stale", TRUE);
    w32testDestroyForeignWindow(stale);
    const HWND handles[] = {untitled, empty, stale, nullptr,
                            reinterpret_cast<HWND>(static_cast<uintptr_t>(0xDEADBEEFCAFEull))};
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

} // namespace
