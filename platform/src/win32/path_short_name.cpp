// 8.3 short names as Win32 keeps them: given once, when an entry is made,
// unique in its folder, and kept with the entry in its extended attribute, so that no
// sibling made or deleted later changes it. An entry made outside the layer
// is given one the first time it is handed out. Where the file system keeps
// no extended attributes, short names are computed from the folder's listing every time.
//
// The attribute keeps the entry's inode beside the short name: a copy that
// took the attribute along (cp -a) is another object and keeps none, and is
// given one of its own; a rename keeps both. A short name kept by an earlier
// version, without the inode, stands unless a sibling owns it; of several
// such, the one made first keeps it. Handed out, it is kept with the inode.
#include "win32/path.h"

#include "pure/text.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

namespace {

// The claim of a listed entry whose inode the listing gave as `inode`; where
// the kept one differs, the entry is looked up (a copy, or a link, a mount
// point, a file system whose listings number otherwise), and `inode` becomes
// what that found (0: nothing).
Win32Claim win32ListedClaim(const std::string &folder, int folderFile, const PureHostName &name,
                            const Win32Xattr &xattr, uint64_t &inode)
{
    if (xattr.shortName.empty())
        return Win32Claim::None;
    if (xattr.inode && xattr.inode != inode) {
        PosixFileInfo info;
        const int error =
            folderFile >= 0 ? posixStatAt(folderFile, name.host, info) : posixStat(folder + "/" + name.host, info);
        inode = error == 0 ? info.inode : 0;
    }
    return win32ClaimOf(name, xattr, inode);
}

// True when no two owned claims of `claims` are of one inode: only hard links
// to one object, whose attribute is one, share an owned short name.
bool win32OwnedClaimsDistinct(const std::vector<Win32Claim> &claims, const std::vector<Win32Xattr> &xattrs)
{
    std::vector<uint64_t> owners;
    for (size_t i = 0; i < claims.size(); ++i)
        if (claims[i] == Win32Claim::Owned)
            owners.push_back(xattrs[i].inode);
    std::sort(owners.begin(), owners.end());
    return std::adjacent_find(owners.begin(), owners.end()) == owners.end();
}

// True when the claim of entry `a` to a short name goes before that of the
// entry `b` before it in byte order: an owned one before one kept by an
// earlier version; of two such, the entry made first, where the file system
// tells (a copy is made after its original); else the first in byte order.
bool win32ClaimGoesBefore(const std::string &folder, const std::vector<PureHostName> &names,
                          const std::vector<Win32Claim> &claims, size_t a, size_t b)
{
    if (claims[a] != claims[b])
        return claims[a] == Win32Claim::Owned;
    if (claims[a] == Win32Claim::Owned)
        return false;
    PosixTime bornA, bornB;
    if (posixBirthTime(folder + "/" + names[a].host, bornA) != 0 ||
        posixBirthTime(folder + "/" + names[b].host, bornB) != 0)
        return false;
    return bornA.seconds != bornB.seconds ? bornA.seconds < bornB.seconds : bornA.nanoseconds < bornB.nanoseconds;
}

// The kept short names of `names` that stand, by index ("" for none): one
// claim per short name, the one that goes first.
std::vector<std::string> win32StandingShortNames(const std::string &folder, const std::vector<PureHostName> &names,
                                                 const std::vector<Win32Xattr> &xattrs,
                                                 const std::vector<Win32Claim> &claims)
{
    std::unordered_map<std::string, size_t> holders; // folded short name -> the claim that stands so far
    for (size_t i = 0; i < names.size(); ++i) {
        if (claims[i] == Win32Claim::None)
            continue;
        auto [holder, first] = holders.emplace(pureFoldedKey(xattrs[i].shortName), i);
        if (!first && win32ClaimGoesBefore(folder, names, claims, i, holder->second))
            holder->second = i;
    }
    std::vector<std::string> standing(names.size());
    for (const auto &[key, i] : holders)
        standing[i] = xattrs[i].shortName;
    return standing;
}

// Which entries of `names` matter to the short names of those `wanted`: the
// wanted ones and every sibling whose short names may clash with theirs.
std::vector<bool> win32ShortNameFamilies(const std::vector<PureHostName> &names, const std::vector<bool> &wanted)
{
    std::vector<bool> relevant = wanted;
    bool all = true;
    for (size_t i = 0; i < names.size() && all; ++i)
        all = wanted[i] || pureIsOwnShortName(names[i]);
    if (all)
        return relevant;
    std::unordered_set<std::string> families;
    for (size_t i = 0; i < names.size(); ++i)
        if (wanted[i] && !pureIsOwnShortName(names[i]))
            for (std::string &family : pureShortNameFamilies(names[i]))
                families.insert(std::move(family));
    for (size_t i = 0; i < names.size(); ++i)
        if (!relevant[i] && !pureIsOwnShortName(names[i]))
            for (const std::string &family : pureShortNameFamilies(names[i]))
                relevant[i] = relevant[i] || families.count(family);
    return relevant;
}

} // namespace

Win32Claim win32ClaimOf(const PureHostName &name, const Win32Xattr &xattr, uint64_t inode)
{
    if (xattr.shortName.empty() || (xattr.inode && xattr.inode != inode) ||
        !pureShortNameAttempt(name, xattr.shortName))
        return Win32Claim::None; // none, a copy's, or of a name the entry no longer has
    return xattr.inode ? Win32Claim::Owned : Win32Claim::Legacy;
}

Win32Claim win32EntryClaim(const std::string &folder, const PureHostName &name, const Win32Xattr &xattr)
{
    PosixFileInfo info;
    if (xattr.shortName.empty() || (xattr.inode && posixStat(folder + "/" + name.host, info) != 0))
        return Win32Claim::None;
    return win32ClaimOf(name, xattr, xattr.inode ? info.inode : 0);
}

bool win32KeepShortName(const std::string &folder, const std::string &host, Win32Xattr &xattr,
                        const std::string &shortName)
{
    const std::string path = folder + "/" + host;
    PosixFileInfo info;
    if (posixStat(path, info) != 0)
        return false;
    xattr.shortName = shortName;
    xattr.inode = info.inode;
    if (win32WriteXattr(path, xattr) != 0)
        return false;
    xattr.error = 0;
    return true;
}

std::vector<std::string> win32SettleShortNames(const std::string &folder, const std::vector<PureHostName> &names,
                                               const std::vector<bool> &wanted, std::vector<Win32Xattr> &xattrs,
                                               const std::vector<Win32Claim> &claims,
                                               const std::unordered_set<std::string> *alsoTaken,
                                               std::vector<char> *ownNow)
{
    const std::vector<std::string> standing = win32StandingShortNames(folder, names, xattrs, claims);
    std::vector<std::string> shortNames = pureShortNames(names, standing, alsoTaken);
    if (ownNow)
        ownNow->assign(names.size(), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        if (!wanted[i] || shortNames[i].empty())
            continue;
        const bool owned = claims[i] == Win32Claim::Owned;
        bool own = owned && standing[i] == shortNames[i];
        // Handed out from now on: kept, so that it stays. A claim the entry
        // owns is never written over (a hard link's other name lost it).
        if (!owned && (xattrs[i].error == 0 || xattrs[i].error == ENODATA))
            own = win32KeepShortName(folder, names[i].host, xattrs[i], shortNames[i]);
        if (ownNow)
            (*ownNow)[i] = own;
    }
    return shortNames;
}

void win32ListingShortNames(const std::string &folder, const std::vector<PureHostName> &names,
                            const std::vector<bool> &wanted, std::vector<std::string> &shortNames,
                            std::vector<Win32Xattr> &xattrs, int folderFile, std::vector<uint64_t> inodes)
{
    const std::vector<bool> relevant = win32ShortNameFamilies(names, wanted);
    xattrs.assign(names.size(), Win32Xattr{});
    inodes.resize(names.size()); // 0 where the listing gave none: looked up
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
    std::vector<Win32Claim> claims(names.size(), Win32Claim::None);
    for (size_t i = 0; i < names.size(); ++i)
        if (relevant[i]) {
            xattrs[i] = win32ParseXattr(errors[i], texts[i]);
            claims[i] = win32ListedClaim(folder, folderFile, names[i], xattrs[i], inodes[i]);
        }
    // Where every entry asked for owns its short name (or is its own), they
    // are the answer: nothing to compute among the siblings, nothing to keep.
    bool allOwned = true;
    for (size_t i = 0; i < names.size() && allOwned; ++i)
        allOwned = !wanted[i] || pureIsOwnShortName(names[i]) || claims[i] == Win32Claim::Owned;
    shortNames.assign(names.size(), std::string());
    if (allOwned && win32OwnedClaimsDistinct(claims, xattrs)) {
        for (size_t i = 0; i < names.size(); ++i)
            if (wanted[i] && !pureIsOwnShortName(names[i]))
                shortNames[i] = xattrs[i].shortName;
        return;
    }
    std::vector<std::string> all = win32SettleShortNames(folder, names, wanted, xattrs, claims);
    for (size_t i = 0; i < names.size(); ++i)
        if (wanted[i])
            shortNames[i] = std::move(all[i]);
}

Win32NewEntry::Win32NewEntry(Win32Located &located) : m_located(located), m_lock(win32ParentFolder(located))
{
    if (m_located.notFoundError)
        win32SearchLast(m_located); // again where it was searched before the lock
}

int Win32NewEntry::make(const std::function<int(const std::string &shortName)> &make, bool makeKeeps)
{
    if (!m_located.notFoundError)
        return EEXIST;
    const std::string folder = win32ParentFolder(m_located), name = win32LastHostName(m_located);
    const std::string shortName = win32ShortNameForNew(folder, name); // before it is among the siblings
    if (int error = make(shortName))
        return error;
    Win32Xattr xattr; // a new entry's: archived, and nothing else yet
    // Where no extended attributes are kept, short names are computed from the listing instead.
    if (!makeKeeps && !shortName.empty())
        win32KeepShortName(folder, name, xattr, shortName);
    return 0;
}
