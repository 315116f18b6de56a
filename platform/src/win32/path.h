// Windows paths on the layer's drive folders. "C:\Program Files\x" names
// <root>/drive_c/Program Files/x, its ANSI names in UTF-8 there. Each
// component is looked up without regard to letter case, as Windows does,
// and by its short name too; a missing one is made with the case given.
// An entry made through the layer is given its short name then, kept in its
// extended attribute, so that later siblings never change it. The current folder of every
// process is the root of drive C, so "\x" and "x" both name <root>/drive_c/x.
//
// Drive C, the system drive, is made with a minimal Windows tree on first
// use; any other drive exists when its folder does.
#ifndef PLAT_WIN32_PATH_H
#define PLAT_WIN32_PATH_H

#include <windows.h>

#include "posix/file.h"
#include "pure/file_name.h"
#include "win32/file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// Where a parsed path lands on the host: the existing part resolved, the
// missing rest appended as written (in UTF-8).
struct Win32Resolved {
    std::string drive;               // host folder of the drive
    std::string host;                // host path of the whole path
    std::vector<std::string> onDisk; // host names of the components that exist
    size_t missingFrom = SIZE_MAX;   // index of the first missing component
    bool exists() const { return missingFrom == SIZE_MAX; }
};

// A path of a call, taken apart and looked up.
struct Win32Located {
    PureWinPath path;
    Win32Resolved resolved;
    // 0 when the whole path exists; FILE_NOT_FOUND when only the last
    // component is missing, PATH_NOT_FOUND when a folder on the way is.
    DWORD notFoundError = 0;
    // What the host knows of the object (links followed), when it exists and
    // hasInfo; a dangling link exists by name but has none.
    PosixFileInfo info;
    bool hasInfo = false;
    // False when a missing last component was looked for by its exact name
    // alone (Win32Lookup::ExactLast); win32SearchLast finishes the look-up.
    bool lastSearched = true;
};

// How win32Locate looks the last component up.
enum class Win32Lookup {
    Full,      // by its exact name, then without regard to case and by short name
    ExactLast, // by its exact name alone: a caller that makes it searches on, under the folder's lock
};

// Parses and resolves `text`; on failure sets the last error and returns
// false. A drive that does not exist fails with PATH_NOT_FOUND, and nothing
// is made. The exact host path is tried first, with one look-up; the
// components are walked without regard to case only when that fails.
bool win32Locate(const char *text, Win32Located &located, Win32Lookup lookup = Win32Lookup::Full);

// The host folder that holds the last component of a located path.
std::string win32ParentFolder(const Win32Located &located);
// The host name of the last component of a located path.
std::string win32LastHostName(const Win32Located &located);

// Finishes the look-up of a last component that win32Locate found missing by
// its exact name: searched without regard to case and by short name. True
// when found, with `located` updated.
bool win32SearchLast(Win32Located &located);

// The names of a host folder that a Win32 listing can give, in byte order of
// their host names. Others (a "\" in the name, a refused character) could
// name another file once put into a path, so they are not there for Win32.
// With `inodes`, each name's inode number as the listing gives it, by index.
std::vector<PureHostName> win32ListableNames(const std::string &folder, std::vector<uint64_t> *inodes = nullptr);

// ---- short names: given once, when an entry is made, and kept in its extended attribute ----

// The short name a new entry `hostName` of host folder `folder` gets: one no
// sibling has. "" when its own name is 8.3. Asked by Win32NewEntry alone,
// under the folder's lock, before the entry is made.
std::string win32ShortNameForNew(const std::string &folder, const std::string &hostName);

// The host name of the entry of host folder `folder` that the ANSI `name`
// names without regard to letter case, or as its short name; empty when
// none. Answered from the folder's index (path_index.cpp), which sees every
// name there before the call began, whoever made it.
std::string win32SearchFolder(const std::string &folder, const std::string &name);

// ---- new entries: the one order every call that makes one keeps ----

// A new entry of a folder, made as every process of the layer makes one, so
// that no two make names there that differ only in letter case and no short
// name is given twice: the folder's lock taken, the look-up of the name
// finished under it, the short name chosen while the entry is not yet among
// its siblings, the entry made, the short name kept with it. The folder's
// index learns of the entry from the kernel, as of any other
// (path_index.cpp). CreateFileA, CopyFileA and CreateDirectoryA make theirs
// through it; so must any call that makes an entry.
class Win32NewEntry {
public:
    // Takes the lock of the folder that is to hold the last component of
    // `located`, missing by its exact name (Win32Lookup::ExactLast), and
    // finishes its look-up there: when found after all, `located` says so
    // (notFoundError 0) and the entry is not made.
    explicit Win32NewEntry(Win32Located &located);
    Win32NewEntry(const Win32NewEntry &) = delete;
    Win32NewEntry &operator=(const Win32NewEntry &) = delete;

    // Makes the entry with `make`, which is given its short name ("" when its
    // own name is 8.3) and answers 0 or errno (EEXIST where the name is taken
    // meanwhile by a program outside the layer). Once made, the short name is
    // kept with the entry, unless `make` kept it itself (`makeKeeps`: written
    // with the entry, as a copy's extended attribute is). EEXIST without
    // `make` when the look-up found the entry.
    int make(const std::function<int(const std::string &shortName)> &make, bool makeKeeps = false);

private:
    Win32Located &m_located;
    PosixFolderLock m_lock;
};

// The short names of the entries `wanted` of listing `names` of host folder
// `folder`, by index ("" for those whose own name is 8.3, and for those not
// wanted), with their extended attributes. A short name handed out for the first time is
// kept with its entry from then on, where the file system keeps extended attributes;
// where it keeps none, short names are computed from the listing each time
// and may change as siblings come and go. `folderFile`, when not -1, is the
// folder open (posixOpenFolder), to read the entries' attributes from;
// `inodes` what the listing gave (win32ListableNames), else they are looked up.
void win32ListingShortNames(const std::string &folder, const std::vector<PureHostName> &names,
                            const std::vector<bool> &wanted, std::vector<std::string> &shortNames,
                            std::vector<Win32Xattr> &xattrs, int folderFile = -1, std::vector<uint64_t> inodes = {});

// How far the short name an entry's extended attribute keeps is the entry's own.
enum class Win32Claim : char {
    None,   // none kept, one of another object's (a copy took the attribute along), or not of its name
    Owned,  // kept with the entry's inode
    Legacy, // kept by an earlier version, without an inode: the entry's while no sibling owns it
};

// The claim of the entry `name`, whose inode is `inode`, to the short name `xattr` keeps.
Win32Claim win32ClaimOf(const PureHostName &name, const Win32Xattr &xattr, uint64_t inode);
// ... of the entry `name` of host folder `folder`, looked up when its inode matters.
Win32Claim win32EntryClaim(const std::string &folder, const PureHostName &name, const Win32Xattr &xattr);

// Keeps `shortName` with the entry `host` of host folder `folder` and its inode,
// beside what `xattr` (read from it) keeps, and updates `xattr`. False when it could not.
bool win32KeepShortName(const std::string &folder, const std::string &host, Win32Xattr &xattr,
                        const std::string &shortName);

// The short names of `names`, entries of host folder `folder` in byte order
// with their extended attributes and claims, by index: of the claims to one
// short name the one that goes first stands (an owned one; else the entry made
// first), the others are generated (pureShortNames, with `alsoTaken`). Those
// `wanted` that do not own what they are given are kept with it from now on;
// `ownNow[i]` tells whether entry i owns its short name now.
std::vector<std::string> win32SettleShortNames(const std::string &folder, const std::vector<PureHostName> &names,
                                               const std::vector<bool> &wanted, std::vector<Win32Xattr> &xattrs,
                                               const std::vector<Win32Claim> &claims,
                                               const std::unordered_set<std::string> *alsoTaken = nullptr,
                                               std::vector<char> *ownNow = nullptr);

#endif
