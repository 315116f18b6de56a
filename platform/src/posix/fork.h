// The host's fork, as the Win32 tier's process-wide locks see it.
#ifndef PLAT_POSIX_FORK_H
#define PLAT_POSIX_FORK_H

// Runs `prepare` in the forking thread before a fork, and `parent` and
// `child` after it in each process; false when the host refuses.
bool posixAtFork(void (*prepare)(), void (*parent)(), void (*child)());

#endif
