// The layer's life inside its host. The layer is either part of the program
// itself or of a library that the program loads and may unload again; in the
// second case everything it took from the process (the display connection
// and what lives on it, descriptors, memory) is given back at the unload.
#ifndef PLAT_LIFECYCLE_H
#define PLAT_LIFECYCLE_H

// Where the program's executable is mapped (its module handle); null when
// unknown.
void *platProgramBase();

// True when the layer is linked into the program itself rather than into a
// shared library. Process-wide settings (Xlib's error handler) belong to the
// program: only then does the layer take them.
bool platLayerInProgram();

// Has `release` called when the library that carries the layer is unloaded,
// before the layer's own state goes away; releases run in the reverse order
// of their registration, so what was taken last is given back first. Call it
// right after taking the resource, never during static initialisation; any
// thread. Does
// nothing inside the program: the process's end gives everything back, and
// the program may call the layer until then (from its own destructors too).
void platAtUnload(void (*release)());

// Has `prepare` called in the thread that forks, right before the fork, and
// `done` in both processes right after it, so that a lock the layer holds in
// another thread is never inherited held. The C library forgets the pair
// when the library that carries the layer is unloaded.
void platAtFork(void (*prepare)(), void (*done)());

// This process's id, without a system call each time: kept from the first
// call and taken anew in the child of every fork() (a child made by a bare
// clone() or _Fork(), which run no fork handlers, still sees its parent's).
long platProcessId();

#endif
