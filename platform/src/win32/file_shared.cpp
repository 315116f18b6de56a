// What the Win32 tier's file calls share: handle values, host objects as
// Win32 shows them, host errors as Win32's, and trace results.
#include "win32/file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

HANDLE platNewFileHandle()
{
    static std::atomic<uintptr_t> next{0x1000};
    return reinterpret_cast<HANDLE>(next.fetch_add(4));
}

bool platIsReadOnly(const PosixFileInfo &info)
{
    return info.kind != PosixKind::Folder && !info.ownerWritable;
}

namespace {

// The note that keeps a file's attributes beside its read-only one.
constexpr char kAttributesNote[] = "w32layer.attributes";

// The attributes that note keeps.
constexpr DWORD kNotedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The attributes a note's text holds: ARCHIVE when the file has none.
DWORD platNotedAttributes(int readError, const std::string &text)
{
    if (readError)
        return FILE_ATTRIBUTE_ARCHIVE;
    return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10)) & kNotedAttributes;
}

} // namespace

DWORD platAttributes(const std::string &host, const PosixFileInfo &info)
{
    if (info.kind == PosixKind::Folder)
        return FILE_ATTRIBUTE_DIRECTORY;
    std::string note;
    int error = posixReadNote(host, kAttributesNote, note);
    DWORD attributes = platNotedAttributes(error, note) | (platIsReadOnly(info) ? FILE_ATTRIBUTE_READONLY : 0);
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL; // a file with none says so
}

bool platKeepAttributes(const std::string &host, DWORD attributes)
{
    if (posixWriteNote(host, kAttributesNote, std::to_string(attributes & kNotedAttributes)) == 0)
        return true;
    // Archived or not matters to nobody here; hidden and system would be lost.
    return !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

void platMarkChanged(int file)
{
    std::string note;
    DWORD attributes = platNotedAttributes(posixReadNote(file, kAttributesNote, note), note);
    if (!(attributes & FILE_ATTRIBUTE_ARCHIVE))
        posixWriteNote(file, kAttributesNote, std::to_string(attributes | FILE_ATTRIBUTE_ARCHIVE));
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
