#include "small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace installtest {

namespace {

// Who started the program, before any namespace changed it.
const uid_t s_startUser = geteuid();
const gid_t s_startGroup = getegid();

// Writes `text` into a file of /proc; false when refused.
bool writeProcFile(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Moves the program into a mount namespace of its own, once: directly as
// root, else through a user namespace where the kernel allows one. Empty
// when done, else why not.
const std::string &enterPrivateMounts()
{
    static const std::string problem = []() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) {
            std::string direct = std::strerror(errno);
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return "unshare: " + direct + "; with a user namespace: " + std::strerror(errno);
            writeProcFile("/proc/self/setgroups", "deny");
            if (!writeProcFile("/proc/self/uid_map", "0 " + std::to_string(s_startUser) + " 1") ||
                !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(s_startGroup) + " 1"))
                return "cannot map the user into its namespace";
        }
        // Mounts made from here on must not reach the namespace we came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        return {};
    }();
    return problem;
}

} // namespace

SmallDisk::~SmallDisk()
{
    if (!folder_.empty())
        umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::mount(const std::string &folder, size_t bytes, size_t entries)
{
    // A folder takes no page of a tmpfs: only a count of entries fills it up for mkdir.
    const std::string count = entries ? ",nr_inodes=" + std::to_string(entries + 1) : "";
    return mountOver(folder, "tmpfs", "size=" + std::to_string(bytes) + count + ",mode=0700");
}

bool SmallDisk::mountWithoutExtendedAttributes(const std::string &folder)
{
    return mountOver(folder, "ramfs", "mode=0700");
}

bool SmallDisk::mountOver(const std::string &folder, const char *type, const std::string &options)
{
    problem_ = enterPrivateMounts();
    if (!problem_.empty())
        return false;
    if (::mount(type, folder.c_str(), type, MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        problem_ = "mount over " + folder + ": " + std::strerror(errno);
        return false;
    }
    folder_ = folder;
    return true;
}

bool smallDiskMayBeSkipped()
{
    return s_startUser != 0;
}

} // namespace installtest
