/*
 * Counts the X server's clients by sending an X-Resource QueryClients request through Xlib's
 * internal request macros. awaitServerClients polls that count until it reaches an expected value.
 */
#include "server_clients.h"

#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>
#include <unistd.h>

int serverClients(Display *dpy) // the name Xlib's request macros expect
{
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (!XQueryExtension(dpy, "X-Resource", &opcode, &firstEvent, &firstError))
        return -1;
    LockDisplay(dpy);
    xXResQueryClientsReq *request = nullptr;
    GetReq(XResQueryClients, request);
    request->reqType = static_cast<CARD8>(opcode);
    request->XResReqType = X_XResQueryClients;
    xXResQueryClientsReply reply{};
    int clients = -1;
    // Only the fixed part of the reply is read here. The per-client records that follow are
    // skipped with _XEatDataWords, so the next reply lines up.
    if (_XReply(dpy, reinterpret_cast<xReply *>(&reply), 0, xFalse)) {
        clients = static_cast<int>(reply.num_clients);
        _XEatDataWords(dpy, reply.length);
    }
    UnlockDisplay(dpy);
    SyncHandle();
    return clients;
}

int awaitServerClients(Display *display, int expected)
{
    int clients = serverClients(display);
    // This waits at most 500 turns of 10 ms, about five seconds.
    for (int turn = 0; turn < 500 && clients != expected; ++turn) {
        usleep(10000);
        clients = serverClients(display);
    }
    return clients;
}
