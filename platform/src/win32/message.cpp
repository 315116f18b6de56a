// The message queue: posted and input messages, the quit request, WM_PAINT
// made from update regions, Win32's retrieval order, and GetMessageA,
// PeekMessageA, DispatchMessageA, SendMessageA, PostMessageA and
// PostQuitMessage. X events are read (x11/event.h) only in here.
#include "win32/window_record.h"

#include "trace.h"
#include "win32/handle.h"
#include "win32/upcalls.h"
#include "x11/event.h"
#include "x11/wait.h"
#include "x11/window.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

namespace {

struct Win32QueueState {
    std::mutex lock;        // posting may come from other threads
    std::deque<MSG> posted; // PostMessageA, WM_CHAR from TranslateMessage
    std::deque<MSG> input;  // keys, buttons, moves
    bool quit = false;      // PostQuitMessage was called
    int quitCode = 0;
};

Win32QueueState s_queue;

// The window filter value that selects thread messages only (hwnd null).
const HWND kThreadOnly = reinterpret_cast<HWND>(-1);

// True when the message passes PeekMessage's window and range filters.
bool win32Matches(const MSG &msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (window == kThreadOnly) {
        if (msg.hwnd)
            return false;
    } else if (window && msg.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// A queue entry with its time stamp and the pointer position.
MSG win32MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = time;
    msg.pt = win32InputLastCursor();
    return msg;
}

// Takes the first matching message of `queue` (under the lock).
bool win32TakeFrom(std::deque<MSG> &queue, MSG *out, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    std::lock_guard<std::mutex> guard(s_queue.lock);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (win32Matches(*it, window, filterMin, filterMax)) {
            *out = *it;
            if (remove)
                queue.erase(it);
            return true;
        }
    }
    return false;
}

// The first visible window (of the filter) whose update region is not empty.
Win32Window *win32FindPaint(HWND window)
{
    Win32Window *found = nullptr;
    if (window == kThreadOnly)
        return nullptr;
    win32ForEachWindow([&](Win32Window &each) {
        if (found || !each.hasUpdate || !each.visible || each.minimized || each.destroying)
            return;
        if (!window || each.handle == window)
            found = &each;
    });
    return found;
}

// One look at the queue in Win32's order: posted messages, input, the quit
// request (only once nothing posted is left), then WM_PAINT.
bool win32Retrieve(MSG *msg, HWND window, UINT filterMin, UINT filterMax, UINT flags, bool allowQuit)
{
    win32PumpEvents();
    bool remove = (flags & PM_REMOVE) != 0;
    if (win32TakeFrom(s_queue.posted, msg, window, filterMin, filterMax, remove))
        return true;
    if (win32TakeFrom(s_queue.input, msg, window, filterMin, filterMax, remove)) {
        if (remove)
            win32InputOnRetrieved(*msg);
        return true;
    }
    // WM_QUIT has no window: a filter for one window never takes it, the
    // thread's filter (-1) does.
    if (allowQuit && (!window || window == kThreadOnly)) {
        std::lock_guard<std::mutex> guard(s_queue.lock);
        if (s_queue.quit) {
            *msg = win32MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(s_queue.quitCode), 0, win32TickCount());
            if (remove)
                s_queue.quit = false;
            return true;
        }
    }
    bool paintInRange = (filterMin == 0 && filterMax == 0) || (filterMin <= WM_PAINT && WM_PAINT <= filterMax);
    if (paintInRange) {
        if (Win32Window *record = win32FindPaint(window)) {
            // WM_PAINT stays until BeginPaint validates: removing it changes nothing.
            *msg = win32MakeMessage(record->handle, WM_PAINT, 0, 0, win32TickCount());
            return true;
        }
    }
    return false;
}

// Traces a message taken from (or looked at in) the queue.
void win32TraceRetrieved(const char *api, const MSG &msg)
{
    PLAT_TRACE(PLAT_TRACE_MSG, "%s: %p %s %#lx %#lx", api, static_cast<void *>(msg.hwnd),
               platTraceMessageName(msg.message).c_str(), static_cast<unsigned long>(msg.wParam),
               static_cast<unsigned long>(msg.lParam));
}

} // namespace

DWORD win32TickCount()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void win32PostLocal(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> guard(s_queue.lock);
        s_queue.posted.push_back(win32MakeMessage(window, message, wParam, lParam, win32TickCount()));
    }
    x11Wake();
}

void win32PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time)
{
    std::lock_guard<std::mutex> guard(s_queue.lock);
    s_queue.input.push_back(win32MakeMessage(window, message, wParam, lParam, time));
}

void win32DropMessagesOf(HWND window)
{
    std::lock_guard<std::mutex> guard(s_queue.lock);
    for (auto *queue : {&s_queue.posted, &s_queue.input}) {
        for (auto it = queue->begin(); it != queue->end();)
            it = it->hwnd == window ? queue->erase(it) : it + 1;
    }
}

void win32PumpEvents()
{
    x11PumpEvents();
}

bool win32PeekNoQuit(MSG *msg)
{
    return win32Retrieve(msg, nullptr, 0, 0, PM_REMOVE, false);
}

void win32WaitForWork()
{
    x11WaitForWork();
}

void win32OnPostedMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    win32PostLocal(window, message, wParam, lParam);
}

namespace {

// PeekMessageA without its trace.
BOOL win32PeekMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    return msg && win32Retrieve(msg, window, filterMin, filterMax, remove, true) ? TRUE : FALSE;
}

// GetMessageA without its trace: TRUE, FALSE for WM_QUIT, -1 when refused.
BOOL win32GetMessage(PlatApiCall &call, LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1; // nothing taken from the queue
    }
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (window && window != kThreadOnly && !win32OurWindowOrFail(window))
        return -1;
    for (;;) {
        // Announce the wait before the last look, so a post in between wakes it.
        x11AnnounceWait(true);
        if (win32Retrieve(msg, window, filterMin, filterMax, PM_REMOVE, true)) {
            x11AnnounceWait(false);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        x11WaitForWork();
        x11AnnounceWait(false);
    }
}

// DispatchMessageA without its guard and trace: the window procedure's
// answer; `delivered` false when the message has no window of ours.
LRESULT win32DispatchMessage(const MSG *msg, bool &delivered)
{
    delivered = msg && msg->hwnd && win32FindWindow(msg->hwnd);
    return delivered ? win32Send(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// What SendMessageA did, for its trace.
struct Win32Sent {
    bool refused = false; // another program's window, or none
    bool broadcast = false;
    size_t windows = 0; // the windows a broadcast went to
};

// SendMessageA without its trace.
LRESULT win32SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Win32Sent &sent)
{
    if (window == HWND_BROADCAST) {
        // Every top-level window of ours, hidden ones too. The handles are
        // taken first: a procedure may destroy windows while it runs.
        std::vector<HWND> targets;
        win32ForEachWindow([&](Win32Window &each) { targets.push_back(each.handle); });
        for (HWND target : targets)
            if (win32FindWindow(target))
                win32Send(target, message, wParam, lParam);
        sent.broadcast = true;
        sent.windows = targets.size();
        return 1;
    }
    // Another process's window cannot be called synchronously from here:
    // neither directly nor as part of a broadcast.
    if (!win32OurWindowOrFail(window)) {
        sent.refused = true;
        return 0;
    }
    return win32Send(window, message, wParam, lParam);
}

// Traces a broadcast or a refused send; a delivered one shows as the
// "send" line of the message it delivered.
void win32TraceSent(HWND window, UINT message, const Win32Sent &sent)
{
    if (sent.broadcast)
        PLAT_TRACE(PLAT_TRACE_MSG, "SendMessageA(HWND_BROADCAST, %s) to %zu windows",
                   platTraceMessageName(message).c_str(), sent.windows);
    else if (sent.refused)
        PLAT_TRACE(PLAT_TRACE_MSG, "SendMessageA(%p, %s) refused", static_cast<void *>(window),
                   platTraceMessageName(message).c_str());
}

// PostMessageA without its trace.
BOOL win32PostMessage(PlatApiCall &call, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (call.fails()) {
        // As when the receiver's queue refuses the message: nothing is posted.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window == HWND_BROADCAST) {
        // Every top-level window of the display: ours directly, the others'
        // through the X server (their own layer turns it into a post).
        win32ForEachWindow([&](Win32Window &each) { win32PostLocal(each.handle, message, wParam, lParam); });
        for (HWND target : x11BroadcastTargets())
            if (!win32FindWindow(target))
                x11PostMessage(target, message, wParam, lParam);
    } else {
        switch (window ? win32ClassifyWindow(window) : Win32HandleKind::Ours) {
        case Win32HandleKind::Ours: // or the thread, for a null window
            win32PostLocal(window, message, wParam, lParam);
            return TRUE;
        case Win32HandleKind::Foreign:
            x11PostMessage(window, message, wParam, lParam);
            break;
        case Win32HandleKind::Invalid:
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    // As on Win32 the message is in the receiver's queue once the post
    // returns: wait until the server has delivered it (the poster may exit
    // at once, and a later post of ours must not overtake it).
    x11Sync();
    return TRUE;
}

// PostQuitMessage without its trace.
void win32PostQuitMessage(int exitCode)
{
    {
        std::lock_guard<std::mutex> guard(s_queue.lock);
        s_queue.quit = true;
        s_queue.quitCode = exitCode;
    }
    x11Wake();
}

} // namespace

extern "C" {

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    PlatApiEntry entry;
    BOOL found = win32PeekMessage(msg, window, filterMin, filterMax, remove);
    if (found)
        win32TraceRetrieved("PeekMessageA", *msg);
    return found;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    PlatApiCall call("GetMessageA");
    BOOL result = win32GetMessage(call, msg, window, filterMin, filterMax);
    if (result != -1)
        win32TraceRetrieved("GetMessageA", *msg);
    return result;
}

LRESULT WINAPI DispatchMessageA(const MSG *msg)
{
    PlatApiEntry entry;
    bool delivered = false;
    LRESULT result = win32DispatchMessage(msg, delivered);
    // A delivered message shows as its "send" line.
    if (!delivered)
        PLAT_TRACE(PLAT_TRACE_MSG, "DispatchMessageA(%p, %s) to no window of ours",
                   static_cast<void *>(msg ? msg->hwnd : nullptr),
                   msg ? platTraceMessageName(msg->message).c_str() : "NULL");
    return result;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatApiEntry entry;
    Win32Sent sent;
    LRESULT result = win32SendMessage(window, message, wParam, lParam, sent);
    win32TraceSent(window, message, sent);
    return result;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatApiCall call("PostMessageA");
    BOOL result = win32PostMessage(call, window, message, wParam, lParam);
    PLAT_TRACE(PLAT_TRACE_MSG, "PostMessageA(%p, %s, %#lx, %#lx) = %s", static_cast<void *>(window),
               platTraceMessageName(message).c_str(), static_cast<unsigned long>(wParam),
               static_cast<unsigned long>(lParam), platTraceBool(result).c_str());
    return result;
}

void WINAPI PostQuitMessage(int exitCode)
{
    PlatApiEntry entry;
    win32PostQuitMessage(exitCode);
    PLAT_TRACE(PLAT_TRACE_MSG, "PostQuitMessage(%d)", exitCode);
}

} // extern "C"
