// kernel32 files: Windows paths on the layer's drive folders, short names,
// copies and deletions, directory listings and file handles.
//
// "C:\Program Files\x" names <root>/drive_c/Program Files/x. Each component
// is looked up without regard to letter case, as Windows does, and a missing
// one is created with the case given. The current directory of every process
// is the root of drive C, so "\x" and "x" both name <root>/drive_c/x.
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

// A listing of FindFirstFileA, taken whole when it starts.
struct PlatListing {
    std::vector<WIN32_FIND_DATAA> entries;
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

// Upper-case of an ANSI character, A to Z only, as the file system folds.
char platUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares two names as the file system does: letter case ignored.
bool platSameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (platUpper(a[i]) != platUpper(b[i]))
            return false;
    return true;
}

// Characters that Windows refuses in a file name (the wildcards included).
bool platIsBadNameChar(unsigned char c)
{
    return c < 32 || std::strchr("<>:\"|?*", c) != nullptr;
}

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

// Creates one host folder; an existing one is fine.
void platMakeFolder(const std::string &host)
{
    mkdir(host.c_str(), 0755);
}

// The host folder of a drive, made with a minimal Windows tree on first use:
// the Windows folder with both platforms' system folders, drivers and inf.
std::string platDriveFolder(char drive)
{
    std::string host = platRootPath() + "/drive_" + drive;
    struct stat info;
    if (stat(host.c_str(), &info) != 0) {
        platMakeFolder(host);
        if (drive == 'c') {
            for (const char *folder : {"/WINDOWS", "/WINDOWS/system32", "/WINDOWS/system32/drivers",
                                       "/WINDOWS/SYSTEM", "/WINDOWS/inf"})
                platMakeFolder(host + folder);
        }
    }
    return host;
}

// Names in a host folder, "." and ".." left out, in a fixed order.
std::vector<std::string> platFolderNames(const std::string &host)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(host.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// True when `name` is a valid 8.3 name as it stands (letter case aside).
bool platIsShortForm(const std::string &name)
{
    if (name.empty() || name.size() > 12 || name == "." || name == "..")
        return false;
    size_t dot = name.find('.');
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos)
        return false;
    size_t baseLength = dot == std::string::npos ? name.size() : dot;
    size_t extLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (baseLength == 0 || baseLength > 8 || extLength > 3 || (dot != std::string::npos && extLength == 0))
        return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c != '.' && !std::isalnum(u) && u < 0x80 && !std::strchr("!#$%&'()-@^_`{}~", c))
            return false;
    }
    return true;
}

// Keeps the characters that an 8.3 name may hold, upper-cased; others become "_".
std::string platShortChars(const std::string &text, size_t limit)
{
    std::string out;
    for (char c : text) {
        if (out.size() == limit)
            break;
        if (c == ' ' || c == '.')
            continue;
        unsigned char u = static_cast<unsigned char>(c);
        bool ok = std::isalnum(u) || u >= 0x80 || std::strchr("!#$%&'()-@^_`{}~", c);
        out += ok ? platUpper(c) : '_';
    }
    return out;
}

// The generated short name of a long `name`, attempt `number` (from 1).
// Two letters of the name, four hex digits of a hash of the whole name, then
// "~n": it depends on the name alone, so a sibling made later never changes
// the short name of an existing file (Windows keeps them fixed as well).
std::string platGeneratedShortName(const std::string &name, unsigned number)
{
    size_t lastDot = name.rfind('.');
    bool hasExt = lastDot != std::string::npos && lastDot > 0;
    std::string base = platShortChars(hasExt ? name.substr(0, lastDot) : name, 2);
    std::string ext = hasExt ? platShortChars(name.substr(lastDot + 1), 3) : "";
    if (base.empty())
        base = "_";
    uint32_t hash = 2166136261u; // FNV-1a over the upper-cased name
    for (char c : name) {
        hash ^= static_cast<unsigned char>(platUpper(c));
        hash *= 16777619u;
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string digits;
    for (int shift = 12; shift >= 0; shift -= 4)
        digits += hex[((hash ^ (hash >> 16)) >> shift) & 0xF];
    std::string tail = "~" + std::to_string(number);
    std::string head = (base + digits).substr(0, 8 - tail.size());
    return head + tail + (ext.empty() ? "" : "." + ext);
}

// The short names of every long name in a host folder. Clashes (same hash)
// take the next number, in name order.
std::map<std::string, std::string> platShortNamesIn(const std::string &host)
{
    std::vector<std::string> names = platFolderNames(host);
    std::vector<std::string> taken;
    for (const std::string &name : names)
        if (platIsShortForm(name))
            taken.push_back(name);
    auto isTaken = [&](const std::string &candidate) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string &t) { return platSameName(t, candidate); });
    };
    std::map<std::string, std::string> shortNames;
    for (const std::string &name : names) {
        if (platIsShortForm(name))
            continue;
        for (unsigned number = 1;; ++number) {
            std::string candidate = platGeneratedShortName(name, number);
            if (!isTaken(candidate)) {
                taken.push_back(candidate);
                shortNames[name] = candidate;
                break;
            }
        }
    }
    return shortNames;
}

// The short name of the existing entry `name` of a host folder.
std::string platShortNameOf(const std::string &folder, const std::string &name)
{
    if (platIsShortForm(name))
        return name;
    auto names = platShortNamesIn(folder);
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
        for (const auto &[entry, shortName] : platShortNamesIn(folder))
            if (platSameName(shortName, name))
                return entry;
    }
    return {};
}

// True when a host path is an existing folder.
bool platIsFolder(const std::string &host)
{
    struct stat info;
    return stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Resolves a parsed path on the host, component by component.
PlatResolved platResolve(const PlatWinPath &path)
{
    PlatResolved resolved;
    resolved.host = platDriveFolder(path.drive);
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
// `missingError` is set to FILE_NOT_FOUND when only the last part is missing,
// PATH_NOT_FOUND when a folder on the way is.
bool platLocate(const char *text, PlatWinPath &path, PlatResolved &resolved, DWORD &missingError)
{
    if (DWORD error = platParsePath(text, path)) {
        SetLastError(error);
        return false;
    }
    resolved = platResolve(path);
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

// Matches a Win32 wildcard pattern (* and ?) against a name, letter case
// ignored. A pattern ending in ".*" also takes names without a dot, as
// "*.*" takes every name on Windows.
bool platWildMatch(const char *pattern, const char *name)
{
    if (!*pattern)
        return !*name;
    if (*pattern == '*') {
        for (const char *rest = name;; ++rest) {
            if (platWildMatch(pattern + 1, rest))
                return true;
            if (!*rest)
                return false;
        }
    }
    if (!*name)
        return std::strcmp(pattern, ".*") == 0;
    if (*pattern == '?' || platUpper(*pattern) == platUpper(*name))
        return platWildMatch(pattern + 1, name + 1);
    return false;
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

// Writes all of `size` bytes to a host descriptor.
bool platWriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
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
    PlatWinPath path;
    PlatResolved resolved;
    DWORD missing = 0;
    if (platShouldFail("GetShortPathNameA")) {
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
    std::string folder = platDriveFolder(path.drive);
    for (size_t i = 0; i < path.parts.size(); ++i) {
        const std::string &given = path.parts[i];
        names.push_back(platIsShortForm(given) ? given : platShortNameOf(folder, resolved.onDisk[i]));
        folder += "/" + resolved.onDisk[i];
    }
    return platAnswerText(platJoin(path, names), shortPath, size);
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName)
{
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
    if (platShouldFail("CreateDirectoryA") || mkdir(resolved.host.c_str(), 0755) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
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
        platShouldFail("DeleteFileA") || unlink(resolved.host.c_str()) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists)
{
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
    if (S_ISDIR(sourceInfo.st_mode) || to.parts.empty()) {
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
            (S_ISDIR(targetInfo.st_mode) || platIsReadOnly(targetInfo))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino) {
            SetLastError(ERROR_SHARING_VIOLATION); // Windows cannot copy a file onto itself
            return FALSE;
        }
    }
    if (platShouldFail("CopyFileA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    int in = open(source.host.c_str(), O_RDONLY | O_CLOEXEC);
    int out = in < 0 ? -1 : open(target.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    char chunk[65536];
    while (ok) {
        ssize_t got = read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = platWriteAll(out, chunk, static_cast<size_t>(got));
    }
    if (in >= 0)
        close(in);
    if (out >= 0) {
        // The copy carries the source's attributes, read-only included.
        fchmod(out, sourceInfo.st_mode & 07777);
        close(out);
    }
    if (!ok) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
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
    PlatListing listing;
    std::vector<std::string> names = platFolderNames(folder.host);
    if (!path.parts.empty()) { // a folder below a drive's root lists "." and ".." too
        names.insert(names.begin(), "..");
        names.insert(names.begin(), ".");
    }
    // Listed in the order NTFS gives: by name, letter case ignored.
    std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return platUpper(x) < platUpper(y); });
    });
    std::map<std::string, std::string> shortNames = platShortNamesIn(folder.host);
    for (const std::string &name : names) {
        if (name.size() >= MAX_PATH || !platWildMatch(wild.c_str(), name.c_str()))
            continue;
        struct stat info;
        if (stat((folder.host + "/" + name).c_str(), &info) != 0)
            continue;
        WIN32_FIND_DATAA entry{};
        entry.dwFileAttributes = platAttributes(info);
        entry.ftCreationTime = platFileTime(info.st_ctim);
        entry.ftLastAccessTime = platFileTime(info.st_atim);
        entry.ftLastWriteTime = platFileTime(info.st_mtim);
        uint64_t bytes = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
        entry.nFileSizeHigh = static_cast<DWORD>(bytes >> 32);
        entry.nFileSizeLow = static_cast<DWORD>(bytes);
        std::memcpy(entry.cFileName, name.c_str(), name.size() + 1);
        auto alternate = shortNames.find(name);
        if (alternate != shortNames.end())
            std::memcpy(entry.cAlternateFileName, alternate->second.c_str(), alternate->second.size() + 1);
        listing.entries.push_back(entry);
    }
    if (listing.entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = listing.entries[0];
    listing.next = 1;
    std::lock_guard<std::mutex> guard(s_files.lock);
    HANDLE handle = platNewHandle();
    s_files.listings[reinterpret_cast<uintptr_t>(handle)] = std::move(listing);
    return handle;
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data)
{
    std::lock_guard<std::mutex> guard(s_files.lock);
    auto it = s_files.listings.find(reinterpret_cast<uintptr_t>(find));
    if (it == s_files.listings.end() || !data) {
        SetLastError(it == s_files.listings.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PlatListing &listing = it->second;
    if (listing.next >= listing.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = listing.entries[listing.next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE find)
{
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
    bool writes = (access & GENERIC_WRITE) != 0;
    if (path.parts.empty() || (existed && (S_ISDIR(info.st_mode) || (writes && platIsReadOnly(info)))) ||
        platShouldFail("CreateFileA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    flags |= writes ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING)
        flags |= O_CREAT;
    if (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING)
        flags |= O_TRUNC;
    int fd = open(resolved.host.c_str(), flags, 0644);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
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
    if (read)
        *read = 0; // Win32 clears the count first, failures included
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
    if (written)
        *written = 0; // Win32 clears the count first, failures included
    const int fd = platFileDescriptor(file, GENERIC_WRITE);
    if (fd < 0)
        return FALSE;
    if ((!buffer && toWrite) || platShouldFail("WriteFile")) {
        SetLastError(buffer || !toWrite ? ERROR_WRITE_FAULT : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!platWriteAll(fd, static_cast<const char *>(buffer), toWrite)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    if (written)
        *written = toWrite;
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object)
{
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
