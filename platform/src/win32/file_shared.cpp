// What the Win32 tier's file calls share: handle values, host objects as
// Win32 shows them, host errors as Win32's, and trace results.
#include "win32/file.h"

#include "pure/text.h"

#include <atomic>
#include <cerrno>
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

const char win32XattrName[] = "w32layer.attributes";

namespace {

// The attributes a note keeps.
constexpr DWORD kXattrAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// A note out of its text, "<attributes>" or "<attributes> <short name>",
// the short name in UTF-8; a note that could not be read is the default.
Win32Xattr win32ParseXattr(int readError, const std::string &text)
{
    Win32Xattr note;
    note.error = readError;
    if (readError)
        return note;
    char *end = nullptr;
    note.attributes = static_cast<DWORD>(std::strtoul(text.c_str(), &end, 10)) & kXattrAttributes;
    if (end && *end == ' ')
        note.shortName = pureUtf8ToAnsi(end + 1);
    return note;
}

} // namespace

Win32Xattr win32ReadXattr(const std::string &host)
{
    std::string text;
    int error = posixReadXattr(host, win32XattrName, text);
    return win32ParseXattr(error, text);
}

Win32Xattr win32ReadXattr(int file)
{
    std::string text;
    int error = posixReadXattr(file, win32XattrName, text);
    return win32ParseXattr(error, text);
}

std::string win32XattrText(const Win32Xattr &note)
{
    std::string text = std::to_string(note.attributes & kXattrAttributes);
    if (!note.shortName.empty())
        text += " " + pureAnsiToUtf8(note.shortName);
    return text;
}

int win32WriteXattr(const std::string &host, const Win32Xattr &note)
{
    int error = posixWriteXattr(host, win32XattrName, win32XattrText(note));
    if (error != EACCES && error != EPERM)
        return error;
    // A read-only file takes no notes from its owner: writable for the
    // moment, then as it was.
    PosixFileInfo info;
    if (posixStat(host, info) != 0 || info.ownerWritable || posixSetWritable(host, true) != 0)
        return error;
    error = posixWriteXattr(host, win32XattrName, win32XattrText(note));
    posixSetWritable(host, false);
    return error;
}

DWORD win32Attributes(const Win32Xattr &note, const PosixFileInfo &info)
{
    if (info.kind == PosixKind::Folder)
        return FILE_ATTRIBUTE_DIRECTORY;
    DWORD attributes = note.attributes | (win32IsReadOnly(info) ? FILE_ATTRIBUTE_READONLY : 0);
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL; // a file with none says so
}

DWORD win32Attributes(const std::string &host, const PosixFileInfo &info)
{
    if (info.kind == PosixKind::Folder)
        return FILE_ATTRIBUTE_DIRECTORY;
    return win32Attributes(win32ReadXattr(host), info);
}

bool win32KeepAttributes(const std::string &host, DWORD attributes)
{
    Win32Xattr note = win32ReadXattr(host);
    note.attributes = attributes & kXattrAttributes;
    if (posixWriteXattr(host, win32XattrName, win32XattrText(note)) == 0)
        return true;
    // Archived or not matters to nobody here; hidden and system would be lost.
    return !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

void win32SetArchiveAttribute(int file)
{
    Win32Xattr note = win32ReadXattr(file);
    if (!(note.attributes & FILE_ATTRIBUTE_ARCHIVE)) {
        note.attributes |= FILE_ATTRIBUTE_ARCHIVE;
        posixWriteXattr(file, win32XattrName, win32XattrText(note));
    }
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

