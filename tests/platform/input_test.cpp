// Keyboard and mouse input generated through the X server's test extension,
// a real input path: virtual-key codes, the characters TranslateMessage
// adds, system keys, auto-repeat, GetKeyState, mouse messages and capture.
#include "support.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

using namespace plattest;

namespace {

// Fixture for input cases: each case gets one shown window, the screen position of its client
// origin, and a record holding only what arrives after setup, so cases can compare exact message
// sequences.
class InputTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window = create(100, 50, 520, 411);
        ShowWindow(window, SW_SHOWDEFAULT);
        drain();
        RECT placed;
        GetWindowRect(window, &placed);
        // The client origin is the window's corner plus the frame and, vertically, the caption;
        // mouseTo adds client coordinates to it. If the window were placed at left 100 with a
        // 4-pixel frame, mouseTo(30, 40) would move the pointer to x 134.
        originX = placed.left + GetSystemMetrics(SM_CXFRAME);
        originY = placed.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        // Creating and showing the window records messages of their own; clearing here keeps them
        // out of every case's expectations.
        recorded().clear();
    }
    void TearDown() override
    {
        // A case that stops mid-capture, for instance on a failed assertion, would otherwise leave
        // the capture held for the case after it.
        ReleaseCapture();
        WindowTest::TearDown();
    }
    // Presses and releases keys (held ones first, in order) and waits for
    // the last release to arrive.
    void type(std::vector<UINT> held, UINT key)
    {
        for (UINT k : held)
            w32testKey(k, TRUE);
        w32testTapKey(key);
        // Held keys are released in reverse, so the first one held is the last released.
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            w32testKey(*it, FALSE);
        // The awaited release is the last key to go up: the tapped key when nothing is held,
        // otherwise the first held key. For held {VK_SHIFT} and 'G', the wait ends on the key-up
        // of VK_SHIFT; the WM_SYSKEYUP test covers chords with Alt.
        UINT last = held.empty() ? key : held.front();
        ASSERT_TRUE(dispatchUntil([&] {
            for (const Received &s : recorded())
                if ((s.message == WM_KEYUP || s.message == WM_SYSKEYUP) && s.wParam == last)
                    return true;
            return false;
        }));
        drain(); // the characters TranslateMessage posted
    }
    // wParam values of one kind of message, in order.
    std::vector<WPARAM> values(UINT message)
    {
        std::vector<WPARAM> out;
        for (const Received &s : recordedOf(window, message))
            out.push_back(s.wParam);
        return out;
    }
    void mouseTo(int clientX, int clientY) { w32testMoveMouse(originX + clientX, originY + clientY); }
    bool waitFor(UINT message, size_t count = 1)
    {
        // Counts run from the last clear of the record, so a count of 2 needs two messages of that
        // kind since then.
        return dispatchUntil([&] { return recordedOf(window, message).size() >= count; });
    }

    // lParam of the last move received; -1 before the first.
    LPARAM lastMove()
    {
        auto moves = recordedOf(window, WM_MOUSEMOVE);
        return moves.empty() ? -1 : moves.back().lParam;
    }

    HWND window = nullptr;
    int originX = 0, originY = 0;
};

// One key: its virtual-key code, the characters it produces alone, and
// whether Win32 marks it extended.
struct KeyCase {
    const char *name;
    UINT vk;
    std::vector<WPARAM> chars;
    bool extended = false;
};

class KeyTest : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeyGivesItsVirtualKeyAndItsCharacters)
{
    const KeyCase &key = GetParam();
    type({}, key.vk);
    EXPECT_EQ(values(WM_KEYDOWN), std::vector<WPARAM>{key.vk});
    EXPECT_EQ(values(WM_KEYUP), std::vector<WPARAM>{key.vk});
    EXPECT_EQ(values(WM_CHAR), key.chars);
    // The scan code and the transition bits of lParam.
    auto down = recordedOf(window, WM_KEYDOWN).at(0).lParam;
    auto up = recordedOf(window, WM_KEYUP).at(0).lParam;
    // A single press has a repeat count of 1 in the low word and a nonzero scan code in bits 16 to
    // 23.
    EXPECT_EQ(down & 0xFFFF, 1);
    EXPECT_NE((down >> 16) & 0xFF, 0);
    // Bits 30 and 31 are the previous state and the transition: both clear on a fresh press, both
    // set on a release.
    EXPECT_EQ((down >> 30) & 3, 0);
    // The release has bit 31 set, so it is shifted as an unsigned value.
    EXPECT_EQ((static_cast<DWORD>(up) >> 30) & 3, 3u);
    EXPECT_EQ((down >> 24) & 1, key.extended ? 1 : 0);
    EXPECT_EQ((up >> 24) & 1, key.extended ? 1 : 0);
}

// Return, Escape, Space, Tab and Backspace give their control characters; arrows, Delete and
// function keys give none.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTest,
                         ::testing::Values(KeyCase{"Return", VK_RETURN, {13}}, KeyCase{"Escape", VK_ESCAPE, {27}},
                                           KeyCase{"Space", VK_SPACE, {32}}, KeyCase{"Left", VK_LEFT, {}, true},
                                           KeyCase{"Up", VK_UP, {}, true}, KeyCase{"Right", VK_RIGHT, {}, true},
                                           KeyCase{"Down", VK_DOWN, {}, true}, KeyCase{"LetterA", 'A', {'a'}},
                                           KeyCase{"LetterZ", 'Z', {'z'}}, KeyCase{"Digit7", '7', {'7'}},
                                           KeyCase{"Tab", VK_TAB, {9}}, KeyCase{"Backspace", VK_BACK, {8}},
                                           KeyCase{"Delete", VK_DELETE, {}, true}, KeyCase{"F1", VK_F1, {}},
                                           KeyCase{"F12", VK_F12, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Keys with modifiers: the characters the layout gives.
struct ChordCase {
    const char *name;
    std::vector<UINT> held;
    UINT key;
    std::vector<WPARAM> chars;
};

class ChordTest : public InputTest, public ::testing::WithParamInterface<ChordCase> {};

TEST_P(ChordTest, ModifiersShapeTheCharacter)
{
    const ChordCase &chord = GetParam();
    type(chord.held, chord.key);
    EXPECT_EQ(values(WM_CHAR), chord.chars);
}

// With Control, a letter gives its place in the alphabet: A is 1, Z is 26; an arrow still gives no
// character.
INSTANTIATE_TEST_SUITE_P(Chords, ChordTest,
                         ::testing::Values(ChordCase{"ShiftLetter", {VK_SHIFT}, 'G', {'G'}},
                                           ChordCase{"ShiftDigit", {VK_SHIFT}, '1', {'!'}},
                                           ChordCase{"ControlA", {VK_CONTROL}, 'A', {1}},
                                           ChordCase{"ControlZ", {VK_CONTROL}, 'Z', {26}},
                                           ChordCase{"ControlArrow", {VK_CONTROL}, VK_LEFT, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InputTest, CapsLockAppliesToLettersAndShiftUndoesIt)
{
    // Caps Lock's own presses give no character, so only the two Q presses appear: upper case with
    // it on, lower case when Shift is added.
    type({}, VK_CAPITAL);
    type({}, 'Q');
    type({VK_SHIFT}, 'Q');
    type({}, VK_CAPITAL); // off again for the cases after this one
    EXPECT_EQ(values(WM_CHAR), (std::vector<WPARAM>{'Q', 'q'}));
}

TEST_F(InputTest, AltMakesSystemKeysAndSystemCharacters)
{
    // Both Alt and X arrive as WM_SYSKEYDOWN, in that order, and the character comes as
    // WM_SYSCHAR; bit 29 of lParam is the context code.
    type({VK_MENU}, 'X');
    EXPECT_EQ(values(WM_SYSKEYDOWN), (std::vector<WPARAM>{VK_MENU, 'X'}));
    EXPECT_TRUE(values(WM_KEYDOWN).empty());
    EXPECT_TRUE(values(WM_CHAR).empty());
    EXPECT_EQ(values(WM_SYSCHAR), std::vector<WPARAM>{'x'});
    EXPECT_NE(recordedOf(window, WM_SYSKEYDOWN).at(1).lParam & (1 << 29), 0); // Alt held
}

TEST_F(InputTest, HeldKeyRepeatsKeyDownWithoutReleasesInBetween)
{
    // The server repeats a held key on its own; quickly, for this case.
    Display *other = XOpenDisplay(nullptr);
    unsigned delay = 0, interval = 0;
    XkbGetAutoRepeatRate(other, XkbUseCoreKbd, &delay, &interval);
    // The rate is set through a connection of its own: repeats begin after 50 ms and follow every
    // 20 ms, so three key-downs come quickly.
    XkbSetAutoRepeatRate(other, XkbUseCoreKbd, 50, 20);
    XSync(other, False);
    w32testKey(VK_RIGHT, TRUE);
    bool repeated = waitFor(WM_KEYDOWN, 3);
    w32testKey(VK_RIGHT, FALSE);
    // The previous rate is restored before any assertion, so a failure does not leave the fast
    // rate for later cases.
    XkbSetAutoRepeatRate(other, XkbUseCoreKbd, delay, interval);
    XCloseDisplay(other);
    ASSERT_TRUE(repeated);
    ASSERT_TRUE(waitFor(WM_KEYUP));
    // Everything before the final key-up must be key-downs, so no release came between the
    // repeats.
    std::vector<UINT> order = messagesOf(window);
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order.back(), static_cast<UINT>(WM_KEYUP));
    order.pop_back();
    EXPECT_EQ(std::count(order.begin(), order.end(), WM_KEYDOWN), static_cast<long>(order.size()));
    auto downs = recordedOf(window, WM_KEYDOWN);
    // Only the first key-down has bit 30 clear; each repeat has it set.
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0);
    for (size_t i = 1; i < downs.size(); ++i)
        EXPECT_NE(downs[i].lParam & (1 << 30), 0); // was down already
}

TEST_F(InputTest, KeyStateHasTheDownBitWhileHeldAndTheToggleFlipsAtEveryPress)
{
    SHORT before = GetKeyState(VK_CONTROL);
    SHORT whileDown = 0;
    // The key state while held can only be seen while the key-down is handled, since type returns
    // after the release.
    recordingAnswer() = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT &) {
        if (message == WM_KEYDOWN && wParam == VK_CONTROL)
            whileDown = GetKeyState(VK_CONTROL);
        return false;
    };
    type({}, VK_CONTROL);
    SHORT after = GetKeyState(VK_CONTROL);
    EXPECT_NE(whileDown & 0x8000, 0);
    EXPECT_EQ(after & 0x8000, 0);
    EXPECT_NE((before ^ after) & 1, 0); // toggled by the press
    EXPECT_EQ((before ^ whileDown) & 1, 1);
    type({}, VK_CONTROL);
    // Two presses flip the toggle bit twice, so the whole value equals what it was before.
    EXPECT_EQ(GetKeyState(VK_CONTROL), before); // toggled back
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

// Buttons use X numbering: 1 left, 2 middle, 3 right. Each round presses at (30, 40), moves to
// (35, 45) while holding and releases; the move carries the held button's bit and the release
// carries none.
TEST_F(InputTest, ButtonsAndMovesCarryClientPositionAndHeldButtons)
{
    mouseTo(30, 40);
    ASSERT_TRUE(waitFor(WM_MOUSEMOVE));
    EXPECT_EQ(recordedOf(window, WM_MOUSEMOVE).back().lParam, MAKELPARAM(30, 40));
    EXPECT_EQ(recordedOf(window, WM_MOUSEMOVE).back().wParam, 0u);

    struct Button {
        int number;
        UINT down, up;
        WPARAM bit;
    };
    for (Button b :
         {Button{1, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON}, Button{3, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
          Button{2, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON}}) {
        recorded().clear();
        w32testButton(b.number, TRUE);
        mouseTo(35, 45);
        w32testButton(b.number, FALSE);
        ASSERT_TRUE(waitFor(b.up));
        EXPECT_EQ(messagesOf(window), (std::vector<UINT>{b.down, WM_MOUSEMOVE, b.up}));
        EXPECT_EQ(recordedOf(window, b.down)[0].wParam, b.bit);
        EXPECT_EQ(recordedOf(window, b.down)[0].lParam, MAKELPARAM(30, 40));
        EXPECT_EQ(recordedOf(window, WM_MOUSEMOVE)[0].wParam, b.bit);
        EXPECT_EQ(recordedOf(window, WM_MOUSEMOVE)[0].lParam, MAKELPARAM(35, 45));
        EXPECT_EQ(recordedOf(window, b.up)[0].wParam, 0u);
        // Back at the start point for the next button; the record, cleared at the top of the
        // round, then holds two moves.
        mouseTo(30, 40);
        ASSERT_TRUE(waitFor(WM_MOUSEMOVE, 2));
    }
}

// Two quick clicks at one spot arrive as two plain down and up pairs, with no double-click
// message; moves are left out of the comparison.
TEST_F(InputTest, ADoubleClickIsTwoPlainClicks)
{
    mouseTo(10, 10);
    for (int i = 0; i < 2; ++i) {
        w32testButton(1, TRUE);
        w32testButton(1, FALSE);
    }
    ASSERT_TRUE(waitFor(WM_LBUTTONUP, 2));
    EXPECT_EQ(messagesOf(window, {WM_MOUSEMOVE}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(InputTest, CapturedMovesOutsideArriveWrappedUntilTheCaptureIsReleased)
{
    // Capture is taken on the left press and given back on its release, as a drag handler would.
    recordingAnswer() = [](HWND w, UINT message, WPARAM, LPARAM, LRESULT &) {
        if (message == WM_LBUTTONDOWN)
            SetCapture(w);
        if (message == WM_LBUTTONUP)
            ReleaseCapture();
        return false;
    };
    mouseTo(20, 20);
    w32testButton(1, TRUE);
    ASSERT_TRUE(waitFor(WM_LBUTTONDOWN));
    EXPECT_EQ(GetCapture(), window);
    mouseTo(-30, -10); // left of and above the client area
    ASSERT_TRUE(dispatchUntil([&] { return lastMove() != -1 && lastMove() != MAKELPARAM(20, 20); }));
    LPARAM outside = recordedOf(window, WM_MOUSEMOVE).back().lParam;
    // Client coordinates outside are negative and wrap in the 16-bit halves of lParam: -30 gives
    // 65506.
    EXPECT_EQ(LOWORD(outside), 65536 - 30);
    EXPECT_EQ(HIWORD(outside), 65536 - 10);
    EXPECT_EQ(recordedOf(window, WM_MOUSEMOVE).back().wParam, static_cast<WPARAM>(MK_LBUTTON));
    // The point lies beyond the window's client area, yet the captured move arrives with its exact
    // coordinates.
    mouseTo(600, 500); // right of and below it
    ASSERT_TRUE(dispatchUntil([&] { return lastMove() == MAKELPARAM(600, 500); }));

    w32testButton(1, FALSE);
    ASSERT_TRUE(waitFor(WM_LBUTTONUP));
    EXPECT_EQ(GetCapture(), nullptr);
    // Released: moves outside no longer reach the window; the next one it
    // gets is back inside.
    mouseTo(-40, -40);
    mouseTo(50, 60);
    ASSERT_TRUE(dispatchUntil([&] { return lastMove() == MAKELPARAM(50, 60); }));
    auto moves = recordedOf(window, WM_MOUSEMOVE);
    for (size_t i = 0; i < moves.size(); ++i)
        EXPECT_NE(moves[i].lParam, MAKELPARAM(-40, -40));
}

// Capture is taken on each press and released on each release, so releasing the right button while
// the left is still down releases the capture.
TEST_F(InputTest, ReleasingTheCaptureWithAButtonStillHeldEndsTheGrab)
{
    recordingAnswer() = [](HWND w, UINT message, WPARAM, LPARAM, LRESULT &) {
        if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
            SetCapture(w);
        if (message == WM_LBUTTONUP || message == WM_RBUTTONUP)
            ReleaseCapture();
        return false;
    };
    mouseTo(20, 20);
    w32testButton(1, TRUE);
    w32testButton(3, TRUE);
    w32testButton(3, FALSE);
    ASSERT_TRUE(waitFor(WM_RBUTTONUP));
    EXPECT_EQ(GetCapture(), nullptr);
    mouseTo(-50, -50); // left still held, but nothing captures
    mouseTo(40, 30);
    ASSERT_TRUE(dispatchUntil([&] { return lastMove() == MAKELPARAM(40, 30); }));
    for (const Received &move : recordedOf(window, WM_MOUSEMOVE))
        EXPECT_NE(move.lParam, MAKELPARAM(-50, -50));
    // The left button is released so no case after this one starts with it held.
    w32testButton(1, FALSE);
    ASSERT_TRUE(waitFor(WM_LBUTTONUP));
}

} // namespace
