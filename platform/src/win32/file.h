// What the Win32 tier's file calls share: handle values, how a host object
// shows in Win32 (attributes, times), host outcomes as Win32 errors, and the
// results of the +file trace.
#ifndef PLAT_WIN32_FILE_H
#define PLAT_WIN32_FILE_H

#include <windows.h>

#include "posix/file.h"

#include <cstdint>
#include <string>

// A new handle value for an open file or a listing: one sequence for both,
// so that neither is ever taken for the other.
HANDLE win32NewFileHandle();

// Win32's read-only attribute is the host file's missing owner-write bit. It
// is checked by the layer because the host lets root write and delete anything.
bool win32IsReadOnly(const PosixFileInfo &info);

// What the layer keeps with a host object in its extended attribute: the attributes the
// host has no bit for (hidden, system, archive) and the short name given to
// it when it was made.
// The short name belongs to the object whose inode is kept beside it: a copy
// that took the attribute along (cp -a) has another inode, and so none.
struct Win32Xattr {
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE; // a file never given attributes is archived
    std::string shortName;                     // ANSI; empty when none is kept
    uint64_t inode = 0;                        // of its owner; 0 when kept by an earlier version, without one
    int error = 0;                             // of reading it: ENODATA for none, ENOTSUP where none are kept
};

// The extended attribute of host object `host` (of an open file).
Win32Xattr win32ReadXattr(const std::string &host);
Win32Xattr win32ReadXattr(int file);
// ... of entry `name` of host folder `folder`, open as `folderFile` (posixOpenFolder).
Win32Xattr win32ReadXattrAt(int folderFile, const std::string &folder, const std::string &name);
// The extended attribute out of the text read under win32XattrName and the
// error of reading it (0, or errno: the default attribute).
Win32Xattr win32ParseXattr(int readError, const std::string &text);

// Keeps `xattr` with the host object `host`, even when it is read-only; 0 or
// errno (ENOTSUP where the file system keeps no extended attributes).
int win32WriteXattr(const std::string &host, const Win32Xattr &xattr);

// The text of an extended attribute, as posixWriteXattr keeps it under win32XattrName.
std::string win32XattrText(const Win32Xattr &xattr);
extern const char win32XattrName[];

// The Win32 attributes of the host object `host`: a folder is a directory;
// a file's read-only attribute is its permission bits, the others come from
// its extended attribute. A file never given attributes is archived, as every new or
// changed file is.
DWORD win32Attributes(const std::string &host, const PosixFileInfo &info);
DWORD win32Attributes(const Win32Xattr &xattr, const PosixFileInfo &info);

// Keeps the attributes of `attributes` that the host has no bit for with the
// file `host`, beside its short name. Where the file system keeps no extended attributes,
// files stay archived: false when that loses hidden or system.
bool win32KeepAttributes(const std::string &host, DWORD attributes);

// Marks an open file changed: archived again, as Win32's file systems mark
// every file written.
void win32SetArchiveAttribute(int file);

// A host time as a FILETIME (100 ns units since 1601).
FILETIME win32FileTime(const PosixTime &time);

// What a host change that failed was doing, for Win32's error of it.
enum class Win32FileChange {
    NewFile,   // making a file (CreateFileA, the target of CopyFileA)
    NewFolder, // making a folder (CreateDirectoryA)
    Write,     // writing to an open file
};

// The Win32 error of host error `error` (errno) of `change`: the one map
// from host errors to Win32's for every file call.
DWORD win32HostError(int error, Win32FileChange change);

#endif
