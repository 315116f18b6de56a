// Keyboard and mouse reaching the toolkit's input handlers: a table of
// messages through the window procedure, then real input generated through
// the X server's test extension and delivered by the event loop.
#include "modifier_client.h"
#include "support.h"

#include <tuple>

using namespace orbittest;

namespace {

struct Call {
    char kind; // 'k' key, 'd' down, 'u' up, 'm' move
    int a, b, c;
    bool operator==(const Call &o) const { return std::tie(kind, a, b, c) == std::tie(o.kind, o.a, o.b, o.c); }
};
std::ostream &operator<<(std::ostream &out, const Call &c)
{
    return out << c.kind << "(" << c.a << ", " << c.b << ", " << c.c << ")";
}

std::vector<Call> g_calls;
int g_result; // what the handlers answer

int onKey(int key, int modifiers)
{
    g_calls.push_back({'k', key, modifiers, 0});
    return g_result;
}
int onDown(int x, int y, int button)
{
    g_calls.push_back({'d', x, y, button});
    return g_result;
}
int onUp(int x, int y, int button)
{
    g_calls.push_back({'u', x, y, button});
    return g_result;
}
int onMove(int x, int y, int buttons)
{
    g_calls.push_back({'m', x, y, buttons});
    return g_result;
}

// Presses and releases `key` until its toggle bit is clear, pumping so that the
// layer sees each press and release.
void clearToggle(UINT key)
{
    for (int i = 0; i < 2 && (GetKeyState(static_cast<int>(key)) & 1); ++i) {
        w32testTapKey(key);
        dispatchUntil([key] { return GetKeyState(static_cast<int>(key)) == 0; }, 2000);
    }
}

class InputTest : public OrbitTest {
protected:
    void SetUp() override
    {
        OrbitTest::SetUp();
        wtSetWindowRect(100, 100, 200, 150);
        wtSetDisplayMode(MODE_DOUBLE);
        ASSERT_EQ(wtOpenWindow("input test", FALSE), 1);
        dispatchQueued();
        clearToggle(VK_SHIFT);
        clearToggle(VK_CONTROL);
        ASSERT_EQ(GetKeyState(VK_SHIFT), 0);
        ASSERT_EQ(GetKeyState(VK_CONTROL), 0);
        g_calls.clear();
        g_result = 0;
    }
    void TearDown() override
    {
        ReleaseCapture();
        OrbitTest::TearDown();
    }
    void setAllHandlers()
    {
        wtOnKey(onKey);
        wtOnMouseDown(onDown);
        wtOnMouseUp(onUp);
        wtOnMouseMove(onMove);
    }
    bool paintPending()
    {
        MSG msg;
        return PeekMessageA(&msg, wtState.window, WM_PAINT, WM_PAINT, PM_NOREMOVE) != 0;
    }
};

// ---- Through the window procedure ----

struct InputCase {
    const char *name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<Call> expected; // with no modifier held
};

const InputCase inputCases[] = {
    {"Return", WM_KEYDOWN, VK_RETURN, 0x001C0001, {{'k', 13, 0, 0}}},
    {"Escape", WM_KEYDOWN, VK_ESCAPE, 0, {{'k', 27, 0, 0}}},
    {"Space", WM_KEYDOWN, VK_SPACE, 0, {{'k', 32, 0, 0}}},
    {"Left", WM_KEYDOWN, VK_LEFT, 0, {{'k', 37, 0, 0}}},
    {"Up", WM_KEYDOWN, VK_UP, 0, {{'k', 38, 0, 0}}},
    {"Right", WM_KEYDOWN, VK_RIGHT, 0, {{'k', 39, 0, 0}}},
    {"DownRepeated", WM_KEYDOWN, VK_DOWN, 0x40000005, {{'k', 40, 0, 0}}},
    {"F1", WM_KEYDOWN, VK_F1, 0, {}},
    {"Tab", WM_KEYDOWN, VK_TAB, 0, {}},
    {"Backspace", WM_KEYDOWN, VK_BACK, 0, {}},
    {"Delete", WM_KEYDOWN, VK_DELETE, 0, {}},
    {"LetterKeyItself", WM_KEYDOWN, 'A', 0, {}},
    {"DigitKeyItself", WM_KEYDOWN, '5', 0, {}},
    {"ShiftKey", WM_KEYDOWN, VK_SHIFT, 0, {}},
    {"Digit0", WM_CHAR, '0', 0, {{'k', '0', 0, 0}}},
    {"Digit9", WM_CHAR, '9', 0, {{'k', '9', 0, 0}}},
    {"SmallA", WM_CHAR, 'a', 0, {{'k', 'a', 0, 0}}},
    {"SmallZ", WM_CHAR, 'z', 0, {{'k', 'z', 0, 0}}},
    {"CapitalA", WM_CHAR, 'A', 0, {{'k', 'A', 0, 0}}},
    {"CapitalZ", WM_CHAR, 'Z', 0, {{'k', 'Z', 0, 0}}},
    {"Bang", WM_CHAR, '!', 0, {}},
    {"Slash", WM_CHAR, '/', 0, {}},
    {"Colon", WM_CHAR, ':', 0, {}},
    {"At", WM_CHAR, '@', 0, {}},
    {"Bracket", WM_CHAR, '[', 0, {}},
    {"Backquote", WM_CHAR, '`', 0, {}},
    {"Brace", WM_CHAR, '{', 0, {}},
    {"ControlA", WM_CHAR, 1, 0, {}},
    {"ReturnChar", WM_CHAR, 13, 0, {}},
    {"SpaceChar", WM_CHAR, ' ', 0, {}},
    {"LatinSmallAWithGrave", WM_CHAR, 0xE0, 0, {}},
    {"LeftDown", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), {{'d', 10, 20, BUTTON_LEFT}}},
    {"LeftUp", WM_LBUTTONUP, 0, MAKELPARAM(11, 21), {{'u', 11, 21, BUTTON_LEFT}}},
    {"RightDown", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 2), {{'d', 1, 2, BUTTON_RIGHT}}},
    {"RightUp", WM_RBUTTONUP, 0, MAKELPARAM(3, 4), {{'u', 3, 4, BUTTON_RIGHT}}},
    {"MiddleDown", WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(5, 6), {{'d', 5, 6, BUTTON_MIDDLE}}},
    {"MiddleUp", WM_MBUTTONUP, 0, MAKELPARAM(7, 8), {{'u', 7, 8, BUTTON_MIDDLE}}},
    {"MoveNoButton", WM_MOUSEMOVE, 0, MAKELPARAM(30, 40), {{'m', 30, 40, 0}}},
    {"MoveLeftMiddle",
     WM_MOUSEMOVE,
     MK_LBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL,
     MAKELPARAM(1, 1),
     {{'m', 1, 1, BUTTON_LEFT | BUTTON_MIDDLE}}},
    {"MoveRight", WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(2, 2), {{'m', 2, 2, BUTTON_RIGHT}}},
    {"MoveAllButtons", WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON | MK_MBUTTON, MAKELPARAM(2, 2), {{'m', 2, 2, 7}}},
    {"MoveLeftOfAndAbove", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-1, -32768), {{'m', 65535, 32768, BUTTON_LEFT}}},
};

class InputTableTest : public InputTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputTableTest, HandlersGetTheTranslatedCallAndTheResultIsZero)
{
    const InputCase &c = GetParam();
    setAllHandlers();
    EXPECT_EQ(wtWindowProc(wtState.window, c.message, c.wParam, c.lParam), 0);
    EXPECT_EQ(g_calls, c.expected);
}

TEST_P(InputTableTest, ARedrawFollowsOnlyANonZeroResult)
{
    const InputCase &c = GetParam();
    setAllHandlers();
    dispatchQueued();
    g_result = 0;
    wtWindowProc(wtState.window, c.message, c.wParam, c.lParam);
    EXPECT_FALSE(paintPending());
    g_result = 7;
    wtWindowProc(wtState.window, c.message, c.wParam, c.lParam);
    EXPECT_EQ(paintPending(), !c.expected.empty());
}

TEST_P(InputTableTest, WithoutHandlersNothingIsCalledAndTheResultIsStillZero)
{
    const InputCase &c = GetParam();
    dispatchQueued();
    EXPECT_EQ(wtWindowProc(wtState.window, c.message, c.wParam, c.lParam), 0);
    EXPECT_FALSE(paintPending());
}

INSTANTIATE_TEST_SUITE_P(Messages, InputTableTest, ::testing::ValuesIn(inputCases),
                         [](const ::testing::TestParamInfo<InputCase> &info) { return std::string(info.param.name); });

TEST_F(InputTest, EveryButtonDownCapturesAndEveryButtonUpReleasesWithOrWithoutHandlers)
{
    HWND w = wtState.window;
    for (bool handlers : {false, true}) {
        if (handlers)
            setAllHandlers();
        wtWindowProc(w, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        EXPECT_EQ(GetCapture(), w);
        wtWindowProc(w, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0);
        EXPECT_EQ(GetCapture(), w);
        // Releasing right gives up the capture although left is still held.
        wtWindowProc(w, WM_RBUTTONUP, MK_LBUTTON, 0);
        EXPECT_EQ(GetCapture(), nullptr);
        wtWindowProc(w, WM_MBUTTONDOWN, MK_MBUTTON, 0);
        EXPECT_EQ(GetCapture(), w);
        wtWindowProc(w, WM_MBUTTONUP, 0, 0);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

// ---- Real input through the X server ----

// Pumps the queue until `count` handler calls have arrived (bounded wait).
void pumpUntil(size_t count)
{
    dispatchUntil([count] { return g_calls.size() >= count; });
    dispatchQueued(); // a call too many, queued with the last one, shows too
}

// Pumps until the layer's key state of `key` has `bits` (bounded wait).
void pumpUntilKeyState(int key, int bits, bool set)
{
    dispatchUntil([=] { return ((GetKeyState(key) & bits) != 0) == set; });
    dispatchQueued();
}

TEST_F(InputTest, TypedLettersKeepTheirCaseAndCarryShift)
{
    wtOnKey(onKey);
    w32testTapKey('A');
    pumpUntil(1);
    w32testKey(VK_SHIFT, TRUE);
    pumpUntilKeyState(VK_SHIFT, 0x8000, true);
    w32testTapKey('A');
    pumpUntil(2);
    w32testKey(VK_SHIFT, FALSE);
    w32testTapKey('1'); // Shift is up again: a plain digit
    pumpUntil(3);
    // After one press the Shift state keeps its toggle bit: still MOD_SHIFT.
    EXPECT_EQ(g_calls, (std::vector<Call>{{'k', 'a', 0, 0}, {'k', 'A', MOD_SHIFT, 0}, {'k', '1', MOD_SHIFT, 0}}));
}

TEST_F(InputTest, ShiftedDigitAndControlLetterReachNoHandler)
{
    wtOnKey(onKey);
    w32testKey(VK_SHIFT, TRUE);
    w32testTapKey('1'); // "!" on a United States layout
    w32testKey(VK_SHIFT, FALSE);
    w32testKey(VK_CONTROL, TRUE);
    w32testTapKey('B'); // control character 2
    w32testTapKey(VK_UP);
    w32testKey(VK_CONTROL, FALSE);
    pumpUntil(1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{'k', VK_UP, MOD_SHIFT | MOD_CONTROL, 0}}));
    // The same bits as a client that includes windows.h after the toolkit sees them.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].b, clientShiftBit() | clientControlBit());
}

TEST_F(InputTest, ControlWithAnArrowAndAToggledOnlyControl)
{
    wtOnKey(onKey);
    w32testKey(VK_CONTROL, TRUE);
    w32testTapKey(VK_LEFT);
    w32testKey(VK_CONTROL, FALSE);
    pumpUntil(1);
    pumpUntilKeyState(VK_CONTROL, 0x8000, false);
    ASSERT_EQ(GetKeyState(VK_CONTROL), 1) << "released, toggled once";
    w32testTapKey(VK_RIGHT); // Control no longer held, but its toggle bit is set
    pumpUntil(2);
    w32testTapKey(VK_CONTROL); // second press clears the toggle
    pumpUntilKeyState(VK_CONTROL, 1, false);
    w32testTapKey(VK_DOWN);
    pumpUntil(3);
    EXPECT_EQ(g_calls, (std::vector<Call>{
                           {'k', VK_LEFT, MOD_CONTROL, 0}, {'k', VK_RIGHT, MOD_CONTROL, 0}, {'k', VK_DOWN, 0, 0}}));
}

TEST_F(InputTest, CapturedMovesOutsideTheWindowArriveUntilTheButtonGoesUp)
{
    setAllHandlers();
    POINT origin{0, 0};
    RECT outer;
    ASSERT_TRUE(GetWindowRect(wtState.window, &outer));
    origin.x = wtState.clientX;
    origin.y = wtState.clientY;

    w32testMoveMouse(origin.x + 50, origin.y + 40);
    w32testButton(1, TRUE);
    pumpUntil(2); // the move in, then the button-down
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back(), (Call{'d', 50, 40, BUTTON_LEFT}));
    EXPECT_EQ(GetCapture(), wtState.window);

    g_calls.clear();
    w32testMoveMouse(origin.x - 30, origin.y - 20); // left of and above the client area
    pumpUntil(1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (Call{'m', 65536 - 30, 65536 - 20, BUTTON_LEFT}));

    g_calls.clear();
    w32testMoveMouse(origin.x + 400, origin.y + 300); // right of and below it
    pumpUntil(1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (Call{'m', 400, 300, BUTTON_LEFT}));

    g_calls.clear();
    w32testButton(1, FALSE);
    pumpUntil(1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (Call{'u', 400, 300, BUTTON_LEFT}));
    EXPECT_EQ(GetCapture(), nullptr);

    // Released: moves outside no longer arrive, moves inside do.
    g_calls.clear();
    w32testMoveMouse(origin.x + 420, origin.y + 310);
    w32testMoveMouse(origin.x + 20, origin.y + 10);
    pumpUntil(1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (Call{'m', 20, 10, 0}));
}

} // namespace
