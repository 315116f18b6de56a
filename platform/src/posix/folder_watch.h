// Host folders watched for the names added to them and taken from them, by
// whatever process: the kernel tells of each change as it is made (inotify),
// so that no clock and no time stamp decides what was seen. A watch lasts
// until it is ended or the kernel ends it. The caller serialises the calls
// (one lock of its own around each). The descriptor they share is
// close-on-exec and given back when the library that carries the layer is
// unloaded, and a forked child never reads its parent's: there every watch
// has ended.
#ifndef PLAT_POSIX_FOLDER_WATCH_H
#define PLAT_POSIX_FOLDER_WATCH_H

#include "posix/file.h"

#include <cstdint>
#include <string>
#include <vector>

// One watch; never the same number twice in a process.
using PosixWatch = int64_t;

// A change the kernel told of.
struct PosixFolderChange {
    enum class Kind {
        Added,   // `name` came into the folder (made, moved in, or moved over another)
        Removed, // `name` left it (removed, or moved away)
        Ended,   // the watch ended: the folder was removed, moved, or its file system unmounted
    };
    Kind kind = Kind::Added;
    PosixWatch watch = -1;
    std::string name; // host name; none for Ended. The driver's own temporary files are never told of.
};

// Starts watching the folder `path` (links followed); `info` is the folder
// watched, looked up when the watch began. -1 where the kernel refuses a
// watch (its limit of watches or of instances reached), where it cannot
// see every change (a network or user-space file system, changed from
// elsewhere too) or `path` is no folder.
PosixWatch posixWatchFolder(const std::string &path, PosixFileInfo &info);

// Ends a watch; one ended already is left alone.
void posixEndWatch(PosixWatch watch);

// The changes told since the last call, in the order they were made,
// appended to `changes`. False when some were lost: the kernel's queue was
// full, or the watches were the parent's of a forked child. Every watch has
// ended then, without a change telling so.
bool posixFolderChanges(std::vector<PosixFolderChange> &changes);

#endif
