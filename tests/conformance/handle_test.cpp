// Every window API against the same handles: null, one of ours, one of ours
// that was destroyed, garbage (one of ours with a bit above the 29 low ones
// flipped, and values no window has) and HWND_BROADCAST. Each API must sort
// them the same way, with Win32's result and last error.
#include "conformance.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum Kind { Null, Ours, Destroyed, Garbage, Broadcast, kKinds };

const char *const kKindNames[kKinds] = {"null", "ours", "destroyed", "garbage", "broadcast"};

// What a call must do with one kind of handle: succeed, fail with this last
// error, fail with a last error Win32 does not name (FAILS), or be left to a
// case of its own (ELSEWHERE).
constexpr DWORD OK = 0;
constexpr DWORD BAD = ERROR_INVALID_WINDOW_HANDLE;
constexpr DWORD FAILS = 0xFFFFFFF0;
constexpr DWORD ELSEWHERE = 0xFFFFFFF1;
constexpr DWORD kUntouched = 0xC0FFEE; // the last error before each call

// One API: its call (true when it succeeded, in its own terms) and what
// each kind of handle must give.
struct ApiCase {
    const char *name;
    bool (*call)(HWND);
    DWORD expected[kKinds];
};

LRESULT CALLBACK plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

const char kPlain[] = "ConformanceHandlePlain";

// Registers the class of the cases' windows once.
bool registerPlain()
{
    return testcommon::registerTestClass(kPlain, plainProc);
}

// A hidden captioned window titled "Handle".
HWND createPlain()
{
    return CreateWindowExA(0, kPlain, "Handle", WS_OVERLAPPEDWINDOW, 50, 50, 200, 150, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

const ApiCase kCases[] = {
    // null ours destroyed garbage broadcast
    {"IsWindow", [](HWND w) { return IsWindow(w) != FALSE; }, {FAILS, OK, FAILS, FAILS, FAILS}},
    {"GetClientRect",
     [](HWND w) {
         RECT rect;
         return GetClientRect(w, &rect) != FALSE;
     },
     {BAD, OK, BAD, BAD, BAD}},
    {"GetWindowRect",
     [](HWND w) {
         RECT rect;
         return GetWindowRect(w, &rect) != FALSE;
     },
     {BAD, OK, BAD, BAD, BAD}},
    // ShowWindow answers the earlier visibility: a second showing tells.
    {"ShowWindow",
     [](HWND w) {
         ShowWindow(w, SW_SHOWNOACTIVATE);
         return ShowWindow(w, SW_SHOWNOACTIVATE) != FALSE;
     },
     {BAD, OK, BAD, BAD, FAILS}},
    // The procedure's answer tells that the message arrived.
    {"SendMessageA",
     [](HWND w) { return SendMessageA(w, WM_GETTEXTLENGTH, 0, 0) == 6; },
     {BAD, OK, BAD, BAD, ELSEWHERE}},
    {"PostMessageA",
     [](HWND w) { return PostMessageA(w, WM_NULL, 0, 0) != FALSE; },
     {OK, OK, BAD, BAD, OK}}, // null: the thread's queue
    {"InvalidateRect",
     [](HWND w) { return InvalidateRect(w, nullptr, FALSE) != FALSE; },
     {OK, OK, BAD, BAD, BAD}}, // null: every window
    {"GetDC",
     [](HWND w) {
         HDC dc = GetDC(w);
         if (dc)
             ReleaseDC(w, dc);
         return dc != nullptr;
     },
     {OK, OK, BAD, BAD, BAD}}, // null: the screen
    {"BeginPaint",
     [](HWND w) {
         PAINTSTRUCT paint;
         HDC dc = BeginPaint(w, &paint);
         if (dc)
             EndPaint(w, &paint);
         return dc != nullptr;
     },
     {BAD, OK, BAD, BAD, BAD}},
    // SetFocus answers the earlier focus: where the focus is now tells.
    {"SetFocus",
     [](HWND w) {
         SetFocus(w);
         return GetFocus() == w;
     },
     {OK, OK, BAD, BAD, BAD}}, // null: nobody has the focus
    {"SetForegroundWindow", [](HWND w) { return SetForegroundWindow(w) != FALSE; }, {BAD, OK, BAD, BAD, BAD}},
    {"DestroyWindow",
     [](HWND w) { return DestroyWindow(w) != FALSE; },
     {ELSEWHERE, OK, ELSEWHERE, ELSEWHERE, ELSEWHERE}},
};

// `window` with one bit flipped: no window has that handle while `window`
// lives. Bit 29 is the first that no X window id uses.
HWND withBitFlipped(HWND window, int bit = 29)
{
    return reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) ^ (uintptr_t{1} << bit));
}

// Values that name no window, whatever windows exist.
const uintptr_t kNoWindow[] = {0xFFFFFFFFu, 0x1FFFFFF0u, 0xDEADBEEFu};

class Handles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registerPlain()); }
    void TearDown() override { conformance::dispatchQueued(); }

    // A window made and destroyed again: its handle names nothing now.
    static HWND destroyedWindow()
    {
        HWND window = createPlain();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(DestroyWindow(window));
        return window;
    }
};

TEST_F(Handles, EveryWindowApiSortsHandlesAlike)
{
    for (const ApiCase &api : kCases) {
        // Fresh windows for each API: some of the calls change or end them.
        HWND ours = createPlain();
        ASSERT_NE(ours, nullptr);
        const HWND handles[kKinds] = {nullptr, ours, destroyedWindow(), withBitFlipped(ours), HWND_BROADCAST};
        for (int kind = 0; kind < kKinds; ++kind) {
            if (api.expected[kind] == ELSEWHERE)
                continue;
            SCOPED_TRACE(std::string(api.name) + " of " + kKindNames[kind]);
            SetLastError(kUntouched);
            bool succeeded = api.call(handles[kind]);
            DWORD error = GetLastError();
            if (api.expected[kind] == OK) {
                EXPECT_TRUE(succeeded);
            } else {
                EXPECT_FALSE(succeeded);
                if (api.expected[kind] != FAILS) {
                    EXPECT_EQ(error, api.expected[kind]);
                }
            }
        }
        if (IsWindow(ours))
            DestroyWindow(ours);
        conformance::dispatchQueued();
    }
}

TEST_F(Handles, RectanglesOfValuesThatNameNoWindowFail)
{
    HWND ours = createPlain();
    ASSERT_NE(ours, nullptr);
    std::vector<uintptr_t> values(std::begin(kNoWindow), std::end(kNoWindow));
    for (int bit : {29, 31})
        values.push_back(reinterpret_cast<uintptr_t>(withBitFlipped(ours, bit)));
    for (uintptr_t value : values) {
        SCOPED_TRACE(value);
        HWND garbage = reinterpret_cast<HWND>(value);
        RECT rect;
        EXPECT_FALSE(IsWindow(garbage));
        SetLastError(kUntouched);
        EXPECT_FALSE(GetWindowRect(garbage, &rect));
        EXPECT_EQ(GetLastError(), BAD);
        SetLastError(kUntouched);
        EXPECT_FALSE(GetClientRect(garbage, &rect));
        EXPECT_EQ(GetLastError(), BAD);
    }
    EXPECT_TRUE(IsWindow(ours)) << "no garbage was cut down to our window";
    DestroyWindow(ours);
}

// GetWindowTextA of a handle: 0, an emptied buffer and the last error.
void expectNoText(HWND window)
{
    char text[16];
    std::fill(text, text + sizeof text, '#');
    SetLastError(kUntouched);
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), BAD);
    EXPECT_STREQ(text, "");
}

TEST_F(Handles, GetWindowTextOfADestroyedWindowGivesNothing)
{
    expectNoText(destroyedWindow());
}

TEST_F(Handles, GetWindowTextOfAHandleThatNeverNamedAWindowGivesNothing)
{
    WINE_DIFFERENCE("Wine's GetWindowTextA of a null, HWND_BROADCAST or garbage handle copies some "
                    "text and answers its length; Win32 answers 0 with ERROR_INVALID_WINDOW_HANDLE");
    HWND ours = createPlain();
    ASSERT_NE(ours, nullptr);
    for (HWND window : {static_cast<HWND>(nullptr), HWND_BROADCAST, withBitFlipped(ours)}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(window));
        expectNoText(window);
    }
    for (uintptr_t value : kNoWindow) {
        SCOPED_TRACE(value);
        expectNoText(reinterpret_cast<HWND>(value));
    }
    DestroyWindow(ours);
}

TEST_F(Handles, DestroyWindowOfNoWindowFailsWithInvalidWindowHandle)
{
    WINE_DIFFERENCE("Wine's DestroyWindow answers ERROR_ACCESS_DENIED for a handle that names no "
                    "window, as for another thread's window; Win32 answers ERROR_INVALID_WINDOW_HANDLE");
    HWND ours = createPlain();
    ASSERT_NE(ours, nullptr);
    for (HWND window : {static_cast<HWND>(nullptr), destroyedWindow(), withBitFlipped(ours), HWND_BROADCAST}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(window));
        SetLastError(kUntouched);
        EXPECT_FALSE(DestroyWindow(window));
        EXPECT_EQ(GetLastError(), BAD);
    }
    EXPECT_TRUE(IsWindow(ours));
    DestroyWindow(ours);
}

// Counts the WM_NULL messages each window of the broadcast class receives.
std::vector<HWND> g_nullReceivers;

LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NULL)
        g_nullReceivers.push_back(window);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Two hidden windows of the counting class.
std::vector<HWND> createCounters()
{
    EXPECT_TRUE(testcommon::registerTestClass("ConformanceHandleCounter", countingProc));
    std::vector<HWND> windows;
    for (int i = 0; i < 2; ++i)
        windows.push_back(CreateWindowExA(0, "ConformanceHandleCounter", "Counter", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                          nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
    g_nullReceivers.clear();
    return windows;
}

// How often `window` received WM_NULL.
long receivedNull(HWND window)
{
    return static_cast<long>(std::count(g_nullReceivers.begin(), g_nullReceivers.end(), window));
}

TEST_F(Handles, SendMessageToHwndBroadcastReachesEveryTopLevelWindow)
{
    std::vector<HWND> windows = createCounters();
    SetLastError(kUntouched);
    SendMessageA(HWND_BROADCAST, WM_NULL, 0, 0);
    EXPECT_EQ(GetLastError(), kUntouched);
    for (HWND window : windows) {
        EXPECT_EQ(receivedNull(window), 1) << "hidden windows too, at once";
        DestroyWindow(window);
    }
}

TEST_F(Handles, PostMessageToHwndBroadcastReachesEveryTopLevelWindow)
{
    std::vector<HWND> windows = createCounters();
    EXPECT_TRUE(PostMessageA(HWND_BROADCAST, WM_NULL, 0, 0));
    EXPECT_TRUE(g_nullReceivers.empty()) << "posted, not sent";
    conformance::dispatchUntil([&] { return receivedNull(windows[0]) && receivedNull(windows[1]); }, 2000);
    for (HWND window : windows) {
        EXPECT_EQ(receivedNull(window), 1);
        DestroyWindow(window);
    }
}

TEST_F(Handles, ADestroyedHandleStaysInvalidAfterNewWindowsAreMade)
{
    HWND destroyed = destroyedWindow();
    std::vector<HWND> fresh;
    for (int i = 0; i < 8; ++i)
        fresh.push_back(createPlain());
    for (HWND window : fresh) {
        EXPECT_NE(window, nullptr);
        EXPECT_NE(window, destroyed) << "a handle is not handed out again at once";
    }
    EXPECT_FALSE(IsWindow(destroyed));
    for (HWND window : fresh)
        DestroyWindow(window);
}

} // namespace
