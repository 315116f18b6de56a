// The message queue: Win32's retrieval order, the filters and PM_NOREMOVE,
// the quit request, WM_PAINT from the update region, GetMessageA's results
// and its waiting, and posting between processes through the X server.
#include "support.h"

#include <thread>
#include <time.h>

using namespace plattest;

namespace {

using QueueTest = WindowTest;

// Takes the next message without dispatching it; WM_NULL when none.
MSG take(HWND window = nullptr, UINT low = 0, UINT high = 0)
{
    MSG msg{};
    if (!PeekMessageA(&msg, window, low, high, PM_REMOVE))
        msg.message = WM_NULL;
    return msg;
}

TEST_F(QueueTest, PostedMessagesComeBackInOrderWithTheirParameters)
{
    HWND window = create();
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 11, -1));
    ASSERT_TRUE(PostMessageA(window, WM_USER + 2, 22, 0x12345678));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 33, 0)); // to the thread
    MSG first = take(), second = take(), third = take();
    EXPECT_EQ(first.hwnd, window);
    EXPECT_EQ(first.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(first.wParam, 11u);
    EXPECT_EQ(first.lParam, -1);
    EXPECT_EQ(second.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(second.lParam, 0x12345678);
    EXPECT_EQ(third.hwnd, nullptr);
    EXPECT_EQ(third.message, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL));
}

TEST_F(QueueTest, FiltersSelectByWindowAndRangeAndNoRemoveKeeps)
{
    HWND a = create(), b = create(300, 300, 200, 200);
    PostMessageA(a, WM_USER + 1, 1, 0);
    PostMessageA(b, WM_USER + 2, 2, 0);
    PostMessageA(a, WM_USER + 3, 3, 0);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE)); // still there
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));

    EXPECT_EQ(take(nullptr, WM_USER + 3, WM_USER + 3).wParam, 3u);
    EXPECT_EQ(take(nullptr, WM_USER + 4, WM_USER + 9).message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(take(a).wParam, 1u);
    EXPECT_EQ(take(a).message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(take().wParam, 2u);
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesAndBeforePaint)
{
    HWND window = createShown();
    drain();
    InvalidateRect(window, nullptr, FALSE);
    PostQuitMessage(5);
    PostMessageA(window, WM_USER, 0, 0);

    MSG msg;
    ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 5u);
    ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, window);
}

TEST_F(QueueTest, QuitIsNotTakenThroughAWindowFilterAndNoRemoveKeepsIt)
{
    HWND window = create();
    PostQuitMessage(0);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE)); // any range
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, PaintIsFoundExactlyWhileTheUpdateRegionIsNotEmpty)
{
    HWND window = createShown();
    // The first exposure of the shown window asks for a paint.
    MSG msg;
    bool exposed = false;
    for (int round = 0; round < 200 && !exposed; ++round) {
        exposed = PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_NOREMOVE) != 0;
        if (!exposed)
            w32testWaitForDisplay(25);
    }
    ASSERT_TRUE(exposed);

    // Taking WM_PAINT does not validate; BeginPaint does.
    EXPECT_TRUE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_TRUE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(paint.rcPaint.right, 512);
    EXPECT_TRUE(EndPaint(window, &paint));
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_NOREMOVE));

    RECT part{10, 20, 30, 40};
    InvalidateRect(window, &part, FALSE);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, window);
    BeginPaint(window, &paint);
    EXPECT_EQ(paint.rcPaint.left, 10);
    EXPECT_EQ(paint.rcPaint.bottom, 40);
    EndPaint(window, &paint);

    // The default handling of WM_PAINT validates too.
    InvalidateRect(window, nullptr, FALSE);
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(QueueTest, GetMessageRefusesAWindowThatIsNotOurs)
{
    HWND window = create();
    DestroyWindow(window);
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), -1);
}

TEST_F(QueueTest, BlockedGetMessageWakesForAPostFromAnotherThread)
{
    HWND window = create();
    drain();
    std::thread poster([window] {
        Sleep(50); // let the main thread block first (the case holds either way)
        PostMessageA(window, WM_USER + 9, 99, 0);
    });
    MSG msg;
    int result = GetMessageA(&msg, window, WM_USER + 9, WM_USER + 9);
    poster.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(msg.wParam, 99u);
}

// Process CPU time in milliseconds.
long cpuMilliseconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return used.tv_sec * 1000 + used.tv_nsec / 1000000;
}

TEST_F(QueueTest, WaitingInGetMessageUsesNoProcessorTime)
{
    HWND window = createShown();
    drain();
    long before = cpuMilliseconds();
    std::thread poster([window] {
        Sleep(400);
        PostMessageA(window, WM_USER + 8, 0, 0);
    });
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, window, WM_USER + 8, WM_USER + 8), 1);
    poster.join();
    // A busy wait would have burnt most of the 400 ms; blocking burns none.
    EXPECT_LT(cpuMilliseconds() - before, 100);
}

TEST_F(QueueTest, DestroyingAWindowDropsItsQueuedMessages)
{
    HWND window = create();
    PostMessageA(window, WM_USER, 0, 0);
    DestroyWindow(window);
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL));
}

TEST_F(QueueTest, AnotherProcessPostsToOurWindow)
{
    HWND window = create();
    Peer peer({"post", std::to_string(reinterpret_cast<uintptr_t>(window)),
               std::to_string(WM_USER + 4), "7", "-3"});
    EXPECT_EQ(peer.wait(), 0);
    ASSERT_TRUE(dispatchUntil([&] { return !seenOf(window, WM_USER + 4).empty(); }));
    Seen got = seenOf(window, WM_USER + 4)[0];
    EXPECT_EQ(got.wParam, 7u);
    EXPECT_EQ(got.lParam, -3);
}

TEST_F(QueueTest, BroadcastFromAnotherProcessReachesOurWindows)
{
    HWND a = create(), b = create(300, 300, 200, 200);
    Peer peer({"post", "0xffff", std::to_string(WM_SYSCOLORCHANGE), "0", "0"});
    EXPECT_EQ(peer.wait(), 0);
    ASSERT_TRUE(dispatchUntil([&] { return !seenOf(b, WM_SYSCOLORCHANGE).empty(); }));
    EXPECT_EQ(seenOf(a, WM_SYSCOLORCHANGE).size(), 1u);
}

TEST_F(QueueTest, WePostToAnotherProcessAndBroadcastToIt)
{
    for (bool broadcast : {false, true}) {
        Peer peer({"receive"});
        std::string id = peer.line();
        ASSERT_FALSE(id.empty());
        HWND theirs = reinterpret_cast<HWND>(std::stoul(id));
        ASSERT_NE(theirs, nullptr);
        ASSERT_TRUE(IsWindow(theirs));
        HWND ours = create();
        ASSERT_TRUE(PostMessageA(broadcast ? HWND_BROADCAST : theirs, WM_USER + 6, 6, -6));
        std::string got = peer.line();
        EXPECT_EQ(got, std::to_string(reinterpret_cast<uintptr_t>(theirs)) + " " +
                           std::to_string(WM_USER + 6) + " 6 -6");
        EXPECT_EQ(peer.wait(), 0);
        // A broadcast reaches our own windows too.
        if (broadcast) {
            EXPECT_TRUE(dispatchUntil([&] { return !seenOf(ours, WM_USER + 6).empty(); }));
        }
    }
}

TEST_F(QueueTest, PostToAHandleThatIsNoWindowFails)
{
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t{0x1FFFFFF0}), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

} // namespace
