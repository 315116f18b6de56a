// The message queue where it takes more than Win32 calls to see: GetMessageA
// waiting without burning the processor, and posts between processes
// through the X server. Win32's rules of the queue are conformance cases
// (tests/conformance/queue_test.cpp).
#include "support.h"

#include <thread>
#include <time.h>

using namespace plattest;

namespace {

using QueueTest = WindowTest;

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

TEST_F(QueueTest, AnotherProcessPostsToOurWindow)
{
    HWND window = create();
    Peer peer({"post", std::to_string(reinterpret_cast<uintptr_t>(window)), std::to_string(WM_USER + 4), "7", "-3"});
    EXPECT_EQ(peer.wait(), 0);
    ASSERT_TRUE(dispatchUntil([&] { return !recordedOf(window, WM_USER + 4).empty(); }));
    Received got = recordedOf(window, WM_USER + 4)[0];
    EXPECT_EQ(got.wParam, 7u);
    EXPECT_EQ(got.lParam, -3);
}

TEST_F(QueueTest, BroadcastFromAnotherProcessReachesOurWindows)
{
    HWND a = create(), b = create(300, 300, 200, 200);
    Peer peer({"post", "0xffff", std::to_string(WM_SYSCOLORCHANGE), "0", "0"});
    EXPECT_EQ(peer.wait(), 0);
    ASSERT_TRUE(dispatchUntil([&] { return !recordedOf(b, WM_SYSCOLORCHANGE).empty(); }));
    EXPECT_EQ(recordedOf(a, WM_SYSCOLORCHANGE).size(), 1u);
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
        EXPECT_EQ(got,
                  std::to_string(reinterpret_cast<uintptr_t>(theirs)) + " " + std::to_string(WM_USER + 6) + " 6 -6");
        EXPECT_EQ(peer.wait(), 0);
        // A broadcast reaches our own windows too.
        if (broadcast) {
            EXPECT_TRUE(dispatchUntil([&] { return !recordedOf(ours, WM_USER + 6).empty(); }));
        }
    }
}

} // namespace
