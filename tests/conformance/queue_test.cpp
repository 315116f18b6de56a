// The thread's message queue: posted messages in order with their
// parameters, the window, range and thread filters of PeekMessageA and
// PM_NOREMOVE, the quit request and where it comes, WM_PAINT while an update
// region is not empty, sending and dispatching, a post from another thread
// waking GetMessageA, and posts that cannot be delivered.
#include "conformance.h"

#include <utility>
#ifndef _WIN32
#include <thread>
#endif

namespace {

// Runs `work` on a thread of its own until join(). MinGW's win32-threads
// runtime has no std::thread: there the thread is a Win32 one.
class OtherThread {
public:
    explicit OtherThread(std::function<void()> work) : work_(std::move(work))
    {
#ifdef _WIN32
        handle_ = CreateThread(nullptr, 0, &OtherThread::start, this, 0, nullptr);
        EXPECT_NE(handle_, nullptr) << "no thread (error " << GetLastError() << ")";
#else
        thread_ = std::thread(work_);
#endif
    }
    ~OtherThread()
    {
        join();
    }
    OtherThread(const OtherThread &) = delete;
    OtherThread &operator=(const OtherThread &) = delete;

    void join()
    {
#ifdef _WIN32
        if (handle_) {
            WaitForSingleObject(handle_, INFINITE);
            CloseHandle(handle_);
            handle_ = nullptr;
        }
#else
        if (thread_.joinable())
            thread_.join();
#endif
    }

private:
    std::function<void()> work_;
#ifdef _WIN32
    static DWORD WINAPI start(LPVOID self)
    {
        static_cast<OtherThread *>(self)->work_();
        return 0;
    }
    HANDLE handle_ = nullptr;
#else
    std::thread thread_;
#endif
};

using conformance::Received;
using conformance::recorded;
using conformance::recordedOf;

// What the recording procedure answers to WM_USER + 7 (for SendMessageA).
constexpr LRESULT kAnswer = 0x1234;
constexpr UINT kAsked = WM_USER + 7;

// Answers kAsked with kAnswer plus its first parameter.
bool answerAsked(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT &result)
{
    if (message != kAsked)
        return false;
    result = kAnswer + static_cast<LRESULT>(wParam);
    return true;
}

// Windows of the recording class, destroyed after each case with the
// queue emptied (a quit request too), so no case sees another's messages.
class Queue : public conformance::RecordingWindows {
protected:
    void SetUp() override
    {
        RecordingWindows::SetUp();
        conformance::recordingAnswer() = answerAsked;
    }
    // A hidden, captioned top-level window.
    HWND create(int x = 100, int y = 50, int width = 320, int height = 240)
    {
        HWND window = createRecording("Queue", WS_OVERLAPPEDWINDOW, x, y, width, height);
        EXPECT_NE(window, nullptr) << "error " << GetLastError();
        return window;
    }
    // A shown window whose first paints are done.
    HWND createShown()
    {
        HWND window = create();
        ShowWindow(window, SW_SHOWNORMAL);
        conformance::dispatchFor(100);
        return window;
    }
};

// The posted range every case uses: other messages the system queues for
// its own windows stay out of the cases' way.
constexpr UINT kFirst = WM_USER;
constexpr UINT kLast = WM_USER + 0x100;

// Takes the next message within the filter without dispatching it; WM_NULL
// when there is none.
MSG take(HWND window = nullptr, UINT low = kFirst, UINT high = kLast)
{
    MSG msg{};
    if (!PeekMessageA(&msg, window, low, high, PM_REMOVE))
        msg.message = WM_NULL;
    return msg;
}

TEST_F(Queue, PostedMessagesComeBackInOrderWithTheirParameters)
{
    HWND window = create();
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 11, -1));
    ASSERT_TRUE(PostMessageA(window, WM_USER + 2, 22, 0x12345678));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 33, 0)) << "a null window posts to the thread";
    MSG first = take(), second = take(), third = take();
    EXPECT_EQ(first.hwnd, window);
    EXPECT_EQ(first.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(first.wParam, 11u);
    EXPECT_EQ(first.lParam, -1);
    EXPECT_EQ(second.hwnd, window);
    EXPECT_EQ(second.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(second.wParam, 22u);
    EXPECT_EQ(second.lParam, 0x12345678);
    EXPECT_EQ(third.hwnd, nullptr);
    EXPECT_EQ(third.message, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(third.wParam, 33u);
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL));
}

TEST_F(Queue, FiltersSelectByWindowAndRangeAndNoRemoveKeeps)
{
    HWND a = create(), b = create(300, 300, 200, 200);
    PostMessageA(a, WM_USER + 1, 1, 0);
    PostMessageA(b, WM_USER + 2, 2, 0);
    PostMessageA(a, WM_USER + 3, 3, 0);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE)) << "PM_NOREMOVE left it queued";
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));

    EXPECT_EQ(take(nullptr, WM_USER + 3, WM_USER + 3).wParam, 3u) << "the range skips earlier messages";
    EXPECT_EQ(take(nullptr, WM_USER + 4, WM_USER + 9).message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(take(a).wParam, 1u);
    EXPECT_EQ(take(a).message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(take().wParam, 2u);
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL));
}

TEST_F(Queue, MinusOneAsTheWindowSelectsThreadMessagesOnly)
{
    HWND window = create();
    const HWND threadOnly = reinterpret_cast<HWND>(-1);
    PostMessageA(window, WM_USER + 1, 1, 0);
    PostMessageA(nullptr, WM_USER + 2, 2, 0);
    MSG got = take(threadOnly);
    EXPECT_EQ(got.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(got.hwnd, nullptr);
    EXPECT_EQ(take(threadOnly).message, static_cast<UINT>(WM_NULL)) << "the window's message is not the thread's";
    EXPECT_EQ(take().message, static_cast<UINT>(WM_USER + 1));
}

TEST_F(Queue, QuitComesAfterPostedMessagesAndBeforePaint)
{
    HWND window = createShown();
    InvalidateRect(window, nullptr, FALSE);
    PostQuitMessage(5);
    PostMessageA(window, WM_USER, 0, 0); // posted after the quit request, taken before it

    // What else the system queues is dispatched and left out of the order.
    std::vector<UINT> order;
    MSG msg{};
    for (int taken = 0; taken < 100 && msg.message != WM_PAINT; ++taken) {
        BOOL result = GetMessageA(&msg, nullptr, 0, 0);
        ASSERT_NE(result, -1);
        EXPECT_EQ(result == 0, msg.message == WM_QUIT) << "GetMessageA answers 0 for WM_QUIT alone";
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 5u) << "the exit code travels in wParam";
        }
        if (msg.message == WM_USER || msg.message == WM_QUIT || msg.message == WM_PAINT)
            order.push_back(msg.message);
        else
            DispatchMessageA(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_QUIT, WM_PAINT}));
    EXPECT_EQ(msg.hwnd, window);
}

TEST_F(Queue, QuitIsTakenThroughAnyRangeAndNoRemoveKeepsIt)
{
    PostQuitMessage(0);
    const HWND threadOnly = reinterpret_cast<HWND>(-1);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE)) << "a range never hides WM_QUIT";
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageA(&msg, threadOnly, WM_USER, WM_USER, PM_NOREMOVE)) << "WM_QUIT is the thread's";
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "PM_NOREMOVE left it";
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "taken once, it is gone";
}

TEST_F(Queue, QuitIsNotTakenThroughAWindowFilter)
{
    WINE_DIFFERENCE("Wine hands WM_QUIT to a PeekMessageA filtered to one window; on Win32 a window "
                    "filter takes that window's messages only, and WM_QUIT has none: the one "
                    "documented exception to filtering is the message range");
    HWND window = create();
    PostQuitMessage(0);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE)) << "took message " << msg.message;
}

// True when a WM_PAINT for `window` is waiting; it stays queued.
bool paintWaiting(HWND window)
{
    MSG msg;
    return PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_NOREMOVE) != 0;
}

TEST_F(Queue, PaintIsFoundExactlyWhileTheUpdateRegionIsNotEmpty)
{
    HWND window = create();
    ShowWindow(window, SW_SHOWNORMAL);
    // A window just shown has everything to paint.
    bool exposed = false;
    for (int round = 0; round < 200 && !exposed; ++round) {
        exposed = paintWaiting(window);
        if (!exposed)
            Sleep(25);
    }
    ASSERT_TRUE(exposed);

    // Taking WM_PAINT does not validate; BeginPaint does.
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_TRUE(paintWaiting(window));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(paint.rcPaint.left, 0);
    EXPECT_EQ(paint.rcPaint.top, 0);
    EXPECT_EQ(paint.rcPaint.right, client.right);
    EXPECT_EQ(paint.rcPaint.bottom, client.bottom);
    EXPECT_TRUE(EndPaint(window, &paint));
    EXPECT_FALSE(paintWaiting(window));

    RECT part{10, 20, 30, 40};
    ASSERT_TRUE(InvalidateRect(window, &part, FALSE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, window);
    BeginPaint(window, &paint);
    EXPECT_EQ(paint.rcPaint.left, 10);
    EXPECT_EQ(paint.rcPaint.top, 20);
    EXPECT_EQ(paint.rcPaint.right, 30);
    EXPECT_EQ(paint.rcPaint.bottom, 40);
    EndPaint(window, &paint);
    EXPECT_FALSE(paintWaiting(window));

    // The default handling of WM_PAINT validates too.
    InvalidateRect(window, nullptr, FALSE);
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_FALSE(paintWaiting(window));
}

TEST_F(Queue, AHiddenWindowIsNotPaintedUntilShown)
{
    HWND window = create();
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_FALSE(paintWaiting(window));
    ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_TRUE(conformance::dispatchUntil([&] { return !recordedOf(window, WM_PAINT).empty(); }));
}

TEST_F(Queue, SendMessageCallsTheProcedureAtOnceAndDispatchHandsOverAQueuedOne)
{
    HWND window = create();
    recorded().clear();
    EXPECT_EQ(SendMessageA(window, kAsked, 5, 9), kAnswer + 5);
    ASSERT_EQ(recordedOf(window, kAsked).size(), 1u) << "sent straight to the procedure";
    EXPECT_EQ(recordedOf(window, kAsked)[0].lParam, 9);
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL)) << "a sent message is never queued";

    PostMessageA(window, kAsked, 6, 0);
    EXPECT_EQ(recordedOf(window, kAsked).size(), 1u) << "a post waits in the queue";
    MSG msg = take();
    ASSERT_EQ(msg.message, kAsked);
    EXPECT_EQ(DispatchMessageA(&msg), kAnswer + 6) << "the procedure's answer";
    ASSERT_EQ(recordedOf(window, kAsked).size(), 2u);
    EXPECT_EQ(recordedOf(window, kAsked)[1].wParam, 6u);

    // A thread message has no procedure to go to.
    PostMessageA(nullptr, kAsked, 7, 0);
    msg = take();
    ASSERT_EQ(msg.message, kAsked);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(recordedOf(window, kAsked).size(), 2u);
}

TEST_F(Queue, GetMessageRefusesAWindowThatIsGone)
{
    HWND window = create();
    DestroyWindow(window);
    MSG msg;
    SetLastError(0);
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Queue, BlockedGetMessageWakesForAPostFromAnotherThread)
{
    HWND window = create();
    conformance::dispatchQueued();
    OtherThread poster([window] {
        Sleep(50); // lets the main thread block first; the case holds either way
        PostMessageA(window, WM_USER + 9, 99, 0);
    });
    MSG msg;
    BOOL result = GetMessageA(&msg, window, WM_USER + 9, WM_USER + 9);
    poster.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, 99u);
}

TEST_F(Queue, DestroyingAWindowDropsItsQueuedMessages)
{
    HWND gone = create(), stays = create(300, 300, 200, 200);
    PostMessageA(gone, WM_USER, 1, 0);
    PostMessageA(stays, WM_USER, 2, 0);
    PostMessageA(gone, WM_USER, 3, 0);
    DestroyWindow(gone);
    MSG left = take();
    EXPECT_EQ(left.hwnd, stays);
    EXPECT_EQ(left.wParam, 2u);
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL));
}

TEST_F(Queue, PostingToAHandleThatIsNoWindowFails)
{
    HWND gone = create();
    DestroyWindow(gone);
    const HWND never = reinterpret_cast<HWND>(uintptr_t{0x1FFFFFF0});
    for (HWND window : {gone, never}) {
        SCOPED_TRACE(window == gone ? "a destroyed window" : "a handle never given out");
        SetLastError(0);
        EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL)) << "nothing was queued";
}

} // namespace
