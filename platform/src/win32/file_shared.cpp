// What the Win32 tier's file calls share: handle values, host objects as
// Win32 shows them, host errors as Win32's, and trace results.
#include "win32/file.h"

#include "pure/text.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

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

// The attributes an extended attribute keeps.
constexpr DWORD kXattrAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

} // namespace

// Its text is "<attributes>" or "<attributes> <short name> <inode>", the
// short name in UTF-8; earlier versions wrote "<attributes> <short name>".
Win32Xattr win32ParseXattr(int readError, const std::string &text)
{
    Win32Xattr xattr;
    xattr.error = readError;
    if (readError)
        return xattr;
    // The digits as we write them, read without strtoul (a listing reads
    // one per entry); anything else as strtoul reads it.
    const char *end = text.c_str();
    unsigned long value = 0;
    while (*end >= '0' && *end <= '9' && end - text.c_str() < 9)
        value = value * 10 + static_cast<unsigned long>(*end++ - '0');
    if (end == text.c_str() || (*end >= '0' && *end <= '9')) {
        char *after = nullptr;
        value = std::strtoul(text.c_str(), &after, 10);
        end = after;
    }
    xattr.attributes = static_cast<DWORD>(value) & kXattrAttributes;
    if (end && *end == ' ') {
        std::string_view shortName(end + 1);
        const size_t space = shortName.find(' ');
        if (space != std::string_view::npos) {
            const std::string_view digits = shortName.substr(space + 1);
            bool number = !digits.empty() && digits.size() <= 20;
            for (char c : digits) {
                number = number && c >= '0' && c <= '9';
                xattr.inode = xattr.inode * 10 + static_cast<uint64_t>(c - '0');
            }
            // An owner that cannot be read owns nothing here.
            shortName = number ? shortName.substr(0, space) : std::string_view();
            xattr.inode = number ? xattr.inode : 0;
        }
        if (pureIsAscii(shortName))
            xattr.shortName.assign(shortName.data(), shortName.size()); // its own ANSI form
        else
            xattr.shortName = pureUtf8ToAnsi(shortName);
    }
    return xattr;
}

Win32Xattr win32ReadXattr(const std::string &host)
{
    std::string text;
    int error = posixReadXattr(host, win32XattrName, text);
    return win32ParseXattr(error, text);
}

Win32Xattr win32ReadXattrAt(int folderFile, const std::string &folder, const std::string &name)
{
    std::string text;
    int error = posixReadXattrAt(folderFile, folder, name, win32XattrName, text);
    return win32ParseXattr(error, text);
}

Win32Xattr win32ReadXattr(int file)
{
    std::string text;
    int error = posixReadXattr(file, win32XattrName, text);
    return win32ParseXattr(error, text);
}

std::string win32XattrText(const Win32Xattr &xattr)
{
    std::string text = std::to_string(xattr.attributes & kXattrAttributes);
    if (!xattr.shortName.empty()) {
        text += " " + pureAnsiToUtf8(xattr.shortName);
        if (xattr.inode)
            text += " " + std::to_string(xattr.inode);
    }
    return text;
}

int win32WriteXattr(const std::string &host, const Win32Xattr &xattr)
{
    int error = posixWriteXattr(host, win32XattrName, win32XattrText(xattr));
    if (error != EACCES && error != EPERM)
        return error;
    // A read-only file takes no extended attributes from its owner: writable for the
    // moment, then as it was.
    PosixFileInfo info;
    if (posixStat(host, info) != 0 || info.ownerWritable || posixSetWritable(host, true) != 0)
        return error;
    error = posixWriteXattr(host, win32XattrName, win32XattrText(xattr));
    posixSetWritable(host, false);
    return error;
}

DWORD win32Attributes(const Win32Xattr &xattr, const PosixFileInfo &info)
{
    if (info.kind == PosixKind::Folder)
        return FILE_ATTRIBUTE_DIRECTORY;
    DWORD attributes = xattr.attributes | (win32IsReadOnly(info) ? FILE_ATTRIBUTE_READONLY : 0);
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
    Win32Xattr xattr = win32ReadXattr(host);
    xattr.attributes = attributes & kXattrAttributes;
    if (posixWriteXattr(host, win32XattrName, win32XattrText(xattr)) == 0)
        return true;
    // Archived or not matters to nobody here; hidden and system would be lost.
    return !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

void win32SetArchiveAttribute(int file)
{
    Win32Xattr xattr = win32ReadXattr(file);
    if (!(xattr.attributes & FILE_ATTRIBUTE_ARCHIVE)) {
        xattr.attributes |= FILE_ATTRIBUTE_ARCHIVE;
        posixWriteXattr(file, win32XattrName, win32XattrText(xattr));
    }
}

FILETIME win32FileTime(const PosixTime &time)
{
    uint64_t ticks = (static_cast<uint64_t>(time.seconds) + 11644473600ull) * 10000000ull +
                     static_cast<uint64_t>(time.nanoseconds) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD win32HostError(int error, Win32FileChange change)
{
    constexpr DWORD kErrorDiskFull = 112; // our header has no name for it
    switch (error) {
    case ENOSPC:
    case EDQUOT: // a spent quota is a full disk to Win32
        return kErrorDiskFull;
    case EEXIST: // made meanwhile by a program outside the layer
        return change == Win32FileChange::NewFolder ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    case ENOENT: // gone meanwhile: a folder on the way, or what a copy reads
        if (change != Win32FileChange::Write)
            return change == Win32FileChange::NewFile ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        break;
    }
    return change == Win32FileChange::Write ? ERROR_WRITE_FAULT : ERROR_ACCESS_DENIED;
}
