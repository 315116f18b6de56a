// Waiting for work without using the processor: poll() on the X connection
// and on a wake pipe, through which a post from another thread ends a wait.
#include "x11/wait.h"

#include "lifecycle.h"
#include "x11/display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>

namespace {

struct X11WaitState {
    int wakeRead = -1, wakeWrite = -1;
    std::atomic<bool> waiting{false};
};

X11WaitState s_wait;

// Closes the wake pipe when the library carrying the layer is unloaded.
void x11CloseWakePipe()
{
    for (int *fd : {&s_wait.wakeRead, &s_wait.wakeWrite}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// The pipe that lets a post from another thread end a blocked wait; made
// by the waiting thread before it first announces a wait.
void x11EnsureWakePipe()
{
    if (s_wait.wakeRead >= 0)
        return;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        s_wait.wakeRead = fds[0];
        s_wait.wakeWrite = fds[1];
        platAtUnload(x11CloseWakePipe);
    }
}

} // namespace

void x11AnnounceWait(bool waiting)
{
    if (waiting)
        x11EnsureWakePipe();
    s_wait.waiting.store(waiting);
}

void x11Wake()
{
    // Only needed while a thread waits: a post otherwise costs no write.
    if (s_wait.waiting.load() && s_wait.wakeWrite >= 0) {
        char byte = 1;
        ssize_t written = write(s_wait.wakeWrite, &byte, 1);
        (void)written; // a full pipe wakes the waiter just as well
    }
}

void x11WaitForWork()
{
    Display *display = x11Display();
    x11EnsureWakePipe();
    // Flushing may read events into Xlib's queue, where poll() would not see
    // them: flush and read whatever has arrived first, then block only when
    // nothing is queued.
    if (display && XEventsQueued(display, QueuedAfterFlush) > 0)
        return;
    pollfd fds[2];
    int count = 0;
    if (display)
        fds[count++] = {ConnectionNumber(display), POLLIN, 0};
    if (s_wait.wakeRead >= 0)
        fds[count++] = {s_wait.wakeRead, POLLIN, 0};
    if (count == 0)
        return;
    poll(fds, static_cast<nfds_t>(count), -1);
    char drain[64];
    while (s_wait.wakeRead >= 0 && read(s_wait.wakeRead, drain, sizeof drain) > 0) {
    }
}
