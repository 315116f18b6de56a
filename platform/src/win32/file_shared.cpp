// What the Win32 tier's file calls share: handle values, host objects as
// Win32 shows them, host errors as Win32's, and trace results.
#include "win32/file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

HANDLE win32NewFileHandle()
{
    static std::atomic<uintptr_t> next{0x1000};
    return reinterpret_cast<HANDLE>(next.fetch_add(4));
}

bool win32IsReadOnly(const PosixFileInfo &info)
{
    return info.kind != PosixKind::Folder && !info.ownerWritable;
}

namespace {

// The note that keeps a file's attributes beside its read-only one.
constexpr char kAttributesXattr[] = "w32layer.attributes";

// The attributes that note keeps.
constexpr DWORD kXattrAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The attributes a note's text holds: ARCHIVE when the file has none.
DWORD win32XattrAttributes(int readError, const std::string &text)
{
    if (readError)
        return FILE_ATTRIBUTE_ARCHIVE;
    return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10)) & kXattrAttributes;
}

} // namespace

DWORD win32Attributes(const std::string &host, const PosixFileInfo &info)
{
    if (info.kind == PosixKind::Folder)
        return FILE_ATTRIBUTE_DIRECTORY;
    std::string note;
    int error = posixReadXattr(host, kAttributesXattr, note);
    DWORD attributes = win32XattrAttributes(error, note) | (win32IsReadOnly(info) ? FILE_ATTRIBUTE_READONLY : 0);
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL; // a file with none says so
}

bool win32KeepAttributes(const std::string &host, DWORD attributes)
{
    if (posixWriteXattr(host, kAttributesXattr, std::to_string(attributes & kXattrAttributes)) == 0)
        return true;
    // Archived or not matters to nobody here; hidden and system would be lost.
    return !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

void win32SetArchiveAttribute(int file)
{
    std::string note;
    DWORD attributes = win32XattrAttributes(posixReadXattr(file, kAttributesXattr, note), note);
    if (!(attributes & FILE_ATTRIBUTE_ARCHIVE))
        posixWriteXattr(file, kAttributesXattr, std::to_string(attributes | FILE_ATTRIBUTE_ARCHIVE));
}

FILETIME win32FileTime(const PosixTime &time)
{
    uint64_t ticks = (static_cast<uint64_t>(time.seconds) + 11644473600ull) * 10000000ull +
                     static_cast<uint64_t>(time.nanoseconds) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD win32HostError(int error, DWORD otherwise)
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
