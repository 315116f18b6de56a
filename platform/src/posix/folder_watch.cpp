// Folders watched through inotify: one instance per process, made at the
// first watch, closed at the unload of the library that carries the layer.
#include "posix/folder_watch.h"

#include "lifecycle.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// What a watch is told of: names coming and going, and the folder's own end.
constexpr uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The events after which a watch tells nothing more of its folder's path: a
// folder moved away is watched on where it went.
constexpr uint32_t kWatchEnds = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// The largest event the kernel gives.
constexpr size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;

// The process's instance. The callers serialise every call.
struct PosixWatches {
    int instance = -1;      // the inotify descriptor; -1 when none
    long owner = 0;         // the process that made it
    int64_t generation = 0; // of the instance: the high half of its watches' numbers
    bool lost = false;      // watches ended unseen, not yet told
};

PosixWatches s_watches;

// Closes the instance; its watches end with it.
void posixCloseInstance()
{
    if (s_watches.instance >= 0)
        close(s_watches.instance);
    s_watches.instance = -1;
}

// The instance that a forked child inherited is its parent's: reading it
// would take the parent's events. The child's copy is closed unread.
void posixLeaveParentsInstance()
{
    if (s_watches.instance >= 0 && s_watches.owner != platProcessId()) {
        posixCloseInstance();
        s_watches.lost = true;
    }
}

// Makes the process's instance; false where the kernel refuses one.
bool posixOpenInstance()
{
    s_watches.instance = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s_watches.instance < 0)
        return false;
    s_watches.owner = platProcessId();
    ++s_watches.generation;
    static const bool registered = [] {
        platAtUnload(posixCloseInstance);
        return true;
    }();
    (void)registered;
    return true;
}

// The number of the kernel's watch `descriptor` of the current instance.
PosixWatch posixWatchNumber(int descriptor)
{
    return (s_watches.generation << 32) | static_cast<uint32_t>(descriptor);
}

// Adds the change `event` tells of to `changes`.
void posixNoteChange(const inotify_event &event, std::vector<PosixFolderChange> &changes)
{
    const PosixWatch watch = posixWatchNumber(event.wd);
    if (event.mask & kWatchEnds) {
        changes.push_back(PosixFolderChange{PosixFolderChange::Kind::Ended, watch, {}});
        return;
    }
    if (event.len == 0 || posixIsOwnTemporaryName(event.name))
        return;
    const bool added = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    changes.push_back(PosixFolderChange{added ? PosixFolderChange::Kind::Added : PosixFolderChange::Kind::Removed,
                                        watch, event.name});
}

// Magic numbers of local file systems that <linux/magic.h> leaves out.
constexpr uint32_t kZfsMagic = 0x2FC12FC1, kBcachefsMagic = 0xCA451A4E, kNtfs3Magic = 0x7366746E;

// True when every change to the file system of the folder open as `folder`
// passes through this machine's kernel, which then tells of it: disks and
// memory. A network or user-space file system is changed from elsewhere
// unseen, so its folders are never watched.
bool posixKernelSeesEveryChange(int folder)
{
    struct statfs host;
    if (fstatfs(folder, &host) != 0)
        return false;
    switch (static_cast<uint32_t>(host.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case kZfsMagic:
    case kBcachefsMagic:
    case kNtfs3Magic:
        return true;
    default:
        return false;
    }
}

// Watches the folder open as `folder`, whose path is `path` and which
// `info` describes: the kernel's watch, or -1.
int posixAddWatch(int folder, const std::string &path, const PosixFileInfo &info)
{
    // Through the open folder: the one looked up, whatever its path names meanwhile.
    char opened[40];
    std::snprintf(opened, sizeof opened, "/proc/self/fd/%d", folder);
    int descriptor = inotify_add_watch(s_watches.instance, opened, kWatchedChanges);
    if (descriptor >= 0 || errno != ENOENT)
        return descriptor;
    // No /proc: by its path, kept only when that names the folder still.
    descriptor = inotify_add_watch(s_watches.instance, path.c_str(), kWatchedChanges);
    PosixFileInfo named;
    if (descriptor >= 0 && (posixStat(path, named) != 0 || named.device != info.device || named.inode != info.inode)) {
        inotify_rm_watch(s_watches.instance, descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

PosixWatch posixWatchFolder(const std::string &path, PosixFileInfo &info)
{
    posixLeaveParentsInstance();
    if (s_watches.instance < 0 && !posixOpenInstance())
        return -1;
    const int folder = posixOpenFolder(path);
    if (folder < 0)
        return -1;
    const int descriptor = posixStatAt(folder, ".", info) == 0 && posixKernelSeesEveryChange(folder)
                               ? posixAddWatch(folder, path, info)
                               : -1;
    posixClose(folder);
    return descriptor < 0 ? -1 : posixWatchNumber(descriptor);
}

void posixEndWatch(PosixWatch watch)
{
    if (s_watches.instance >= 0 && (watch >> 32) == s_watches.generation)
        inotify_rm_watch(s_watches.instance, static_cast<int>(watch & 0xffffffff));
}

bool posixFolderChanges(std::vector<PosixFolderChange> &changes)
{
    posixLeaveParentsInstance();
    if (s_watches.lost) {
        s_watches.lost = false;
        return false;
    }
    if (s_watches.instance < 0)
        return true;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = read(s_watches.instance, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return true;
        if (got <= 0) {
            posixCloseInstance(); // cannot be read: its watches are as good as ended
            return false;
        }
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const auto &event = *reinterpret_cast<const inotify_event *>(buffer + at);
            if (event.mask & IN_Q_OVERFLOW) {
                posixCloseInstance();
                return false;
            }
            posixNoteChange(event, changes);
            at += sizeof(inotify_event) + event.len;
        }
        // Room was left for the largest event: the queue was empty then.
        if (static_cast<size_t>(got) + kLargestEvent <= sizeof buffer)
            return true;
    }
}
