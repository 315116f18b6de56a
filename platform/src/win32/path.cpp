// Windows paths resolved on the layer's drive folders, and their short form
// (GetShortPathNameA).
#include "win32/path.h"

#include <windows.h>

#include "api_guard.h"
#include "root.h"
#include "posix/file.h"
#include "pure/text.h"
#include "trace.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The drive folders known to exist, for the root they belong to: looked up
// once, not on every call. A drive found missing is looked for again.
struct Win32DriveCache {
    std::mutex lock;
    unsigned generation = ~0u;
    std::string folders[26];
};

Win32DriveCache s_drives;

// The host folder of a drive as it is on the disk; empty when the drive does
// not exist. Only drive C is ever made, with the Windows folder, both
// platforms' system folders, drivers and inf, when the layer makes it; a
// drive folder that is already there is left as its owner made it.
std::string win32FindDriveFolder(char drive)
{
    std::string host = platRootPath() + "/drive_" + drive;
    if (posixIsFolder(host))
        return host;
    if (drive != 'c')
        return {};
    if (posixMakeFolder(host) == 0) {
        for (const char *folder :
             {"/WINDOWS", "/WINDOWS/system32", "/WINDOWS/system32/drivers", "/WINDOWS/SYSTEM", "/WINDOWS/inf"})
            posixMakeFolder(host + folder);
    }
    return posixIsFolder(host) ? host : std::string();
}

// The host folder of a drive (a lower-case letter), from the cache once
// found; `again` looks for it anew, as when it was removed meanwhile.
std::string win32DriveFolder(char drive, bool again = false)
{
    std::lock_guard<std::mutex> guard(s_drives.lock);
    if (s_drives.generation != platRootGeneration()) {
        s_drives.generation = platRootGeneration();
        for (std::string &folder : s_drives.folders)
            folder.clear();
    }
    std::string &known = s_drives.folders[drive - 'a'];
    if (known.empty() || again)
        known = win32FindDriveFolder(drive);
    return known;
}

// True when `hostName` names an entry of host folder `folder` as it stands;
// what the host knows of it in `info` when `hasInfo` (a dangling link is
// there by name with none). One look-up unless the entry is a link.
bool win32ExactEntry(const std::string &folder, const std::string &hostName, PosixFileInfo &info, bool &hasInfo)
{
    hasInfo = false;
    if (posixIsOwnTemporaryName(hostName))
        return false;
    const std::string path = folder + "/" + hostName;
    if (posixStat(path, info, false) != 0)
        return false;
    hasInfo = !info.link || posixStat(path, info) == 0;
    return true;
}

// Resolves the parsed path of `located` on the host below the drive folder
// `drive`: the path as written first, with one look-up, then component by
// component. False when the missing part starts below an object that is no
// folder.
bool win32Resolve(Win32Located &located, const std::string &drive, Win32Lookup lookup)
{
    Win32Resolved &resolved = located.resolved;
    resolved = Win32Resolved{};
    resolved.drive = drive;
    const std::vector<std::string> &parts = located.path.parts;
    std::vector<std::string> hostNames;
    std::string exact = drive;
    bool ownName = false;
    for (const std::string &part : parts) {
        hostNames.push_back(pureAnsiToUtf8(part));
        exact += "/" + hostNames.back();
        ownName |= posixIsOwnTemporaryName(hostNames.back());
    }
    if (!ownName && posixStat(exact, located.info) == 0) {
        resolved.host = std::move(exact);
        resolved.onDisk = std::move(hostNames);
        located.hasInfo = true;
        return true;
    }
    located.hasInfo = false;
    resolved.host = drive;
    bool inFolder = true; // the part resolved so far is a folder
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (!resolved.exists()) {
            resolved.host += "/" + hostNames[i];
            continue;
        }
        std::string entry;
        PosixFileInfo info;
        bool hasInfo = false;
        if (!inFolder) {
            // nothing below a file
        } else if (win32ExactEntry(resolved.host, hostNames[i], info, hasInfo)) {
            entry = hostNames[i];
        } else if (last && lookup == Win32Lookup::ExactLast) {
            located.lastSearched = false;
        } else if (!(entry = win32SearchFolder(resolved.host, parts[i])).empty()) {
            hasInfo = posixStat(resolved.host + "/" + entry, info) == 0;
        }
        if (entry.empty()) {
            resolved.missingFrom = i;
            resolved.host += "/" + hostNames[i];
            if (!inFolder)
                return false;
            continue;
        }
        resolved.onDisk.push_back(entry);
        resolved.host += "/" + entry;
        inFolder = hasInfo && info.kind == PosixKind::Folder;
        if (last) {
            located.info = info;
            located.hasInfo = hasInfo;
        }
    }
    return true;
}

// The Win32 error for a path that does not parse.
DWORD win32PathError(PurePathProblem problem)
{
    switch (problem) {
    case PurePathProblem::Null:
        return ERROR_INVALID_PARAMETER;
    case PurePathProblem::Empty:
        return ERROR_PATH_NOT_FOUND;
    case PurePathProblem::Network:
        return ERROR_BAD_PATHNAME; // network names are not served
    case PurePathProblem::BadName:
        return ERROR_INVALID_NAME;
    case PurePathProblem::None:
        break;
    }
    return ERROR_SUCCESS;
}

// Copies `text` out as a Win32 string answer: the length without the NUL when
// it fits, else the size needed with the NUL and the buffer left alone.
DWORD win32AnswerText(const std::string &text, LPSTR buffer, DWORD size)
{
    if (!buffer || size < text.size() + 1)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// The short name of the existing entry `host` of a host folder: its own name
// when that is 8.3, else the one it keeps, else the one it is given now.
std::string win32ShortNameOf(const std::string &folder, const std::string &host)
{
    PureHostName name = pureHostName(host);
    if (pureIsOwnShortName(name))
        return name.ansi;
    Win32Xattr xattr = win32ReadXattr(folder + "/" + host);
    if (win32EntryClaim(folder, name, xattr) == Win32Claim::Owned)
        return xattr.shortName;
    std::vector<uint64_t> inodes;
    std::vector<PureHostName> names = win32ListableNames(folder, &inodes);
    auto at = std::lower_bound(names.begin(), names.end(), host,
                               [](const PureHostName &entry, const std::string &key) { return entry.host < key; });
    if (at == names.end() || at->host != host)
        return name.ansi;
    std::vector<bool> wanted(names.size());
    wanted[static_cast<size_t>(at - names.begin())] = true;
    std::vector<std::string> shortNames;
    std::vector<Win32Xattr> xattrs;
    win32ListingShortNames(folder, names, wanted, shortNames, xattrs, -1, std::move(inodes));
    return shortNames[static_cast<size_t>(at - names.begin())];
}

// GetShortPathNameA without its guard and trace.
DWORD win32ShortPathName(PlatApiCall &call, LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    Win32Located located;
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!win32Locate(longPath, located))
        return 0;
    if (located.notFoundError) {
        SetLastError(located.notFoundError);
        return 0;
    }
    // A component written in 8.3 form stays as written; a long one gives the
    // short name of the entry it names.
    const PureWinPath &path = located.path;
    std::vector<std::string> names;
    std::string folder = located.resolved.drive;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        const std::string &given = path.parts[i];
        const std::string &onDisk = located.resolved.onDisk[i];
        names.push_back(pureIsShortForm(given) ? given : win32ShortNameOf(folder, onDisk));
        folder += "/" + onDisk;
    }
    return win32AnswerText(pureJoinPath(path, names), shortPath, size);
}

} // namespace

std::vector<PureHostName> win32ListableNames(const std::string &folder, std::vector<uint64_t> *inodes)
{
    std::vector<std::string> hosts = posixFolderNames(folder, inodes);
    std::vector<PureHostName> names;
    names.reserve(hosts.size());
    size_t kept = 0;
    for (size_t i = 0; i < hosts.size(); ++i)
        if (pureIsWin32Name(hosts[i])) {
            names.push_back(pureHostName(std::move(hosts[i])));
            if (inodes)
                (*inodes)[kept] = (*inodes)[i];
            ++kept;
        }
    if (inodes)
        inodes->resize(kept);
    return names;
}

bool win32Locate(const char *text, Win32Located &located, Win32Lookup lookup)
{
    if (PurePathProblem problem = pureParsePath(text, located.path); problem != PurePathProblem::None) {
        SetLastError(win32PathError(problem));
        return false;
    }
    std::string drive = win32DriveFolder(located.path.drive);
    if (drive.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    located.lastSearched = true;
    bool belowFolder = win32Resolve(located, drive, lookup);
    // Nothing found even at the drive's root: the drive folder itself may be
    // gone since it was looked up (drive C is made again).
    if (located.resolved.missingFrom == 0 || (located.path.parts.empty() && !located.hasInfo)) {
        if (!posixIsFolder(drive)) {
            drive = win32DriveFolder(located.path.drive, true);
            if (drive.empty()) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return false;
            }
            located.lastSearched = true;
            belowFolder = win32Resolve(located, drive, lookup);
        }
    }
    located.notFoundError = 0;
    const Win32Resolved &resolved = located.resolved;
    if (!resolved.exists()) {
        // A file standing where a folder is needed hides the rest of the path.
        located.notFoundError = resolved.missingFrom + 1 == located.path.parts.size() && belowFolder
                                    ? ERROR_FILE_NOT_FOUND
                                    : ERROR_PATH_NOT_FOUND;
    }
    return true;
}

std::string win32ParentFolder(const Win32Located &located)
{
    const std::string &host = located.resolved.host;
    return located.path.parts.empty() ? host : host.substr(0, host.rfind('/'));
}

std::string win32LastHostName(const Win32Located &located)
{
    const std::string &host = located.resolved.host;
    return host.substr(host.rfind('/') + 1);
}

bool win32SearchLast(Win32Located &located)
{
    const std::string folder = win32ParentFolder(located);
    located.lastSearched = true;
    const std::string found = win32SearchFolder(folder, located.path.parts.back());
    if (found.empty())
        return false;
    Win32Resolved &resolved = located.resolved;
    resolved.onDisk.push_back(found);
    resolved.host = folder + "/" + found;
    resolved.missingFrom = SIZE_MAX;
    located.notFoundError = 0;
    located.hasInfo = posixStat(resolved.host, located.info) == 0;
    return true;
}

extern "C" DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    PlatApiCall call("GetShortPathNameA");
    DWORD length = win32ShortPathName(call, longPath, shortPath, size);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetShortPathNameA(%s, %u) = %lu %s", platTraceText(longPath).c_str(),
               static_cast<unsigned>(size), static_cast<unsigned long>(length),
               length == 0                  ? ("error " + std::to_string(GetLastError())).c_str()
               : length < size && shortPath ? platTraceText(shortPath).c_str()
                                            : "(the size needed)");
    return length;
}
