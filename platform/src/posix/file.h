// The host's file system, as the Win32 tier's files, folders and listings
// use it. Paths are host paths (the file system's bytes). Outcomes are errno
// values, 0 when done, with two kept apart for their callers: ENOSPC stands
// for every "no room" (a full disk or a spent quota), ENODEV for an object
// that is no regular file (a folder, FIFO, socket or device), which is never
// opened as a file. What this driver makes is the user's alone: folders 0700,
// files 0600. It knows nothing of Win32's rules.
#ifndef PLAT_POSIX_FILE_H
#define PLAT_POSIX_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a host path is.
enum class PosixKind { File, Folder, Other };

// A moment of the host's clock.
struct PosixTime {
    int64_t seconds = 0; // since 1970
    long nanoseconds = 0;
};

// What the host knows of an object.
struct PosixFileInfo {
    PosixKind kind = PosixKind::Other;
    bool link = false;          // a symbolic link, looked up without following it
    bool ownerWritable = false; // the owner's write permission bit
    uint64_t size = 0;
    PosixTime changed, accessed, modified;
    uint64_t device = 0, inode = 0; // the object's identity
};

// Looks `path` up, following a symbolic link at its end or not; 0 or errno.
int posixStat(const std::string &path, PosixFileInfo &info, bool follow = true);

// Opens the folder `path` as a place to look names up from (posixStatAt,
// posixReadXattrAt): a descriptor to close with posixClose, or -1.
int posixOpenFolder(const std::string &path);

// Looks up `name` in the folder open as `folder`, links followed; 0 or errno.
// A look-up from the folder walks one name, not the whole path.
int posixStatAt(int folder, const std::string &name, PosixFileInfo &info);

// True when `path` is an existing folder (links followed).
bool posixIsFolder(const std::string &path);

// True when something, even a dangling link, has the name `path`.
bool posixExists(const std::string &path);

// The names in folder `path`, "." and ".." and the driver's own temporary
// files left out, in byte order; empty when it cannot be read. With `inodes`,
// each name's inode number as the folder gives it (the entry's own, not
// that of what a link or a mount point leads to), by index.
std::vector<std::string> posixFolderNames(const std::string &path, std::vector<uint64_t> *inodes = nullptr);

// When the object `path` (links followed) was made, where the file system
// keeps that; 0 or errno (ENODATA where it keeps none).
int posixBirthTime(const std::string &path, PosixTime &born);

// True when `name` is one of the driver's own temporary files, which no
// listing shows and no lookup finds.
bool posixIsOwnTemporaryName(const std::string &name);

// Holds the folder `path` against other processes of the layer that change
// its entries (an advisory lock on the folder) for as long as it lives.
class PosixFolderLock {
public:
    explicit PosixFolderLock(const std::string &path);
    ~PosixFolderLock();
    PosixFolderLock(const PosixFolderLock &) = delete;
    PosixFolderLock &operator=(const PosixFolderLock &) = delete;

private:
    int m_folder = -1;
};

// Makes the folder `path` (its parent must exist), the user's alone.
int posixMakeFolder(const std::string &path);

// Gives the owner the right to write `path`, or takes every write right away.
int posixSetWritable(const std::string &path, bool writable);

// A short extended attribute of the user namespace (at most 255 bytes), kept
// with a host object under a name of the caller's; the driver gives it no
// meaning. 0 or errno: ENODATA for one the object has not, ENOTSUP where the
// file system keeps none.
int posixReadXattr(const std::string &path, const char *name, std::string &value);
int posixReadXattr(int file, const char *name, std::string &value);
// The same of `entry` in the folder open as `folder` whose path is
// `folderPath` (for kernels that cannot look it up from the folder).
int posixReadXattrAt(int folder, const std::string &folderPath, const std::string &entry, const char *name,
                     std::string &value);
int posixWriteXattr(const std::string &path, const char *name, const std::string &value);
int posixWriteXattr(int file, const char *name, const std::string &value);

// Removes the file (or link) `path`.
int posixRemoveFile(const std::string &path);

// How posixOpenFile opens.
struct PosixOpenMode {
    bool read = false;
    bool write = false;
    bool create = false;    // make a missing file, the user's alone
    bool truncate = false;  // empty what is there
    bool exclusive = false; // with create: fail with EEXIST when the name is taken
};

// Opens the regular file `path` into `file`, without ever waiting (on a FIFO
// that meanwhile took the name, say); 0 or errno.
int posixOpenFile(const std::string &path, PosixOpenMode mode, int &file);

// Reads into `buffer` until `size` bytes or the end of the file; `got` tells
// how many came. 0 or errno.
int posixRead(int file, void *buffer, size_t size, size_t &got);

// Writes all of `size` bytes; 0 or errno.
int posixWrite(int file, const void *data, size_t size);

// Closes an open file.
void posixClose(int file);

// An extended attribute to give a new file, by name and value; the value is
// made from the new file's inode number, known only once it is made.
struct PosixXattr {
    const char *name = nullptr; // none when null
    std::function<std::string(uint64_t inode)> value;
};

// How posixCopyFile puts the copy in place.
struct PosixCopyMode {
    bool replace = false; // take the place of an existing target; else EEXIST when there is one
    PosixXattr xattr;     // given to the copy before it shows (left out where none are kept)
};

// Copies the regular file `source` to `target`: the copy is written whole
// beside it, in the same folder, and shows under its name only then, never
// torn. An existing target is replaced only with `mode.replace`, and then
// the copy is on the disk before it takes the old file's place; a failure
// leaves the old file as it was and no fragment behind. Without it the copy
// takes the name only when no other object has it, atomically against
// other processes. The copy keeps the source's permission bits (its
// read-only state among them, never special ones) and its last-write time.
// Temporary files of earlier copies into the folder whose writers are gone
// are removed. 0 or errno.
int posixCopyFile(const std::string &source, const std::string &target, const PosixCopyMode &mode);

#endif
