// Waiting for work without using the processor: poll() on the X
// connection and on a wake pipe that a post from another thread writes to.
#ifndef PLAT_X11_WAIT_H
#define PLAT_X11_WAIT_H

// Tells whether a thread is about to wait (set before its last look at the
// queue), so that a post knows to wake it.
void x11AnnounceWait(bool waiting);

// Ends a wait in progress (or the next one, when announced). Any thread.
void x11Wake();

// Blocks until an X event has arrived or x11Wake was called.
void x11WaitForWork();

#endif
