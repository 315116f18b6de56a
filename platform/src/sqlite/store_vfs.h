// The registry store's file layer: SQLite's own for this system, except that
// the log's writes of one commit go to the system in one call.
//
// SQLite writes each page of a commit to the log as two writes (the frame's
// header, then the page), a dozen system calls for a three-page commit. Here
// the log's writes are gathered while SQLite appends them and handed to the
// system at the commit's sync, before the commit is published to other
// processes (SQLite syncs before it writes the new log header into the
// shared index), so what a returned commit wrote is the system's, as before.
// The store runs with `synchronous=FULL` and `checkpoint_fullfsync` so that
// SQLite asks for that sync: a commit's sync (SQLITE_SYNC_NORMAL) only hands
// the gathered writes to the system; a checkpoint's or a flush's
// (SQLITE_SYNC_FULL) also waits for the disk, as it did before.
#ifndef PLAT_SQLITE_STORE_VFS_H
#define PLAT_SQLITE_STORE_VFS_H

// The name of the file layer to open the store with, registered with SQLite
// from the first call until the matching sqliteStoreVfsRelease(); null when
// SQLite has no file layer of its own to build on (nothing opens then).
const char *sqliteStoreVfsAcquire();

// Ends one sqliteStoreVfsAcquire() whose connection is closed; the last one
// takes the file layer out of SQLite's list, so that a library carrying the
// layer leaves none of its own behind when unloaded.
void sqliteStoreVfsRelease();

#endif
