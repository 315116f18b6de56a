// kernel32 files: Windows paths on the layer's drive folders, short names,
// copies and deletions, directory listings and file handles.
//
// "C:\Program Files\x" names <root>/drive_c/Program Files/x. Each component
// is looked up without regard to letter case, as Windows does, and a missing
// one is created with the case given. The current directory of every process
// is the root of drive C, so "\x" and "x" both name <root>/drive_c/x.
//
// Drive C, the system drive, is made with a minimal Windows tree on first
// use; any other drive exists when its folder does. What the layer makes is
// the user's alone: folders 0700, files 0600.
#include "file_names.h"
#include "internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Win32's error for a disk without room (our header has no name for it).
constexpr DWORD kErrorDiskFull = 112;

// Modes of what the layer makes: the user's alone.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

// A Windows path taken apart: drive letter, the components below the drive's
// root (".", ".." and empty ones already applied) and how it was written.
struct PlatWinPath {
    char drive = 'c';            // lower-case drive letter
    std::string prefix;          // "C:\", "\" or "" as written, kept for answers
    std::vector<std::string> parts;
    bool trailingSeparator = false;
};

// Where a parsed path lands on the host: the existing part resolved, the
// missing rest appended as written.
struct PlatResolved {
    std::string drive;           // host folder of the drive
    std::string host;            // host path of the whole path
    std::vector<std::string> onDisk; // names of the components that exist
    size_t missingFrom = 0;      // index of the first missing component
    bool exists() const { return missingFrom == SIZE_MAX; }
};

// An open file of CreateFileA.
struct PlatOpenFile {
    int fd = -1;
    DWORD access = 0;
};

// A listing of FindFirstFileA: the matching names, taken in order when it
// starts; each entry's details are read when it is handed out.
struct PlatListing {
    std::string folder;                  // host folder listed
    std::vector<std::string> names;      // matching names, in listing order
    std::vector<std::string> shortNames; // their short names, empty for 8.3 ones
    size_t next = 0;
};

// The file concern's state: the process's handle tables.
struct PlatFileState {
    std::mutex lock;
    std::map<uintptr_t, PlatOpenFile> files;
    std::map<uintptr_t, PlatListing> listings;
    uintptr_t nextHandle = 0x1000;
};

PlatFileState s_files;

// Splits `text` into a PlatWinPath; returns an error code, or 0.
DWORD platParsePath(const char *text, PlatWinPath &path)
{
    if (!text)
        return ERROR_INVALID_PARAMETER;
    if (!*text)
        return ERROR_PATH_NOT_FOUND;
    auto isSep = [](char c) { return c == '\\' || c == '/'; };
    const char *rest = text;
    if (std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        path.drive = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        path.prefix.assign(text, 2);
        rest = text + 2;
        path.prefix += '\\'; // "C:x" is relative to the drive's current folder, its root here
        while (isSep(*rest))
            ++rest;
    } else if (isSep(text[0]) && isSep(text[1])) {
        return ERROR_BAD_PATHNAME; // network names are not served
    } else if (isSep(text[0])) {
        path.prefix = "\\";
        while (isSep(*rest))
            ++rest;
    }
    std::string part;
    auto flush = [&]() -> DWORD {
        // Windows drops trailing dots and spaces of a component ("a." is "a").
        if (part != "." && part != "..")
            while (!part.empty() && (part.back() == '.' || part.back() == ' '))
                part.pop_back();
        if (part == "..") {
            if (!path.parts.empty())
                path.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            for (char c : part)
                if (platIsBadNameChar(static_cast<unsigned char>(c)))
                    return ERROR_INVALID_NAME;
            path.parts.push_back(part);
        }
        part.clear();
        return 0;
    };
    for (; *rest; ++rest) {
        if (isSep(*rest)) {
            if (DWORD error = flush())
                return error;
        } else {
            part += *rest;
        }
    }
    path.trailingSeparator = isSep(text[std::strlen(text) - 1]);
    return flush();
}

// True when a host path is an existing folder.
bool platIsFolder(const std::string &host)
{
    struct stat info;
    return stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The host folder of a drive; empty when the drive does not exist. Only
// drive C is ever made, with the Windows folder, both platforms' system
// folders, drivers and inf, when the layer makes it; a drive folder that is
// already there is left as its owner made it.
std::string platDriveFolder(char drive)
{
    std::string host = platRootPath() + "/drive_" + drive;
    if (platIsFolder(host))
        return host;
    if (drive != 'c')
        return {};
    if (mkdir(host.c_str(), kPrivateFolderMode) == 0) {
        for (const char *folder : {"/WINDOWS", "/WINDOWS/system32", "/WINDOWS/system32/drivers",
                                   "/WINDOWS/SYSTEM", "/WINDOWS/inf"})
            mkdir((host + folder).c_str(), kPrivateFolderMode);
    }
    return platIsFolder(host) ? host : std::string();
}

// Names in a host folder that a Win32 listing can give, "." and ".." left
// out, in byte order. Others (a "\" in the name, a refused character) could
// name another file once put into a path, so they are not there for Win32.
std::vector<std::string> platFolderNames(const std::string &host)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(host.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
                platIsWin32Name(entry->d_name))
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The short name of the existing entry `name` of a host folder.
std::string platShortNameOf(const std::string &folder, const std::string &name)
{
    if (platIsShortForm(name))
        return name;
    auto names = platShortNames(platFolderNames(folder));
    auto it = names.find(name);
    return it != names.end() ? it->second : name;
}

// The entry of a host folder that `name` names: the exact name, else one equal
// but for letter case, else one whose short name it is. Empty when none.
std::string platFindEntry(const std::string &folder, const std::string &name)
{
    struct stat info;
    if (lstat((folder + "/" + name).c_str(), &info) == 0)
        return name;
    std::vector<std::string> names = platFolderNames(folder);
    for (const std::string &entry : names)
        if (platSameName(entry, name))
            return entry;
    if (name.find('~') != std::string::npos && platIsShortForm(name)) {
        for (const auto &[entry, shortName] : platShortNames(names))
            if (platSameName(shortName, name))
                return entry;
    }
    return {};
}

// Resolves a parsed path on the host, component by component, below the
// drive folder `drive`.
PlatResolved platResolve(const PlatWinPath &path, const std::string &drive)
{
    PlatResolved resolved;
    resolved.drive = drive;
    resolved.host = drive;
    resolved.missingFrom = SIZE_MAX;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        std::string entry;
        if (resolved.missingFrom == SIZE_MAX && platIsFolder(resolved.host))
            entry = platFindEntry(resolved.host, path.parts[i]);
        if (entry.empty() && resolved.missingFrom == SIZE_MAX)
            resolved.missingFrom = i;
        if (!entry.empty())
            resolved.onDisk.push_back(entry);
        resolved.host += "/" + (entry.empty() ? path.parts[i] : entry);
    }
    return resolved;
}

// Parses and resolves `text`; on failure sets the last error and returns false.
// A drive that does not exist fails with PATH_NOT_FOUND, and nothing is made.
// `missingError` is set to FILE_NOT_FOUND when only the last part is missing,
// PATH_NOT_FOUND when a folder on the way is.
bool platLocate(const char *text, PlatWinPath &path, PlatResolved &resolved, DWORD &missingError)
{
    if (DWORD error = platParsePath(text, path)) {
        SetLastError(error);
        return false;
    }
    std::string drive = platDriveFolder(path.drive);
    if (drive.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    resolved = platResolve(path, drive);
    missingError = 0;
    if (!resolved.exists()) {
        missingError = resolved.missingFrom + 1 == path.parts.size() ? ERROR_FILE_NOT_FOUND
                                                                   : ERROR_PATH_NOT_FOUND;
        // A file standing where a folder is needed hides the rest of the path.
        if (missingError == ERROR_FILE_NOT_FOUND) {
            std::string parent = resolved.host.substr(0, resolved.host.rfind('/'));
            if (!platIsFolder(parent))
                missingError = ERROR_PATH_NOT_FOUND;
        }
    }
    return true;
}

// Win32's read-only attribute is the host file's missing owner-write bit. It
// is checked here because the host lets root write and delete anything.
bool platIsReadOnly(const struct stat &info)
{
    return !S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR);
}

// The Win32 attributes of a host object.
DWORD platAttributes(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return platIsReadOnly(info) ? (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE)
                                : FILE_ATTRIBUTE_ARCHIVE;
}

// A host time as a FILETIME (100 ns units since 1601).
FILETIME platFileTime(const struct timespec &time)
{
    uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + 11644473600ull) * 10000000ull +
                     static_cast<uint64_t>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Hands out a new handle value of the process's tables (under the lock).
HANDLE platNewHandle()
{
    uintptr_t value = s_files.nextHandle;
    s_files.nextHandle += 4;
    return reinterpret_cast<HANDLE>(value);
}

// The Windows form of a parsed path with `names` as its components.
std::string platJoin(const PlatWinPath &path, const std::vector<std::string> &names)
{
    std::string text = path.prefix;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? "\\" : "") + names[i];
    if (path.trailingSeparator && !names.empty())
        text += '\\';
    return text;
}

// Copies `text` out as a Win32 string answer: the length without the NUL when
// it fits, else the size needed with the NUL and the buffer left alone.
DWORD platAnswerText(const std::string &text, LPSTR buffer, DWORD size)
{
    if (!buffer || size < text.size() + 1)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Writes all of `size` bytes to a host descriptor; false with errno set.
bool platWriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// The Win32 error for a failed write of the host: a full disk is its own.
DWORD platWriteError(int error, DWORD otherwise)
{
    return error == ENOSPC || error == EDQUOT ? kErrorDiskFull : otherwise;
}

// Opens an existing host file for reading, or fails at once when it is no
// regular file: a FIFO would block the open, and a device or socket is no
// Win32 file. -1 when it cannot be opened.
int platOpenForCopy(const std::string &host)
{
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Copies the open file `in` over the host path `target` without ever losing
// what is there: the copy is written whole beside it, in the same folder, and
// renamed over it only then. A failure leaves the old file as it was and no
// fragment behind. The copy keeps the permission bits `mode` (the read-only
// attribute among them), never special ones. Returns 0 or the Win32 error.
DWORD platCopyOver(int in, mode_t mode, const std::string &target)
{
    std::string temp = target.substr(0, target.rfind('/') + 1) + ".w32copy-XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC); // made 0600
    if (out < 0)
        return platWriteError(errno, ERROR_ACCESS_DENIED);
    DWORD error = 0;
    char chunk[65536];
    while (!error) {
        ssize_t got = read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got == 0 ? 0 : ERROR_ACCESS_DENIED;
            break;
        }
        if (!platWriteAll(out, chunk, static_cast<size_t>(got)))
            error = platWriteError(errno, ERROR_ACCESS_DENIED);
    }
    // Only data known to be on the disk may take the old file's place.
    if (!error && (fchmod(out, mode & 0777) != 0 || fsync(out) != 0))
        error = platWriteError(errno, ERROR_ACCESS_DENIED);
    if (close(out) != 0 && !error)
        error = platWriteError(errno, ERROR_ACCESS_DENIED);
    if (!error && rename(temp.c_str(), target.c_str()) != 0)
        error = ERROR_ACCESS_DENIED;
    if (error)
        unlink(temp.c_str());
    return error;
}

// Hands out the next entry of a listing whose object is still there; false
// at the end. One entry costs the same wherever it stands in the listing.
bool platNextEntry(PlatListing &listing, WIN32_FIND_DATAA &data)
{
    while (listing.next < listing.names.size()) {
        const size_t index = listing.next++;
        const std::string &name = listing.names[index];
        struct stat info;
        if (stat((listing.folder + "/" + name).c_str(), &info) != 0)
            continue; // gone since the listing started
        WIN32_FIND_DATAA entry{};
        entry.dwFileAttributes = platAttributes(info);
        entry.ftCreationTime = platFileTime(info.st_ctim);
        entry.ftLastAccessTime = platFileTime(info.st_atim);
        entry.ftLastWriteTime = platFileTime(info.st_mtim);
        uint64_t bytes = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
        entry.nFileSizeHigh = static_cast<DWORD>(bytes >> 32);
        entry.nFileSizeLow = static_cast<DWORD>(bytes);
        std::memcpy(entry.cFileName, name.c_str(), name.size() + 1);
        const std::string &alternate = listing.shortNames[index];
        std::memcpy(entry.cAlternateFileName, alternate.c_str(), alternate.size() + 1);
        data = entry;
        return true;
    }
    return false;
}

// The host descriptor of an open file handle that carries `right`; -1 with
// the last error set otherwise.
int platFileDescriptor(HANDLE file, DWORD right)
{
    std::lock_guard<std::mutex> guard(s_files.lock);
    auto it = s_files.files.find(reinterpret_cast<uintptr_t>(file));
    if (it == s_files.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!(it->second.access & right)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return it->second.fd;
}

} // namespace

extern "C" {

DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    PlatApiCall call("GetShortPathNameA");
    PlatWinPath path;
    PlatResolved resolved;
    DWORD missing = 0;
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!platLocate(longPath, path, resolved, missing))
        return 0;
    if (missing) {
        SetLastError(missing);
        return 0;
    }
    // A component written in 8.3 form stays as written; a long one gives the
    // short name of the entry it names.
    std::vector<std::string> names;
    std::string folder = resolved.drive;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        const std::string &given = path.parts[i];
        names.push_back(platIsShortForm(given) ? given : platShortNameOf(folder, resolved.onDisk[i]));
        folder += "/" + resolved.onDisk[i];
    }
    return platAnswerText(platJoin(path, names), shortPath, size);
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName)
{
    PlatApiCall call("GetFileAttributesA");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_FILE_ATTRIBUTES;
    }
    PlatWinPath path;
    PlatResolved resolved;
    DWORD missing = 0;
    if (!platLocate(fileName, path, resolved, missing))
        return INVALID_FILE_ATTRIBUTES;
    struct stat info;
    if (missing || stat(resolved.host.c_str(), &info) != 0) {
        SetLastError(missing ? missing : ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return platAttributes(info);
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes)
{
    PlatApiCall call("SetFileAttributesA");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    PlatWinPath path;
    PlatResolved resolved;
    DWORD missing = 0;
    if (!platLocate(fileName, path, resolved, missing))
        return FALSE;
    struct stat info;
    if (missing || stat(resolved.host.c_str(), &info) != 0) {
        SetLastError(missing ? missing : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (S_ISDIR(info.st_mode))
        return TRUE; // folders carry no read-only bit of ours
    mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH))
                                                         : (info.st_mode | S_IWUSR);
    if (chmod(resolved.host.c_str(), mode & 07777) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    PlatApiCall call("CreateDirectoryA");
    PlatWinPath path;
    PlatResolved resolved;
    DWORD missing = 0;
    if (!platLocate(pathName, path, resolved, missing))
        return FALSE;
    if (path.parts.empty() || !missing) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (missing == ERROR_PATH_NOT_FOUND) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (call.fails() || mkdir(resolved.host.c_str(), kPrivateFolderMode) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
    PlatApiCall call("DeleteFileA");
    PlatWinPath path;
    PlatResolved resolved;
    DWORD missing = 0;
    if (!platLocate(fileName, path, resolved, missing))
        return FALSE;
    if (missing) {
        SetLastError(missing);
        return FALSE;
    }
    struct stat info;
    if (lstat(resolved.host.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || platIsReadOnly(info) ||
        call.fails() || unlink(resolved.host.c_str()) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists)
{
    PlatApiCall call("CopyFileA");
    PlatWinPath from, to;
    PlatResolved source, target;
    DWORD sourceMissing = 0, targetMissing = 0;
    if (!platLocate(existingFile, from, source, sourceMissing) ||
        !platLocate(newFile, to, target, targetMissing))
        return FALSE;
    struct stat sourceInfo, targetInfo;
    if (sourceMissing || stat(source.host.c_str(), &sourceInfo) != 0) {
        SetLastError(sourceMissing ? sourceMissing : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!S_ISREG(sourceInfo.st_mode) || to.parts.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (targetMissing == ERROR_PATH_NOT_FOUND) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!targetMissing) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        if (stat(target.host.c_str(), &targetInfo) == 0 &&
            (!S_ISREG(targetInfo.st_mode) || platIsReadOnly(targetInfo))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino) {
            SetLastError(ERROR_SHARING_VIOLATION); // Windows cannot copy a file onto itself
            return FALSE;
        }
    }
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    int in = platOpenForCopy(source.host);
    if (in < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD error = platCopyOver(in, sourceInfo.st_mode, target.host);
    close(in);
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    PlatApiCall call("FindFirstFileA");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The wildcards may only stand in the last component: parse the folder
    // part as a path and keep the last component as the pattern.
    std::string text = pattern;
    size_t cut = text.find_last_of("\\/");
    std::string folderText = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    std::string wild = cut == std::string::npos ? text : text.substr(cut + 1);
    if (folderText.empty() && text.size() >= 2 && text[1] == ':') {
        folderText = text.substr(0, 2);
        wild = text.substr(2);
    }
    if (wild.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    PlatWinPath path;
    PlatResolved folder;
    DWORD missing = 0;
    if (!platLocate(folderText.empty() ? "." : folderText.c_str(), path, folder, missing))
        return INVALID_HANDLE_VALUE;
    if (missing || !platIsFolder(folder.host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The names are taken once, in order, with their short names; each
    // entry's details are read as it is handed out.
    std::vector<std::string> names = platFolderNames(folder.host);
    std::map<std::string, std::string> shortNames = platShortNames(names);
    if (!path.parts.empty()) { // a folder below a drive's root lists "." and ".." too
        names.insert(names.begin(), "..");
        names.insert(names.begin(), ".");
    }
    std::stable_sort(names.begin(), names.end(), platNameBefore);
    PlatListing listing;
    listing.folder = folder.host;
    for (std::string &name : names) {
        if (name.size() >= MAX_PATH || !platWildMatch(wild.c_str(), name.c_str()))
            continue;
        auto alternate = shortNames.find(name);
        listing.shortNames.push_back(alternate != shortNames.end() ? alternate->second : std::string());
        listing.names.push_back(std::move(name));
    }
    if (!platNextEntry(listing, *data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> guard(s_files.lock);
    HANDLE handle = platNewHandle();
    s_files.listings[reinterpret_cast<uintptr_t>(handle)] = std::move(listing);
    return handle;
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data)
{
    PlatApiCall call("FindNextFileA");
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // the listing stays where it was
    }
    std::lock_guard<std::mutex> guard(s_files.lock);
    auto it = s_files.listings.find(reinterpret_cast<uintptr_t>(find));
    if (it == s_files.listings.end() || !data) {
        SetLastError(it == s_files.listings.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!platNextEntry(it->second, *data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE find)
{
    PlatApiCall call("FindClose");
    if (call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE; // the listing stays open
    }
    std::lock_guard<std::mutex> guard(s_files.lock);
    if (s_files.listings.erase(reinterpret_cast<uintptr_t>(find)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creation, DWORD, HANDLE)
{
    PlatApiCall call("CreateFileA");
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
        (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    PlatWinPath path;
    PlatResolved resolved;
    DWORD missing = 0;
    if (!platLocate(fileName, path, resolved, missing))
        return INVALID_HANDLE_VALUE;
    if (missing == ERROR_PATH_NOT_FOUND ||
        (missing && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING))) {
        SetLastError(missing);
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    bool existed = !missing && stat(resolved.host.c_str(), &info) == 0;
    if (existed && creation == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    // Only regular files are Win32 files: a folder, a FIFO, a socket or a
    // device is refused before it is opened.
    bool writes = (access & GENERIC_WRITE) != 0;
    if (path.parts.empty() || (existed && (!S_ISREG(info.st_mode) || (writes && platIsReadOnly(info)))) ||
        call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Opened without waiting, should the name have become a FIFO meanwhile,
    // and checked again on what was opened.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= writes ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING)
        flags |= O_CREAT;
    if (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING)
        flags |= O_TRUNC;
    int fd = open(resolved.host.c_str(), flags, kPrivateFileMode);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : platWriteError(errno, ERROR_ACCESS_DENIED));
        return INVALID_HANDLE_VALUE;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::lock_guard<std::mutex> guard(s_files.lock);
    HANDLE handle = platNewHandle();
    s_files.files[reinterpret_cast<uintptr_t>(handle)] = PlatOpenFile{fd, access};
    // Opening over an existing file succeeds and says so in the last error.
    SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                  : ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID)
{
    PlatApiCall call("ReadFile");
    if (read)
        *read = 0; // Win32 clears the count first, failures included
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const int fd = platFileDescriptor(file, GENERIC_READ);
    if (fd < 0)
        return FALSE;
    if (!buffer && toRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    while (total < toRead) {
        ssize_t got = ::read(fd, static_cast<char *>(buffer) + total, toRead - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (got == 0)
            break; // end of file: success with fewer bytes
        total += static_cast<DWORD>(got);
    }
    if (read)
        *read = total;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID)
{
    PlatApiCall call("WriteFile");
    if (written)
        *written = 0; // Win32 clears the count first, failures included
    const int fd = platFileDescriptor(file, GENERIC_WRITE);
    if (fd < 0)
        return FALSE;
    if ((!buffer && toWrite) || call.fails()) {
        SetLastError(buffer || !toWrite ? ERROR_WRITE_FAULT : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!platWriteAll(fd, static_cast<const char *>(buffer), toWrite)) {
        SetLastError(platWriteError(errno, ERROR_WRITE_FAULT));
        return FALSE;
    }
    if (written)
        *written = toWrite;
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    PlatApiCall call("CloseHandle");
    if (call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE; // the handle stays open
    }
    std::lock_guard<std::mutex> guard(s_files.lock);
    auto it = s_files.files.find(reinterpret_cast<uintptr_t>(object));
    if (it == s_files.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    close(it->second.fd);
    s_files.files.erase(it);
    return TRUE;
}

} // extern "C"
