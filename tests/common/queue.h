// Pumping the calling thread's queue from a test: what is queued now, or
// until a condition holds within a time bound (so that a fault fails the
// test instead of hanging it). Win32 calls alone: the conformance programs,
// also built as Win32 programs, pump with it too.
#ifndef TESTS_COMMON_QUEUE_H
#define TESTS_COMMON_QUEUE_H

#include <windows.h>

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

// Dispatches queued messages until `done` holds (asked after every message
// and whenever the queue is empty), sleeping briefly while nothing is
// queued. False when it did not hold within `timeoutMs`.
inline bool dispatchUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG msg;
        const bool took = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
        if (took && msg.message != WM_QUIT) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!took)
            Sleep(10);
    }
}

// Takes what is queued without handling it, at most `limit` messages (a
// window with an update region yields WM_PAINT for as long as it has one).
inline void discardQueued(int limit = 1000)
{
    MSG msg;
    for (int taken = 0; taken < limit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++taken) {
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
