// kernel32 directory listings: FindFirstFileA, FindNextFileA, FindClose.
// A listing takes the matching names of its folder, in order, when it
// starts; each entry's details are read when it is handed out.
#include <windows.h>

#include "api_guard.h"
#include "posix/file.h"
#include "pure/wildcard.h"
#include "trace.h"
#include "win32/file.h"
#include "win32/path.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

// One entry of a listing: its host name, and its long and short names as
// the listing gives them (the short one empty when the long one is 8.3).
struct Win32Listed {
    std::string host;
    std::string ansi;
    std::string shortName;
    DWORD kept = 0; // the attributes its extended attribute keeps, read when the listing started
};

// A listing of FindFirstFileA. It keeps its folder open, as a Win32 find
// handle does, and looks its entries up from there: one name to walk per
// entry instead of the whole path, on the system call that each entry costs.
struct Win32Listing {
    std::string folder;  // host folder listed
    int folderFile = -1; // the folder open (posixOpenFolder), or -1
    std::vector<Win32Listed> entries;
    size_t next = 0;

    Win32Listing() = default;
    Win32Listing(Win32Listing &&other) noexcept
        : folder(std::move(other.folder)), folderFile(std::exchange(other.folderFile, -1)),
          entries(std::move(other.entries)), next(other.next)
    {
    }
    Win32Listing &operator=(Win32Listing &&other) noexcept
    {
        std::swap(folder, other.folder);
        std::swap(folderFile, other.folderFile);
        std::swap(entries, other.entries);
        std::swap(next, other.next);
        return *this;
    }
    Win32Listing(const Win32Listing &) = delete;
    Win32Listing &operator=(const Win32Listing &) = delete;
    ~Win32Listing()
    {
        if (folderFile >= 0)
            posixClose(folderFile);
    }
};

// The process's open listings, by handle value.
struct Win32ListingTable {
    std::mutex lock;
    std::map<uintptr_t, Win32Listing> listings;
};

Win32ListingTable s_listings;

// Hands out the next entry of a listing whose object is still there; false
// at the end. One entry costs the same wherever it stands in the listing.
bool win32NextEntry(Win32Listing &listing, WIN32_FIND_DATAA &data)
{
    while (listing.next < listing.entries.size()) {
        const Win32Listed &listed = listing.entries[listing.next++];
        PosixFileInfo info;
        const int error = listing.folderFile >= 0 ? posixStatAt(listing.folderFile, listed.host, info)
                                                  : posixStat(listing.folder + "/" + listed.host, info);
        if (error != 0)
            continue; // gone since the listing started
        Win32Xattr xattr;
        xattr.attributes = listed.kept;
        std::memset(&data, 0, sizeof data);
        data.dwFileAttributes = win32Attributes(xattr, info);
        data.ftCreationTime = win32FileTime(info.changed);
        data.ftLastAccessTime = win32FileTime(info.accessed);
        data.ftLastWriteTime = win32FileTime(info.modified);
        uint64_t bytes = info.kind == PosixKind::Folder ? 0 : info.size;
        data.nFileSizeHigh = static_cast<DWORD>(bytes >> 32);
        data.nFileSizeLow = static_cast<DWORD>(bytes);
        std::memcpy(data.cFileName, listed.ansi.c_str(), listed.ansi.size() + 1);
        std::memcpy(data.cAlternateFileName, listed.shortName.c_str(), listed.shortName.size() + 1);
        return true;
    }
    return false;
}

// The entries of host folder `folder` that `wild` matches, in listing order;
// "." and ".." too when the folder is below a drive's root.
std::vector<Win32Listed> win32MatchingEntries(const std::string &folder, int folderFile, const std::string &wild,
                                              bool belowRoot)
{
    std::vector<uint64_t> inodes;
    std::vector<PureHostName> names = win32ListableNames(folder, &inodes);
    std::vector<bool> wanted(names.size());
    const bool every = wild == "*"; // the most common pattern, told once
    for (size_t i = 0; i < names.size(); ++i)
        wanted[i] = names[i].ansi.size() < MAX_PATH && (every || pureWildMatch(wild, names[i].ansi));
    std::vector<std::string> shortNames;
    std::vector<Win32Xattr> xattrs;
    win32ListingShortNames(folder, names, wanted, shortNames, xattrs, folderFile, std::move(inodes));
    std::vector<Win32Listed> entries;
    entries.reserve(names.size() + 2);
    if (belowRoot) {
        for (const char *dots : {".", ".."})
            if (pureWildMatch(wild, dots))
                entries.push_back(Win32Listed{dots, dots, "", Win32Xattr{}.attributes});
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (wanted[i])
            entries.push_back(Win32Listed{std::move(names[i].host), std::move(names[i].ansi), std::move(shortNames[i]),
                                          xattrs[i].attributes});
    // The host's byte order is most often the order sought already: checked
    // first, as moving the entries costs more than comparing them.
    const auto before = [](const Win32Listed &a, const Win32Listed &b) { return pureNameBefore(a.ansi, b.ansi); };
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::stable_sort(entries.begin(), entries.end(), before);
    return entries;
}

// FindFirstFileA without its guard and trace.
HANDLE win32FindFirstFile(PlatApiCall &call, LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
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
    Win32Located folder;
    if (!win32Locate(folderText.empty() ? "." : folderText.c_str(), folder))
        return INVALID_HANDLE_VALUE;
    if (folder.notFoundError || !folder.hasInfo || folder.info.kind != PosixKind::Folder) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Win32Listing listing;
    listing.folder = folder.resolved.host;
    listing.folderFile = posixOpenFolder(listing.folder);
    listing.entries = win32MatchingEntries(listing.folder, listing.folderFile, wild, !folder.path.parts.empty());
    if (!win32NextEntry(listing, *data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = win32NewFileHandle();
    std::lock_guard<std::mutex> guard(s_listings.lock);
    s_listings.listings[reinterpret_cast<uintptr_t>(handle)] = std::move(listing);
    return handle;
}

// FindNextFileA without its guard and trace.
BOOL win32FindNextFile(PlatApiCall &call, HANDLE find, LPWIN32_FIND_DATAA data)
{
    if (call.fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE; // the listing stays where it was
    }
    std::lock_guard<std::mutex> guard(s_listings.lock);
    auto it = s_listings.listings.find(reinterpret_cast<uintptr_t>(find));
    if (it == s_listings.listings.end() || !data) {
        SetLastError(it == s_listings.listings.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win32NextEntry(it->second, *data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

// FindClose without its guard and trace.
BOOL win32FindClose(PlatApiCall &call, HANDLE find)
{
    if (call.fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE; // the listing stays open
    }
    std::lock_guard<std::mutex> guard(s_listings.lock);
    if (s_listings.listings.erase(reinterpret_cast<uintptr_t>(find)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The names an entry handed out has, for trace lines.
std::string win32TraceEntry(const WIN32_FIND_DATAA &data)
{
    std::string text = ", " + platTraceText(data.cFileName);
    if (data.cAlternateFileName[0])
        text += " (" + platTraceText(data.cAlternateFileName) + ")";
    return text;
}

} // namespace

extern "C" {

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    PlatApiCall call("FindFirstFileA");
    HANDLE find = win32FindFirstFile(call, pattern, data);
    PLAT_TRACE(PLAT_TRACE_FILE, "FindFirstFileA(%s) = %s%s", platTraceText(pattern).c_str(),
               platTraceHandle(find).c_str(), find != INVALID_HANDLE_VALUE ? win32TraceEntry(*data).c_str() : "");
    return find;
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data)
{
    PlatApiCall call("FindNextFileA");
    BOOL ok = win32FindNextFile(call, find, data);
    PLAT_TRACE(PLAT_TRACE_FILE, "FindNextFileA(%p) = %s%s", find, platTraceBool(ok).c_str(),
               ok ? win32TraceEntry(*data).c_str() : "");
    return ok;
}

BOOL WINAPI FindClose(HANDLE find)
{
    PlatApiCall call("FindClose");
    BOOL ok = win32FindClose(call, find);
    PLAT_TRACE(PLAT_TRACE_FILE, "FindClose(%p) = %s", find, platTraceBool(ok).c_str());
    return ok;
}

} // extern "C"
