// 8.3 short names as Win32 keeps them: given once, when an entry is made,
// unique in its folder, and kept with the entry in its extended attribute, so that no
// sibling made or deleted later changes it. An entry made outside the layer
// is given one the first time it is handed out. Where the file system keeps
// no extended attributes, short names are computed from the folder's listing every time.
#include "win32/path.h"

#include "pure/text.h"

#include <cerrno>
#include <unordered_set>

namespace {

// True when the entry's own name is 8.3: it is its own short name.
bool win32IsOwnShortName(const PureHostName &name)
{
    return name.exact && pureIsShortForm(name.ansi);
}

// True when `xattr` keeps a short name that is one of the entry `name`'s own
// (an entry renamed on the host loses it).
bool win32KeepsShortName(const PureHostName &name, const Win32Xattr &xattr)
{
    return !xattr.shortName.empty() && pureShortNameAttempt(name, xattr.shortName) != 0;
}

// Which entries of `names` matter to the short names of those `wanted`: the
// wanted ones and every sibling whose short names may clash with theirs.
std::vector<bool> win32ShortNameFamilies(const std::vector<PureHostName> &names, const std::vector<bool> &wanted)
{
    std::vector<bool> relevant = wanted;
    bool all = true;
    for (size_t i = 0; i < names.size() && all; ++i)
        all = wanted[i] || win32IsOwnShortName(names[i]);
    if (all)
        return relevant;
    // Attempts below 10 share the length of their head, those from 10 on are
    // one character shorter: two attempts stand for all.
    std::unordered_set<std::string> families;
    for (size_t i = 0; i < names.size(); ++i)
        if (wanted[i] && !win32IsOwnShortName(names[i])) {
            families.insert(pureGeneratedShortName(names[i], 1));
            families.insert(pureGeneratedShortName(names[i], 10));
        }
    for (size_t i = 0; i < names.size(); ++i)
        if (!relevant[i] && !win32IsOwnShortName(names[i]))
            relevant[i] = families.count(pureGeneratedShortName(names[i], 1)) ||
                          families.count(pureGeneratedShortName(names[i], 10));
    return relevant;
}

} // namespace

void win32ListingShortNames(const std::string &folder, const std::vector<PureHostName> &names,
                           const std::vector<bool> &wanted, std::vector<std::string> &shortNames,
                           std::vector<Win32Xattr> &xattrs, int folderFile)
{
    const std::vector<bool> relevant = win32ShortNameFamilies(names, wanted);
    xattrs.assign(names.size(), Win32Xattr{});
    // The system calls first, in a loop of their own, and then the work on
    // what they gave: where every system call empties the address
    // translation caches (page table isolation), work between them pays
    // again for every page of code and data that it touches.
    std::vector<std::string> texts(names.size());
    std::vector<int> errors(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (relevant[i])
            errors[i] = folderFile >= 0 ? posixReadXattrAt(folderFile, folder, names[i].host, win32XattrName, texts[i])
                                        : posixReadXattr(folder + "/" + names[i].host, win32XattrName, texts[i]);
    std::vector<char> keeps(names.size()); // whether xattrs[i] holds a short name of its own
    for (size_t i = 0; i < names.size(); ++i)
        if (relevant[i]) {
            xattrs[i] = win32ParseXattr(errors[i], texts[i]);
            keeps[i] = win32KeepsShortName(names[i], xattrs[i]);
        }
    // Where every entry asked for keeps its short name (or is its own), they
    // are the answer: nothing to compute among the siblings, nothing to keep.
    bool allKept = true;
    for (size_t i = 0; i < names.size() && allKept; ++i)
        allKept = !wanted[i] || win32IsOwnShortName(names[i]) || keeps[i];
    shortNames.assign(names.size(), std::string());
    if (allKept) {
        for (size_t i = 0; i < names.size(); ++i)
            if (wanted[i] && !win32IsOwnShortName(names[i]))
                shortNames[i] = xattrs[i].shortName;
        return;
    }
    std::vector<std::string> kept(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (keeps[i])
            kept[i] = xattrs[i].shortName;
    std::vector<std::string> all = pureShortNames(names, kept);
    for (size_t i = 0; i < names.size(); ++i) {
        if (!wanted[i])
            continue;
        shortNames[i] = std::move(all[i]);
        // Handed out from now on: kept, so that it stays.
        Win32Xattr &xattr = xattrs[i];
        if (!shortNames[i].empty() && kept[i].empty() && (xattr.error == 0 || xattr.error == ENODATA)) {
            xattr.shortName = shortNames[i];
            if (win32WriteXattr(folder + "/" + names[i].host, xattr) == 0)
                xattr.error = 0;
        }
    }
}

void win32KeepNewShortName(const std::string &host, const std::string &shortName)
{
    if (shortName.empty())
        return;
    Win32Xattr xattr;
    xattr.shortName = shortName;
    win32WriteXattr(host, xattr); // where no extended attributes are kept, it is computed as before
}
