// A real disk that fills up: a small tmpfs mounted over a folder, inside a
// mount namespace of this test program alone, so that nothing of it outlives
// the program whatever way it ends.
#ifndef TESTS_INSTALL_SMALL_DISK_H
#define TESTS_INSTALL_SMALL_DISK_H

#include <cstddef>
#include <string>

namespace installtest {

class SmallDisk {
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    ~SmallDisk();

    // Mounts a disk of `bytes` (whole pages) over the existing folder
    // `folder`, with room for `entries` files and folders besides its root
    // when not 0; false, with the reason in problem(), when it cannot.
    bool mount(const std::string &folder, size_t bytes, size_t entries = 0);
    // Mounts a disk that keeps no extended attributes (ramfs, of no set
    // size) over `folder`; false, with the reason in problem(), when it
    // cannot.
    bool mountWithoutExtendedAttributes(const std::string &folder);
    const std::string &problem() const { return problem_; }

private:
    // Mounts a file system of `type` with `options` over `folder`.
    bool mountOver(const std::string &folder, const char *type, const std::string &options);

    std::string folder_;
    std::string problem_;
};

// Whether a failure to make a small disk may be skipped: only where the
// program has no right to mount (not root). As root, as CI runs, it is a
// failure of the test.
bool smallDiskMayBeSkipped();

} // namespace installtest

// Makes a small disk over `folder` in the current test (mount's arguments),
// or skips the test where this machine cannot have one (never as root).
#define MOUNT_SMALL_DISK_OR_SKIP(disk, folder, ...)                                 \
    do {                                                                            \
        if (!(disk).mount((folder), __VA_ARGS__)) {                                 \
            if (::installtest::smallDiskMayBeSkipped())                             \
                GTEST_SKIP() << "no small disk without root: " << (disk).problem(); \
            FAIL() << "cannot mount a small disk as root: " << (disk).problem();    \
        }                                                                           \
    } while (false)

#endif
