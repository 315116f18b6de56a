// Every window API against the same set of handles: null, one of ours, one
// of ours that was destroyed, another client's window, a window of a second
// process on the layer, an id with bits no X window has, and HWND_BROADCAST.
// Each API must sort them the same way, with Win32's result and last error.
#include "support.h"

#include <string>

using namespace plattest;

namespace {

enum Kind { Null, Ours, Destroyed, OtherClient, OtherProcess, Garbage, Broadcast, kKinds };

const char *const kKindNames[kKinds] = {"null",          "ours",    "destroyed", "other client",
                                        "other process", "garbage", "broadcast"};

constexpr DWORD OK = 0;                      // the call succeeds
constexpr DWORD BAD = ERROR_INVALID_WINDOW_HANDLE;
constexpr DWORD kUntouched = 0xC0FFEE;       // last error before each call

// One API: its call (true when it succeeded, in its own terms) and what
// each kind of handle must give.
struct ApiCase {
    const char *name;
    bool (*call)(HWND);
    DWORD expected[kKinds];
};

// For calls whose return value is no success flag: success leaves the
// last error alone.
bool untouched()
{
    return GetLastError() == kUntouched;
}

const ApiCase kCases[] = {
    // null ours destroyed client process garbage broadcast
    {"IsWindow", [](HWND w) { return IsWindow(w) != FALSE; }, {BAD, OK, BAD, OK, OK, BAD, BAD}},
    {"GetWindowTextA",
     [](HWND w) {
         char text[32];
         return GetWindowTextA(w, text, sizeof text) > 0;
     },
     {BAD, OK, BAD, OK, OK, BAD, BAD}},
    {"GetClientRect",
     [](HWND w) {
         RECT rect;
         return GetClientRect(w, &rect) != FALSE;
     },
     {BAD, OK, BAD, OK, OK, BAD, BAD}},
    {"GetWindowRect",
     [](HWND w) {
         RECT rect;
         return GetWindowRect(w, &rect) != FALSE;
     },
     {BAD, OK, BAD, OK, OK, BAD, BAD}},
    // Acting on another program's window is no business of this layer:
    // ShowWindow, SendMessageA (no synchronous call into another process),
    // InvalidateRect, GetDC and BeginPaint refuse it as no window of ours.
    {"ShowWindow",
     [](HWND w) {
         ShowWindow(w, SW_HIDE); // the result is the previous visibility
         return untouched();
     },
     {BAD, OK, BAD, BAD, BAD, BAD, BAD}},
    {"SendMessageA",
     [](HWND w) {
         SendMessageA(w, WM_NULL, 0, 0);
         return untouched();
     },
     {BAD, OK, BAD, BAD, BAD, BAD, BAD}},
    {"InvalidateRect", [](HWND w) { return InvalidateRect(w, nullptr, FALSE) != FALSE; },
     {OK, OK, BAD, BAD, BAD, BAD, BAD}}, // null: every window of the program
    {"GetDC", [](HWND w) { return GetDC(w) != nullptr; },
     {OK, OK, BAD, BAD, BAD, BAD, BAD}}, // null: the screen
    {"BeginPaint",
     [](HWND w) {
         PAINTSTRUCT paint;
         return BeginPaint(w, &paint) != nullptr;
     },
     {BAD, OK, BAD, BAD, BAD, BAD, BAD}},
    {"SetFocus",
     [](HWND w) {
         SetFocus(w); // the result is the previous focus, null or not
         return untouched();
     },
     {OK, OK, BAD, BAD, BAD, BAD, BAD}}, // null: nobody has the focus
    {"SetForegroundWindow", [](HWND w) { return SetForegroundWindow(w) != FALSE; },
     {BAD, OK, BAD, OK, OK, BAD, BAD}},
    // WM_NULL: the second process ignores it and stays.
    {"PostMessageA", [](HWND w) { return PostMessageA(w, WM_NULL, 0, 0) != FALSE; },
     {OK, OK, BAD, OK, OK, BAD, OK}}, // null: the thread's queue
    // Win32 refuses to destroy a window of another thread.
    {"DestroyWindow", [](HWND w) { return DestroyWindow(w) != FALSE; },
     {BAD, OK, BAD, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, BAD, BAD}},
};

class HandleTest : public WindowTest {};

TEST_F(HandleTest, EveryWindowApiSortsHandlesAlike)
{
    Peer peer({"receive"});
    std::string id = peer.line();
    ASSERT_FALSE(id.empty());
    HWND otherProcess = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(id)));
    HWND otherClient = w32testCreateForeignWindow("Another client", TRUE);
    ASSERT_NE(otherClient, nullptr);

    for (const ApiCase &api : kCases) {
        // Fresh windows for each API: some of the calls change or end them.
        HWND ours = create();
        HWND destroyed = create();
        ASSERT_NE(ours, nullptr);
        ASSERT_TRUE(DestroyWindow(destroyed));
        const HWND handles[kKinds] = {
            nullptr,
            ours,
            destroyed,
            otherClient,
            otherProcess,
            // A real window's id with a bit above the 29 an X id has: must
            // not be cut down to that window.
            reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(ours) | uintptr_t{0x20000000}),
            HWND_BROADCAST,
        };
        for (int kind = 0; kind < kKinds; ++kind) {
            SCOPED_TRACE(std::string(api.name) + " of " + kKindNames[kind]);
            SetLastError(kUntouched);
            bool succeeded = api.call(handles[kind]);
            DWORD error = GetLastError();
            if (api.expected[kind] == OK) {
                EXPECT_TRUE(succeeded);
            } else {
                EXPECT_FALSE(succeeded);
                EXPECT_EQ(error, api.expected[kind]);
            }
        }
        drain();
    }
    // The other process's window stayed through all of it.
    EXPECT_TRUE(IsWindow(otherProcess));
    w32testDestroyForeignWindow(otherClient);
    ASSERT_TRUE(PostMessageA(otherProcess, WM_USER, 0, 0));
    EXPECT_EQ(peer.wait(), 0);
}

} // namespace
