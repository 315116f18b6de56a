// Watching one window's keyboard focus from outside, through a connection of
// its own, as another program on the display would see it.
#include <w32testsupport.h>

#include "x11/display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The focus watch's state: its thread and what it has seen.
struct FocusWatchState {
    std::thread thread;
    int stopPipe[2] = {-1, -1};
    std::mutex lock;
    std::string events; // 'i' the window got the focus, 'o' it lost it
    bool running = false;
};

FocusWatchState s_focusWatch;

// True for a focus event about the window itself (not the pointer's
// window, not a window below it, not a grab).
bool isOwnFocusChange(const XFocusChangeEvent &event)
{
    bool ownDetail =
        event.detail == NotifyAncestor || event.detail == NotifyInferior || event.detail == NotifyNonlinear;
    bool ownMode = event.mode == NotifyNormal || event.mode == NotifyWhileGrabbed;
    return ownDetail && ownMode;
}

// The watch thread: records focus changes until told to stop.
void focusWatchMain(Display *display, int stopFd)
{
    auto drain = [display] {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if ((event.type == FocusIn || event.type == FocusOut) && isOwnFocusChange(event.xfocus)) {
                std::lock_guard<std::mutex> guard(s_focusWatch.lock);
                s_focusWatch.events += event.type == FocusIn ? 'i' : 'o';
            }
        }
    };
    for (;;) {
        drain();
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents) {
            // A round trip: every event the server made before it is read.
            XSync(display, False);
            drain();
            break;
        }
    }
    XCloseDisplay(display);
}

} // namespace

extern "C" {

void w32testFocusWatchStart(HWND window)
{
    if (s_focusWatch.running || !window)
        return;
    x11Display(); // installs the layer's tolerant error handler first
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    if (pipe(s_focusWatch.stopPipe) != 0) {
        XCloseDisplay(display);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(s_focusWatch.lock);
        s_focusWatch.events.clear();
    }
    // Selected before returning, so that no change after Start is missed.
    XSelectInput(display, static_cast<Window>(reinterpret_cast<uintptr_t>(window)), FocusChangeMask);
    XSync(display, False);
    s_focusWatch.running = true;
    s_focusWatch.thread = std::thread(focusWatchMain, display, s_focusWatch.stopPipe[0]);
}

int w32testFocusWatchStop(char *events, int size)
{
    if (s_focusWatch.running) {
        char byte = 1;
        ssize_t written = write(s_focusWatch.stopPipe[1], &byte, 1);
        (void)written;
        s_focusWatch.thread.join();
        close(s_focusWatch.stopPipe[0]);
        close(s_focusWatch.stopPipe[1]);
        s_focusWatch.running = false;
    }
    std::lock_guard<std::mutex> guard(s_focusWatch.lock);
    if (events && size > 0) {
        size_t count = std::min(s_focusWatch.events.size(), static_cast<size_t>(size - 1));
        std::memcpy(events, s_focusWatch.events.data(), count);
        events[count] = '\0';
    }
    return static_cast<int>(s_focusWatch.events.size());
}

} // extern "C"
