// kernel32 files: file handles (CreateFileA, ReadFile, WriteFile,
// CloseHandle), attributes, deletion and copies, over the host's files.
#include "win32/file.h"

#include <windows.h>

#include "api_guard.h"
#include "lifecycle.h"
#include "trace.h"
#include "win32/path.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

namespace {

// An open file of CreateFileA.
struct Win32OpenFile {
    int file = -1; // the host's open file
    DWORD access = 0;
};

// The process's open files, by handle value.
struct Win32FileTable {
    std::mutex lock;
    std::map<uintptr_t, Win32OpenFile> files;
    bool releaseAtUnload = false;
};

Win32FileTable s_files;

// Closes the files still open when the library carrying the layer is
// unloaded: their descriptors would stay in the host with no handle left.
void win32CloseLeftFiles()
{
    std::lock_guard<std::mutex> guard(s_files.lock);
    for (const auto &entry : s_files.files)
        posixClose(entry.second.file);
    s_files.files.clear();
}

// Keeps an opened file in the table, under `handle`.
void win32KeepOpenFile(HANDLE handle, const Win32OpenFile &file)
{
    std::lock_guard<std::mutex> guard(s_files.lock);
    s_files.files[reinterpret_cast<uintptr_t>(handle)] = file;
    if (!s_files.releaseAtUnload) {
        s_files.releaseAtUnload = true;
        platAtUnload(win32CloseLeftFiles);
    }
}

// The host's open file of a handle that carries `right`; -1 with the last
// error set otherwise.
int win32OpenFileOf(HANDLE handle, DWORD right)
{
    std::lock_guard<std::mutex> guard(s_files.lock);
    auto it = s_files.files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == s_files.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!(it->second.access & right)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return it->second.file;
}

// The name of a creation disposition, for trace lines.
std::string win32CreationName(DWORD creation)
{
    static const char *const names[] = {"CREATE_NEW", "CREATE_ALWAYS", "OPEN_EXISTING", "OPEN_ALWAYS",
                                        "TRUNCATE_EXISTING"};
    return creation >= CREATE_NEW && creation <= TRUNCATE_EXISTING ? names[creation - CREATE_NEW]
                                                                   : std::to_string(creation);
}

// The access rights asked for, for trace lines.
std::string win32AccessName(DWORD access)
{
    std::string text = access & GENERIC_READ ? "GENERIC_READ" : "";
    if (access & GENERIC_WRITE)
        text += text.empty() ? "GENERIC_WRITE" : "|GENERIC_WRITE";
    return text.empty() ? "0" : text;
}

// Opens the file of `located` in `mode`, made when missing as `entry` (when
// the look-up found it missing); `made` tells whether this call made it. 0 or
// errno (EEXIST for an exclusive creation that found the name taken).
int win32OpenOrMake(const Win32Located &located, Win32NewEntry *entry, PosixOpenMode mode, bool exclusive, int &file,
                    bool &made)
{
    const std::string &host = located.resolved.host;
    made = false;
    if (!mode.create)
        return posixOpenFile(host, mode, file);
    // Made only where nothing has the name: then this call made it.
    mode.exclusive = true;
    const auto makeFile = [&](const std::string &) { return posixOpenFile(host, mode, file); };
    int error = entry ? entry->make(makeFile) : makeFile(std::string());
    made = error == 0;
    if (error != EEXIST || exclusive)
        return error;
    mode.exclusive = false;
    return posixOpenFile(host, mode, file);
}

// CreateFileA without its guard and trace.
HANDLE win32CreateFile(PlatApiCall &call, LPCSTR fileName, DWORD access, DWORD creation)
{
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
        (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool creates = creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING;
    Win32Located located;
    if (!win32Locate(fileName, located, creates ? Win32Lookup::ExactLast : Win32Lookup::Full))
        return INVALID_HANDLE_VALUE;
    if (located.notFoundError == ERROR_PATH_NOT_FOUND || (located.notFoundError && !creates)) {
        SetLastError(located.notFoundError);
        return INVALID_HANDLE_VALUE;
    }
    std::optional<Win32NewEntry> entry;
    if (located.notFoundError)
        entry.emplace(located);
    const PosixFileInfo &info = located.info;
    bool existed = !located.notFoundError && located.hasInfo;
    if (existed && creation == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    // Only regular files are Win32 files: a folder, a FIFO, a socket or a
    // device is refused before it is opened.
    bool writes = (access & GENERIC_WRITE) != 0;
    if (located.path.parts.empty() ||
        (existed && (info.kind != PosixKind::File || (writes && win32IsReadOnly(info)))) || call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    PosixOpenMode mode;
    mode.read = (access & GENERIC_READ) != 0 || !writes;
    mode.write = writes;
    mode.create = creates && !existed;
    mode.truncate = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    int file = -1;
    bool made = false;
    if (int error = win32OpenOrMake(located, entry ? &*entry : nullptr, mode, creation == CREATE_NEW, file, made)) {
        SetLastError(win32HostError(error, Win32FileChange::NewFile));
        return INVALID_HANDLE_VALUE;
    }
    existed = !made;
    if (existed && mode.truncate)
        win32SetArchiveAttribute(file);
    HANDLE handle = win32NewFileHandle();
    win32KeepOpenFile(handle, Win32OpenFile{file, access});
    // Opening over an existing file succeeds and says so in the last error.
    SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                   : ERROR_SUCCESS);
    return handle;
}

// ReadFile without its guard and trace.
BOOL win32ReadFile(PlatApiCall &call, HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read)
{
    if (read)
        *read = 0; // Win32 clears the count first, failures included
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const int file = win32OpenFileOf(handle, GENERIC_READ);
    if (file < 0)
        return FALSE;
    if (!buffer && toRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t got = 0; // fewer than asked only at the end of the file: success all the same
    if (posixRead(file, buffer, toRead, got) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (read)
        *read = static_cast<DWORD>(got);
    return TRUE;
}

// WriteFile without its guard and trace.
BOOL win32WriteFile(PlatApiCall &call, HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written)
{
    if (written)
        *written = 0; // Win32 clears the count first, failures included
    const int file = win32OpenFileOf(handle, GENERIC_WRITE);
    if (file < 0)
        return FALSE;
    if ((!buffer && toWrite) || call.fails()) {
        SetLastError(buffer || !toWrite ? ERROR_WRITE_FAULT : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (int error = posixWrite(file, buffer, toWrite)) {
        SetLastError(win32HostError(error, Win32FileChange::Write));
        return FALSE;
    }
    if (toWrite)
        win32SetArchiveAttribute(file);
    if (written)
        *written = toWrite;
    return TRUE;
}

// CloseHandle without its guard and trace.
BOOL win32CloseHandle(PlatApiCall &call, HANDLE handle)
{
    if (call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE; // the handle stays open
    }
    std::lock_guard<std::mutex> guard(s_files.lock);
    auto it = s_files.files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == s_files.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    posixClose(it->second.file);
    s_files.files.erase(it);
    return TRUE;
}

// GetFileAttributesA without its guard and trace.
DWORD win32GetFileAttributes(PlatApiCall &call, LPCSTR fileName)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_FILE_ATTRIBUTES;
    }
    Win32Located located;
    if (!win32Locate(fileName, located))
        return INVALID_FILE_ATTRIBUTES;
    if (located.notFoundError || !located.hasInfo) {
        SetLastError(located.notFoundError ? located.notFoundError : ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return win32Attributes(located.resolved.host, located.info);
}

// SetFileAttributesA without its guard and trace. The read-only attribute
// is the file's permission bits; the others are kept in its extended attribute.
BOOL win32SetFileAttributes(PlatApiCall &call, LPCSTR fileName, DWORD attributes)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Win32Located located;
    if (!win32Locate(fileName, located))
        return FALSE;
    if (located.notFoundError || !located.hasInfo) {
        SetLastError(located.notFoundError ? located.notFoundError : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const PosixFileInfo &info = located.info;
    if (info.kind == PosixKind::Folder)
        return TRUE; // folders carry no attributes of ours
    // The extended attribute while the file is writable: a read-only file
    // takes none from its owner.
    const std::string &host = located.resolved.host;
    if (posixSetWritable(host, true) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!win32KeepAttributes(host, attributes)) {
        // A file system without extended attributes: the file stays as it was.
        posixSetWritable(host, !win32IsReadOnly(info));
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (posixSetWritable(host, !(attributes & FILE_ATTRIBUTE_READONLY)) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

// DeleteFileA without its guard and trace.
BOOL win32DeleteFile(PlatApiCall &call, LPCSTR fileName)
{
    Win32Located located;
    if (!win32Locate(fileName, located))
        return FALSE;
    if (located.notFoundError) {
        SetLastError(located.notFoundError);
        return FALSE;
    }
    // The name itself goes, should it be a link: its own read-only state counts.
    PosixFileInfo info;
    if (posixStat(located.resolved.host, info, false) != 0 || info.kind == PosixKind::Folder || win32IsReadOnly(info) ||
        call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (posixRemoveFile(located.resolved.host) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

// The extended attribute a copy of `source` gets: the source's hidden and system
// attributes, archived as every new file is, and `shortName`.
Win32Xattr win32CopyXattr(const std::string &source, const std::string &shortName)
{
    Win32Xattr xattr;
    xattr.attributes =
        (win32ReadXattr(source).attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) | FILE_ATTRIBUTE_ARCHIVE;
    xattr.shortName = shortName;
    return xattr;
}

// The short name the existing file `to` keeps as its own, for the copy that
// replaces it; "" for none.
std::string win32ReplacedShortName(const Win32Located &to)
{
    const Win32Xattr xattr = win32ReadXattr(to.resolved.host);
    const Win32Claim claim =
        to.hasInfo ? win32ClaimOf(pureHostName(win32LastHostName(to)), xattr, to.info.inode) : Win32Claim::None;
    return claim == Win32Claim::None ? std::string() : xattr.shortName;
}

// CopyFileA without its guard and trace.
BOOL win32CopyFile(PlatApiCall &call, LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists)
{
    Win32Located from, to;
    if (!win32Locate(existingFile, from) || !win32Locate(newFile, to, Win32Lookup::ExactLast))
        return FALSE;
    if (from.notFoundError || !from.hasInfo) {
        SetLastError(from.notFoundError ? from.notFoundError : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const PosixFileInfo &sourceInfo = from.info;
    if (sourceInfo.kind != PosixKind::File || to.path.parts.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (to.notFoundError == ERROR_PATH_NOT_FOUND) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::optional<Win32NewEntry> entry;
    if (to.notFoundError)
        entry.emplace(to);
    if (!to.notFoundError) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        const PosixFileInfo &targetInfo = to.info;
        if (to.hasInfo && (targetInfo.kind != PosixKind::File || win32IsReadOnly(targetInfo))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (to.hasInfo && sourceInfo.device == targetInfo.device && sourceInfo.inode == targetInfo.inode) {
            SetLastError(ERROR_SHARING_VIOLATION); // Windows cannot copy a file onto itself
            return FALSE;
        }
    }
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The copy is written with its short name: a new file's own, or the one
    // the file it replaces keeps, which the copy that takes its place owns then.
    const std::string &source = from.resolved.host, &target = to.resolved.host;
    PosixCopyMode mode;
    mode.replace = !to.notFoundError;
    mode.xattr.name = win32XattrName;
    const auto copyWith = [&](const std::string &shortName) {
        mode.xattr.value = [xattr = win32CopyXattr(source, shortName)](uint64_t inode) mutable {
            xattr.inode = inode;
            return win32XattrText(xattr);
        };
        return posixCopyFile(source, target, mode);
    };
    int error = to.notFoundError ? entry->make(copyWith, true) : copyWith(win32ReplacedShortName(to));
    if (error == EEXIST && !failIfExists) {
        // Made meanwhile by a program outside the layer: replaced as asked.
        mode.replace = true;
        error = posixCopyFile(source, target, mode);
    }
    if (error) {
        SetLastError(win32HostError(error, Win32FileChange::NewFile));
        return FALSE;
    }
    return TRUE;
}

} // namespace

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD, HANDLE)
{
    PlatApiCall call("CreateFileA");
    HANDLE handle = win32CreateFile(call, fileName, access, creation);
    PLAT_TRACE(PLAT_TRACE_FILE, "CreateFileA(%s, %s, %s) = %s", platTraceText(fileName).c_str(),
               win32AccessName(access).c_str(), win32CreationName(creation).c_str(), platTraceHandle(handle).c_str());
    return handle;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID)
{
    PlatApiCall call("ReadFile");
    BOOL ok = win32ReadFile(call, file, buffer, toRead, read);
    PLAT_TRACE(PLAT_TRACE_FILE, "ReadFile(%p, %lu) = %s%s", file, static_cast<unsigned long>(toRead),
               platTraceBool(ok).c_str(), ok && read ? (", " + std::to_string(*read) + " bytes").c_str() : "");
    return ok;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID)
{
    PlatApiCall call("WriteFile");
    BOOL ok = win32WriteFile(call, file, buffer, toWrite, written);
    PLAT_TRACE(PLAT_TRACE_FILE, "WriteFile(%p, %lu) = %s", file, static_cast<unsigned long>(toWrite),
               platTraceBool(ok).c_str());
    return ok;
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    PlatApiCall call("CloseHandle");
    BOOL ok = win32CloseHandle(call, object);
    PLAT_TRACE(PLAT_TRACE_FILE, "CloseHandle(%p) = %s", object, platTraceBool(ok).c_str());
    return ok;
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName)
{
    PlatApiCall call("GetFileAttributesA");
    DWORD attributes = win32GetFileAttributes(call, fileName);
    PLAT_TRACE(PLAT_TRACE_FILE, "GetFileAttributesA(%s) = 0x%lx%s", platTraceText(fileName).c_str(),
               static_cast<unsigned long>(attributes),
               attributes == INVALID_FILE_ATTRIBUTES ? (", error " + std::to_string(GetLastError())).c_str() : "");
    return attributes;
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes)
{
    PlatApiCall call("SetFileAttributesA");
    BOOL ok = win32SetFileAttributes(call, fileName, attributes);
    PLAT_TRACE(PLAT_TRACE_FILE, "SetFileAttributesA(%s, 0x%lx) = %s", platTraceText(fileName).c_str(),
               static_cast<unsigned long>(attributes), platTraceBool(ok).c_str());
    return ok;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
    PlatApiCall call("DeleteFileA");
    BOOL ok = win32DeleteFile(call, fileName);
    PLAT_TRACE(PLAT_TRACE_FILE, "DeleteFileA(%s) = %s", platTraceText(fileName).c_str(), platTraceBool(ok).c_str());
    return ok;
}

BOOL WINAPI CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists)
{
    PlatApiCall call("CopyFileA");
    BOOL ok = win32CopyFile(call, existingFile, newFile, failIfExists);
    PLAT_TRACE(PLAT_TRACE_FILE, "CopyFileA(%s, %s, %s) = %s", platTraceText(existingFile).c_str(),
               platTraceText(newFile).c_str(), failIfExists ? "TRUE" : "FALSE", platTraceBool(ok).c_str());
    return ok;
}

} // extern "C"
