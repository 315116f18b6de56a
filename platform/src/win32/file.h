// What the Win32 tier's file calls share: handle values, how a host object
// shows in Win32 (attributes, times), host outcomes as Win32 errors, and the
// results of the +file trace.
#ifndef PLAT_WIN32_FILE_H
#define PLAT_WIN32_FILE_H

#include <windows.h>

#include "posix/file.h"

#include <string>

// Win32's error for a disk without room (our header has no name for it).
constexpr DWORD kPlatErrorDiskFull = 112;

// A new handle value for an open file or a listing: one sequence for both,
// so that neither is ever taken for the other.
HANDLE win32NewFileHandle();

// Win32's read-only attribute is the host file's missing owner-write bit. It
// is checked by the layer because the host lets root write and delete anything.
bool win32IsReadOnly(const PosixFileInfo &info);

// The Win32 attributes of the host object `host`: a folder is a directory;
// a file's read-only attribute is its permission bits, the others the host
// has no bit for (hidden, system, archive) are kept in a note of its own. A
// file never given attributes is archived, as every new or changed file is.
DWORD win32Attributes(const std::string &host, const PosixFileInfo &info);

// Keeps the attributes of `attributes` that the host has no bit for with the
// file `host`. Where the file system keeps no notes, files stay archived:
// false when that loses hidden or system.
bool win32KeepAttributes(const std::string &host, DWORD attributes);

// Marks an open file changed: archived again, as Win32's file systems mark
// every file written.
void win32SetArchiveAttribute(int file);

// A host time as a FILETIME (100 ns units since 1601).
FILETIME win32FileTime(const PosixTime &time);

// The Win32 error of a failed host change: a full disk is its own, anything
// else `otherwise`.
DWORD win32HostError(int error, DWORD otherwise);

// A BOOL result for a trace line: "TRUE", or "FALSE" and the last error.
std::string platTraceBool(BOOL ok);

// A handle result for a trace line: its value, or "INVALID_HANDLE_VALUE"
// and the last error.
std::string platTraceHandle(HANDLE handle);

#endif
