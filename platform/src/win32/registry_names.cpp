// Registry names between the program and the store: the program's ANSI
// names and paths checked against Win32's limits, turned into the store's
// UTF-8 names and their name keys, and copied back into its buffers.
//
// Names are kept in the store as UTF-8 in the case they were made with. Two
// names are the same when Win32's upper case of their characters is
// (pure/text), so "\x9A" and "\x8A" (s and S caron) name one key. A store
// written by an older layer may hold ANSI bytes that are no UTF-8: such
// names are read as the ANSI text they are.
#include "win32/registry_names.h"

#include "pure/text.h"
#include "win32/registry_handle.h"

#include <cstring>

namespace {

// Win32's limits on name lengths, in characters without the terminator.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// True when every byte of `text` is ASCII.
bool win32RegIsAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A name the caller gave (ANSI) as the store writes and finds it.
SqliteRegName win32RegStoreName(std::string_view ansi)
{
    // No character beyond ASCII has an ASCII upper case, so an ASCII name
    // is the same only as names that differ from it in ASCII letter case.
    if (win32RegIsAscii(ansi))
        return {std::string(ansi), pureUpperAnsi(ansi), true};
    return {pureAnsiToUtf8(ansi), pureFoldedKey(ansi), false};
}

} // namespace

// A stored name as the caller reads it (ANSI): characters that Windows-1252
// lacks become '?'.
std::string win32RegAnsiName(const std::string &stored)
{
    return pureIsUtf8(stored) ? pureUtf8ToAnsi(stored) : stored;
}

// Splits a subkey path at "\" into names. A leading "\" is refused (the
// path is relative to its key); a run of separators inside or after the
// path counts as one, as Win32's parsing of key paths skips them.
LONG win32RegSplitPath(const char *path, std::vector<std::string> &names)
{
    names.clear();
    if (!path || !*path)
        return ERROR_SUCCESS;
    if (*path == '\\')
        return ERROR_BAD_PATHNAME;
    for (const char *p = path; *p;) {
        const char *end = p;
        while (*end && *end != '\\')
            ++end;
        const size_t length = static_cast<size_t>(end - p);
        if (length > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        names.emplace_back(p, length);
        for (p = end; *p == '\\';)
            ++p;
    }
    return ERROR_SUCCESS;
}

// The store names of a checked path.
std::vector<SqliteRegName> win32RegStoreNames(const std::vector<std::string> &names)
{
    std::vector<SqliteRegName> stored;
    stored.reserve(names.size());
    for (const std::string &name : names)
        stored.push_back(win32RegStoreName(name));
    return stored;
}

// The checked name of a value; null means the default value (empty name).
LONG win32RegValueName(const char *name, LONG tooLong, SqliteRegName &out)
{
    const std::string_view text = name ? name : "";
    if (text.size() > kMaxValueNameLength)
        return tooLong;
    out = win32RegStoreName(text);
    return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of `*size` characters (terminator
// included), as the enumeration functions do.
LONG win32RegCopyName(const std::string &name, LPSTR buffer, LPDWORD size)
{
    if (!buffer || !size)
        return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *size)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Copies value data into a caller's buffer the way the query functions do:
// a null buffer asks for the size only, a short one gets ERROR_MORE_DATA
// with the size needed and is left untouched.
LONG win32RegCopyData(const std::vector<unsigned char> &bytes, LPBYTE data, LPDWORD size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    LONG error = ERROR_SUCCESS;
    if (data) {
        if (*size < bytes.size())
            error = ERROR_MORE_DATA;
        else if (!bytes.empty())
            std::memcpy(data, bytes.data(), bytes.size());
    }
    if (size)
        *size = static_cast<DWORD>(bytes.size());
    return error;
}

// The name key the store compares names by: Win32's upper case of the
// name's characters, as UTF-8. A name that is no UTF-8 was written as ANSI
// bytes by an older layer.
std::string win32RegNameKey(std::string_view stored)
{
    if (win32RegIsAscii(stored))
        return pureUpperAnsi(stored);
    if (pureIsUtf8(stored))
        return pureUtf16ToUtf8(pureUpperUtf16(pureUtf8ToUtf16(stored)));
    return pureFoldedKey(stored);
}

// The older layer stored the program's ANSI bytes as they came, whatever
// they were, UTF-8 or not; ASCII names stay as they are.
std::string win32RegUpgradeName(std::string_view oldName)
{
    return win32RegIsAscii(oldName) ? std::string(oldName) : pureAnsiToUtf8(oldName);
}
