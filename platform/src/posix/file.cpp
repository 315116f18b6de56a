// The host's file system for the Win32 tier: lookups, folders, listings,
// open files and the copy that never loses the file it replaces.
#include "posix/file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

namespace {

// Modes of what the driver makes: the user's alone.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

// The start of the name of a copy's temporary file.
constexpr char kCopyPrefix[] = ".w32copy-";

// The errno of the call that just failed, a spent quota told as a full disk.
int posixError()
{
    return errno == EDQUOT ? ENOSPC : errno;
}

// A host time as the driver reports it.
PosixTime posixTimeOf(const struct timespec &time)
{
    return PosixTime{static_cast<int64_t>(time.tv_sec), time.tv_nsec};
}

// The driver's view of a host object.
PosixFileInfo posixInfoOf(const struct stat &host)
{
    PosixFileInfo info;
    info.kind = S_ISREG(host.st_mode) ? PosixKind::File : S_ISDIR(host.st_mode) ? PosixKind::Folder : PosixKind::Other;
    info.link = S_ISLNK(host.st_mode);
    info.ownerWritable = (host.st_mode & S_IWUSR) != 0;
    info.size = static_cast<uint64_t>(host.st_size);
    info.changed = posixTimeOf(host.st_ctim);
    info.accessed = posixTimeOf(host.st_atim);
    info.modified = posixTimeOf(host.st_mtim);
    info.device = static_cast<uint64_t>(host.st_dev);
    info.inode = static_cast<uint64_t>(host.st_ino);
    return info;
}

// The host name of the extended attribute `name`, in the user namespace,
// made on the stack: listings read one per entry. Our names are short
// constants; a longer one would be cut.
class PosixXattrName {
public:
    explicit PosixXattrName(const char *name) noexcept
    {
        const size_t length = strnlen(name, sizeof m_text - sizeof kPrefix);
        std::memcpy(m_text, kPrefix, sizeof kPrefix - 1);
        std::memcpy(m_text + sizeof kPrefix - 1, name, length);
        m_text[sizeof kPrefix - 1 + length] = '\0';
    }
    const char *c_str() const noexcept { return m_text; }

private:
    static constexpr char kPrefix[] = "user.";
    char m_text[64];
};

// An extended attribute's value out of what getxattr gave: 0 or errno.
int posixXattrValue(ssize_t size, const char *buffer, std::string &value)
{
    if (size < 0)
        return errno;
    value.assign(buffer, static_cast<size_t>(size));
    return 0;
}

// Linux 6.13's getxattrat(), which neither the C library nor its headers
// know yet: the same number on every architecture. Its argument block, as
// the kernel lays it out.
constexpr long kGetxattrat = 464;
struct PosixXattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

// False once the kernel has answered that it has no getxattrat().
std::atomic<bool> s_posixHasGetxattrat{true};

// Opens `path` with `flags` without waiting, and keeps the descriptor only
// when it is a regular file, waiting again from then on. 0 or errno.
int posixOpenRegular(const std::string &path, int flags, int &file)
{
    file = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, kPrivateFileMode);
    if (file < 0)
        return posixError();
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(file);
        file = -1;
        return ENODEV;
    }
    fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

// True when `a` and `b` are one object.
bool posixSameObject(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder part of a host path, with its last slash.
std::string posixFolderOf(const std::string &path)
{
    return path.substr(0, path.rfind('/') + 1);
}

// Removes the temporary files of copies into `folder` whose writers are
// gone. A writer keeps its file locked while it lives; a process killed
// while copying has released it.
void posixRemoveStaleCopies(const std::string &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    const int at = dirfd(dir);
    while (dirent *entry = readdir(dir)) {
        if (!posixIsOwnTemporaryName(entry->d_name))
            continue;
        int file = openat(at, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (file < 0)
            continue;
        struct stat opened, named;
        if (flock(file, LOCK_EX | LOCK_NB) == 0 && fstat(file, &opened) == 0 &&
            fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && posixSameObject(opened, named))
            unlinkat(at, entry->d_name, 0);
        close(file);
    }
    closedir(dir);
}

// Makes a copy's temporary file in `folder`, locked for as long as it is
// open; its path in `temp`. The open file, or -1 with errno set.
int posixMakeCopyTemporary(const std::string &folder, std::string &temp)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = folder + kCopyPrefix + "XXXXXX";
        int out = mkostemp(temp.data(), O_CLOEXEC); // made 0600
        if (out < 0)
            return -1;
        // Between its making and its lock another copy may have taken it
        // for a stale one and removed it: then make another.
        struct stat opened, named;
        if (flock(out, LOCK_EX) == 0 && fstat(out, &opened) == 0 && lstat(temp.c_str(), &named) == 0 &&
            posixSameObject(opened, named))
            return out;
        close(out);
    }
    errno = EAGAIN;
    return -1;
}

// Copies all that `in` (described by `source`) holds into `out` and gives
// it the source's permission bits and last-write time and the extended
// attribute of `mode`; on the disk first when it is to replace a file. 0 or errno.
int posixFillCopy(int in, const struct stat &source, int out, const PosixCopyMode &mode)
{
    int error = 0;
    char chunk[65536];
    while (!error) {
        ssize_t got = read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got == 0 ? 0 : EIO;
            break;
        }
        error = posixWrite(out, chunk, static_cast<size_t>(got));
    }
    if (error)
        return error;
    // The extended attribute before the permission bits: a read-only file
    // takes none from its owner. A file system that keeps none loses it.
    if (mode.xattr.name) {
        struct stat made;
        if (fstat(out, &made) != 0)
            return posixError();
        error = posixWriteXattr(out, mode.xattr.name, mode.xattr.value(static_cast<uint64_t>(made.st_ino)));
        if (error != 0 && error != ENOTSUP && error != EOPNOTSUPP)
            return error;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    if (fchmod(out, source.st_mode & 0777) != 0 || futimens(out, times) != 0)
        return posixError();
    // Only data known to be on the disk may take an old file's place; a new
    // name loses nothing when the machine stops before the data is written.
    if (mode.replace && fsync(out) != 0)
        return posixError();
    return 0;
}

// Gives the copy `temp` the name `target`: over what is there with
// `replace`, else only where nothing has it. 0 or errno.
int posixPlaceCopy(const std::string &temp, const std::string &target, bool replace)
{
    if (replace)
        return rename(temp.c_str(), target.c_str()) == 0 ? 0 : posixError();
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return posixError();
    // A file system without that rename: a new link fails where the name is
    // taken just the same.
    if (link(temp.c_str(), target.c_str()) != 0)
        return posixError();
    unlink(temp.c_str());
    return 0;
}

} // namespace

int posixStat(const std::string &path, PosixFileInfo &info, bool follow)
{
    struct stat host;
    if ((follow ? stat(path.c_str(), &host) : lstat(path.c_str(), &host)) != 0)
        return errno;
    info = posixInfoOf(host);
    return 0;
}

int posixOpenFolder(const std::string &path)
{
    return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int posixStatAt(int folder, const std::string &name, PosixFileInfo &info)
{
    struct stat host;
    if (fstatat(folder, name.c_str(), &host, 0) != 0)
        return errno;
    info = posixInfoOf(host);
    return 0;
}

bool posixIsFolder(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool posixExists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

namespace {

// A name's place in byte order, as far as eight of its bytes from `from`
// tell it: those bytes as a big-endian number, the missing ones 0 (below
// every byte a name may hold).
uint64_t posixOrderKey(const std::string &name, size_t from)
{
    uint64_t key = 0;
    for (size_t i = from; i < from + 8; ++i)
        key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
}

// `names` in byte order, and `inodes` (when not null) in the same order. They
// are sorted by a number made of the eight bytes after the prefix they all
// share, the whole names compared only where those are the same: moving
// strings about and comparing them byte by byte cost a listing more than its
// names' own work.
std::vector<std::string> posixSortedNames(std::vector<std::string> names, std::vector<uint64_t> *inodes)
{
    if (names.empty())
        return names;
    size_t common = names[0].size();
    for (const std::string &name : names) {
        size_t i = 0;
        while (i < common && i < name.size() && name[i] == names[0][i])
            ++i;
        common = i;
    }
    struct Keyed {
        uint64_t key;
        uint32_t index;
    };
    std::vector<Keyed> order(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        order[i] = Keyed{posixOrderKey(names[i], common), static_cast<uint32_t>(i)};
    std::sort(order.begin(), order.end(), [&names](const Keyed &a, const Keyed &b) {
        return a.key != b.key ? a.key < b.key : names[a.index] < names[b.index];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Keyed &keyed : order)
        sorted.push_back(std::move(names[keyed.index]));
    if (inodes) {
        std::vector<uint64_t> byName(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            byName[i] = (*inodes)[order[i].index];
        inodes->swap(byName);
    }
    return sorted;
}

} // namespace

std::vector<std::string> posixFolderNames(const std::string &path, std::vector<uint64_t> *inodes)
{
    std::vector<std::string> names;
    if (inodes)
        inodes->clear();
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const char *name = entry->d_name;
            const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
            // Our own temporary files, told without making a string of every name.
            if (!dots && std::strncmp(name, kCopyPrefix, sizeof kCopyPrefix - 1) != 0) {
                names.emplace_back(name);
                if (inodes)
                    inodes->push_back(static_cast<uint64_t>(entry->d_ino));
            }
        }
        closedir(dir);
    }
    return posixSortedNames(std::move(names), inodes);
}

int posixBirthTime(const std::string &path, PosixTime &born)
{
    struct statx host;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &host) != 0)
        return errno;
    if (!(host.stx_mask & STATX_BTIME))
        return ENODATA;
    born = PosixTime{static_cast<int64_t>(host.stx_btime.tv_sec), static_cast<long>(host.stx_btime.tv_nsec)};
    return 0;
}

bool posixIsOwnTemporaryName(const std::string &name)
{
    return name.compare(0, sizeof kCopyPrefix - 1, kCopyPrefix) == 0;
}

PosixFolderLock::PosixFolderLock(const std::string &path)
    : m_folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_folder >= 0)
        flock(m_folder, LOCK_EX);
}

PosixFolderLock::~PosixFolderLock()
{
    if (m_folder >= 0)
        close(m_folder); // the lock goes with it
}

int posixMakeFolder(const std::string &path)
{
    return mkdir(path.c_str(), kPrivateFolderMode) == 0 ? 0 : posixError();
}

int posixSetWritable(const std::string &path, bool writable)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return errno;
    mode_t mode = writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    return chmod(path.c_str(), mode & 07777) == 0 ? 0 : errno;
}

int posixReadXattr(const std::string &path, const char *name, std::string &value)
{
    char buffer[255];
    return posixXattrValue(getxattr(path.c_str(), PosixXattrName(name).c_str(), buffer, sizeof buffer), buffer, value);
}

int posixReadXattr(int file, const char *name, std::string &value)
{
    char buffer[255];
    return posixXattrValue(fgetxattr(file, PosixXattrName(name).c_str(), buffer, sizeof buffer), buffer, value);
}

int posixReadXattrAt(int folder, const std::string &folderPath, const std::string &entry, const char *name,
                     std::string &value)
{
    if (s_posixHasGetxattrat.load(std::memory_order_relaxed)) {
        char buffer[255];
        PosixXattrArgs args{reinterpret_cast<uintptr_t>(buffer), sizeof buffer, 0};
        const long size =
            syscall(kGetxattrat, folder, entry.c_str(), 0, PosixXattrName(name).c_str(), &args, sizeof args);
        if (size >= 0 || (errno != ENOSYS && errno != EPERM))
            return posixXattrValue(static_cast<ssize_t>(size), buffer, value);
        // ENOSYS: an older kernel. EPERM: a filter that refuses system calls
        // it does not know, or an object that takes none (asked again below).
        if (errno == ENOSYS)
            s_posixHasGetxattrat.store(false, std::memory_order_relaxed);
    }
    // The whole path, made on the stack where it fits: this is every entry's
    // path on a kernel without getxattrat().
    char path[PATH_MAX];
    if (folderPath.size() + 1 + entry.size() >= sizeof path)
        return posixReadXattr(folderPath + "/" + entry, name, value);
    std::memcpy(path, folderPath.data(), folderPath.size());
    path[folderPath.size()] = '/';
    std::memcpy(path + folderPath.size() + 1, entry.c_str(), entry.size() + 1);
    char buffer[255];
    return posixXattrValue(getxattr(path, PosixXattrName(name).c_str(), buffer, sizeof buffer), buffer, value);
}

int posixWriteXattr(const std::string &path, const char *name, const std::string &value)
{
    return setxattr(path.c_str(), PosixXattrName(name).c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int posixWriteXattr(int file, const char *name, const std::string &value)
{
    return fsetxattr(file, PosixXattrName(name).c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int posixRemoveFile(const std::string &path)
{
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

int posixOpenFile(const std::string &path, PosixOpenMode mode, int &file)
{
    int flags = mode.write ? (mode.read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (mode.create)
        flags |= mode.exclusive ? O_CREAT | O_EXCL : O_CREAT;
    if (mode.truncate)
        flags |= O_TRUNC;
    return posixOpenRegular(path, flags, file);
}

int posixRead(int file, void *buffer, size_t size, size_t &got)
{
    got = 0;
    while (got < size) {
        ssize_t done = read(file, static_cast<char *>(buffer) + got, size - got);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        if (done == 0)
            break; // the end of the file
        got += static_cast<size_t>(done);
    }
    return 0;
}

int posixWrite(int file, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t done = write(file, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return posixError();
        if (done == 0)
            return ENOSPC;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return 0;
}

void posixClose(int file)
{
    close(file);
}

int posixCopyFile(const std::string &source, const std::string &target, const PosixCopyMode &mode)
{
    int in = -1;
    if (int error = posixOpenRegular(source, O_RDONLY, in))
        return error;
    struct stat info;
    if (fstat(in, &info) != 0) {
        int error = errno;
        close(in);
        return error;
    }
    const std::string folder = posixFolderOf(target);
    posixRemoveStaleCopies(folder);
    std::string temp;
    int out = posixMakeCopyTemporary(folder, temp);
    if (out < 0) {
        int error = posixError();
        close(in);
        return error;
    }
    int error = posixFillCopy(in, info, out, mode);
    close(in);
    if (!error)
        error = posixPlaceCopy(temp, target, mode.replace);
    if (error)
        unlink(temp.c_str());
    // Closed only now: the lock tells other copies that the file is in use.
    if (close(out) != 0 && !error)
        error = posixError();
    return error;
}
