// The host's fork handlers (fork.h).
#include "posix/fork.h"

#include <pthread.h>

bool posixAtFork(void (*prepare)(), void (*parent)(), void (*child)())
{
    return pthread_atfork(prepare, parent, child) == 0;
}
