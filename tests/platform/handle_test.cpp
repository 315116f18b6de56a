// Every window API against the windows of others: another client's window
// and a window of a second process on the layer. Each API must sort them
// the same way, with Win32's result and last error. Null, our own,
// destroyed and garbage handles and HWND_BROADCAST are in
// tests/conformance/handle_test.cpp.
#include "support.h"

#include <string>

using namespace plattest;

namespace {

enum Kind { OtherClient, OtherProcess, kKinds };

const char *const kKindNames[kKinds] = {"other client", "other process"};

constexpr DWORD OK = 0; // the call succeeds
constexpr DWORD BAD = ERROR_INVALID_WINDOW_HANDLE;
constexpr DWORD kUntouched = 0xC0FFEE; // last error before each call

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
    // other client, other process
    {"IsWindow", [](HWND w) { return IsWindow(w) != FALSE; }, {OK, OK}},
    {"GetWindowTextA",
     [](HWND w) {
         char text[32];
         return GetWindowTextA(w, text, sizeof text) > 0;
     },
     {OK, OK}},
    {"GetClientRect",
     [](HWND w) {
         RECT rect;
         return GetClientRect(w, &rect) != FALSE;
     },
     {OK, OK}},
    {"GetWindowRect",
     [](HWND w) {
         RECT rect;
         return GetWindowRect(w, &rect) != FALSE;
     },
     {OK, OK}},
    // Acting on another program's window is no business of this layer:
    // ShowWindow, SendMessageA (no synchronous call into another process),
    // InvalidateRect, GetDC and BeginPaint refuse it as no window of ours.
    {"ShowWindow",
     [](HWND w) {
         ShowWindow(w, SW_HIDE); // the result is the previous visibility
         return untouched();
     },
     {BAD, BAD}},
    {"SendMessageA",
     [](HWND w) {
         SendMessageA(w, WM_NULL, 0, 0);
         return untouched();
     },
     {BAD, BAD}},
    {"InvalidateRect", [](HWND w) { return InvalidateRect(w, nullptr, FALSE) != FALSE; }, {BAD, BAD}},
    {"GetDC", [](HWND w) { return GetDC(w) != nullptr; }, {BAD, BAD}},
    {"BeginPaint",
     [](HWND w) {
         PAINTSTRUCT paint;
         return BeginPaint(w, &paint) != nullptr;
     },
     {BAD, BAD}},
    {"SetFocus",
     [](HWND w) {
         SetFocus(w); // the result is the previous focus, null or not
         return untouched();
     },
     {BAD, BAD}},
    {"SetForegroundWindow", [](HWND w) { return SetForegroundWindow(w) != FALSE; }, {OK, OK}},
    // WM_NULL: the second process ignores it and stays.
    {"PostMessageA", [](HWND w) { return PostMessageA(w, WM_NULL, 0, 0) != FALSE; }, {OK, OK}},
    // Win32 refuses to destroy a window of another thread.
    {"DestroyWindow", [](HWND w) { return DestroyWindow(w) != FALSE; }, {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}},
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

    const HWND handles[kKinds] = {otherClient, otherProcess};
    for (const ApiCase &api : kCases) {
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
