// What the Win32 tier's file calls share: handle values, host objects as
// Win32 shows them, host errors as Win32's, and trace results.
#include "win32/file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

HANDLE platNewFileHandle()
{
    static std::atomic<uintptr_t> next{0x1000};
    return reinterpret_cast<HANDLE>(next.fetch_add(4));
}

bool platIsReadOnly(const PosixFileInfo &info)
{
    return info.kind != PosixKind::Folder && !info.ownerWritable;
}

DWORD platAttributes(const PosixFileInfo &info)
{
    if (info.kind == PosixKind::Folder)
        return FILE_ATTRIBUTE_DIRECTORY;
    return platIsReadOnly(info) ? (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE) : FILE_ATTRIBUTE_ARCHIVE;
}

FILETIME platFileTime(const PosixTime &time)
{
    uint64_t ticks = (static_cast<uint64_t>(time.seconds) + 11644473600ull) * 10000000ull +
                     static_cast<uint64_t>(time.nanoseconds) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD platHostError(int error, DWORD otherwise)
{
    return error == ENOSPC ? kPlatErrorDiskFull : otherwise;
}

std::string platTraceBool(BOOL ok)
{
    return ok ? "TRUE" : "FALSE, error " + std::to_string(GetLastError());
}

std::string platTraceHandle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE)
        return "INVALID_HANDLE_VALUE, error " + std::to_string(GetLastError());
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}
