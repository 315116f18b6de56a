// Counting the clients of the X server, for tests that must show that a
// connection was given back. Kept apart from <windows.h>, whose BOOL the X
// protocol headers define differently.
#ifndef TESTS_LIFECYCLE_SERVER_CLIENTS_H
#define TESTS_LIFECYCLE_SERVER_CLIENTS_H

#include <X11/Xlib.h>

// The number of clients connected to the X server, as its X-Resource
// extension counts them; -1 when the server cannot tell.
int serverClients(Display *display);

// Waits (bounded) until the server counts `expected` clients: it drops a
// closed connection when it next reads from it, not when the client closes.
// Returns the last count seen.
int awaitServerClients(Display *display, int expected);

#endif
