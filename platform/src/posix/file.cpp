// The host's file system for the Win32 tier: lookups, folders, listings,
// open files and the copy that never loses the file it replaces.
#include "posix/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Modes of what the driver makes: the user's alone.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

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
    info.kind = S_ISREG(host.st_mode) ? PosixKind::File : S_ISDIR(host.st_mode) ? PosixKind::Folder
                                                                                 : PosixKind::Other;
    info.ownerWritable = (host.st_mode & S_IWUSR) != 0;
    info.size = static_cast<uint64_t>(host.st_size);
    info.changed = posixTimeOf(host.st_ctim);
    info.accessed = posixTimeOf(host.st_atim);
    info.modified = posixTimeOf(host.st_mtim);
    info.device = static_cast<uint64_t>(host.st_dev);
    info.inode = static_cast<uint64_t>(host.st_ino);
    return info;
}

// The extended attribute that holds the note `name`.
std::string posixXattrName(const char *name)
{
    return std::string("user.") + name;
}

// A note's value out of what getxattr gave: 0 or errno.
int posixXattrValue(ssize_t size, const char *buffer, std::string &value)
{
    if (size < 0)
        return errno;
    value.assign(buffer, static_cast<size_t>(size));
    return 0;
}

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

// Copies all that `in` holds into `out` and puts it on the disk with the
// permission bits of `mode`; 0 or errno. `out` is closed in every case.
int posixFillCopy(int in, int out, mode_t mode)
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
    // Only data known to be on the disk may take the old file's place.
    if (!error && (fchmod(out, mode & 0777) != 0 || fsync(out) != 0))
        error = posixError();
    if (close(out) != 0 && !error)
        error = posixError();
    return error;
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

std::vector<std::string> posixFolderNames(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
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
    return posixXattrValue(getxattr(path.c_str(), posixXattrName(name).c_str(), buffer, sizeof buffer), buffer,
                         value);
}

int posixReadXattr(int file, const char *name, std::string &value)
{
    char buffer[255];
    return posixXattrValue(fgetxattr(file, posixXattrName(name).c_str(), buffer, sizeof buffer), buffer, value);
}

int posixWriteXattr(const std::string &path, const char *name, const std::string &value)
{
    return setxattr(path.c_str(), posixXattrName(name).c_str(), value.data(), value.size(), 0) == 0 ? 0
                                                                                                         : errno;
}

int posixWriteXattr(int file, const char *name, const std::string &value)
{
    return fsetxattr(file, posixXattrName(name).c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int posixRemoveFile(const std::string &path)
{
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

int posixOpenFile(const std::string &path, PosixOpenMode mode, int &file)
{
    int flags = mode.write ? (mode.read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (mode.create)
        flags |= O_CREAT;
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

int posixCopyOver(const std::string &source, const std::string &target)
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
    std::string temp = target.substr(0, target.rfind('/') + 1) + ".w32copy-XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC); // made 0600
    if (out < 0) {
        int error = posixError();
        close(in);
        return error;
    }
    int error = posixFillCopy(in, out, info.st_mode);
    close(in);
    if (!error && rename(temp.c_str(), target.c_str()) != 0)
        error = posixError();
    if (error)
        unlink(temp.c_str());
    return error;
}
