// Pumping the calling thread's queue from a test: what is queued now, or
// until a condition holds within a time bound (so that a fault fails the
// test instead of hanging it).
#ifndef TESTS_COMMON_QUEUE_H
#define TESTS_COMMON_QUEUE_H

#include <windows.h>
#include <w32testsupport.h>

#include <chrono>
#include <functional>

namespace testcommon {

// Dispatches what is queued, at most `limit` messages (a window that posts
// itself a message for every one it handles would keep the queue full for
// ever). The quit request is dropped. The number dispatched.
inline int dispatchQueued(int limit = 1000)
{
    MSG msg;
    int dispatched = 0;
    while (dispatched < limit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++dispatched;
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return dispatched;
}

// Dispatches queued messages until `done` holds (asked after every message),
// waiting on the display in between. False when it did not hold within
// `timeoutMs`.
inline bool dispatchUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (done())
                return true;
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        w32testWaitForDisplay(20);
    }
}

// Dispatches everything that arrives for `milliseconds`: what the display
// sends in answer to requests made just before is handled too.
inline void dispatchFor(int milliseconds)
{
    dispatchUntil([] { return false; }, milliseconds);
}

} // namespace testcommon

#endif
