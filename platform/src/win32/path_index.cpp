// Each folder's names, indexed for what only a whole listing could answer:
// whether a name it lacks is there in another letter case or as a short
// name, and which siblings' short names a new name must not take. A process
// keeps the index of the folders it used last, each watched
// (posix/folder_watch.h): the kernel tells of every name added or removed,
// by the layer or by any other program, and each call takes in what it told
// before it looks, so that a name there before the call began is seen by
// it. No clock decides, and looking up or making a name costs the same in a
// folder of 20,000 names as in one of ten. Where the kernel refuses a watch
// (its limits reached) or cannot see every change (a file system changed
// from elsewhere too), the folder is listed for each call instead.
#include "win32/path.h"

#include "lifecycle.h"
#include "posix/folder_watch.h"
#include "pure/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// How many folders a process keeps indexed (and watched).
constexpr size_t kIndexedFolders = 16;

// One folder's names as the look-ups need them.
struct Win32FolderIndex {
    PosixFileInfo folder;                  // the folder indexed, for its identity
    PosixWatch watch = -1;                 // what tells of its changes; -1: listed for one call alone
    uint64_t used = 0;                     // when it was last used, for eviction
    std::unordered_set<std::string> hosts; // every host name indexed
    std::unordered_map<std::string, std::vector<std::string>> byFolded; // folded ANSI name -> host names, in byte order
    std::unordered_map<std::string, std::vector<std::string>>
        families;                                           // folded short name of attempts 1 and 10 -> host names
    std::unordered_set<std::string> ownShort;               // folded names that are their own short names
    std::unordered_map<std::string, std::string> keptShort; // host name -> the short name kept with it, once read
};

// The process's indexes, by host folder, and the watches that keep them current.
struct Win32Indexes {
    std::mutex lock;
    uint64_t clock = 0;
    std::map<std::string, std::unique_ptr<Win32FolderIndex>> folders;
    std::unordered_map<PosixWatch, std::string> watched; // watch -> its folder
    std::vector<PosixFolderChange> changes;              // reused by each call
    Win32Indexes();
    ~Win32Indexes();
};

Win32Indexes s_indexes;

// True while s_indexes lives: a fork in another thread during exit finds it gone.
std::atomic<bool> s_indexesAlive{false};

// fork() handlers: the forking thread waits for the indexes' lock, and both
// processes let it go after, so that a child never starts with it held by a
// thread it does not have. (The child's watches are its parent's: the
// driver ends them there, and the first call drops every index.)
void win32IndexesForkPrepare()
{
    if (s_indexesAlive.load())
        s_indexes.lock.lock();
}

void win32IndexesForkDone()
{
    if (s_indexesAlive.load())
        s_indexes.lock.unlock();
}

Win32Indexes::Win32Indexes()
{
    platAtFork(win32IndexesForkPrepare, win32IndexesForkDone);
    s_indexesAlive = true;
}

Win32Indexes::~Win32Indexes()
{
    s_indexesAlive = false;
}

// True when `a` and `b` describe one object.
bool win32SameObject(const PosixFileInfo &a, const PosixFileInfo &b)
{
    return a.device == b.device && a.inode == b.inode;
}

// Adds the entry `name` to an index; one there already stays as it is.
void win32IndexName(Win32FolderIndex &index, const PureHostName &name)
{
    if (!index.hosts.insert(name.host).second)
        return;
    if (name.exact) {
        std::vector<std::string> &hosts = index.byFolded[pureFoldedKey(name.ansi)];
        hosts.insert(std::lower_bound(hosts.begin(), hosts.end(), name.host), name.host);
    }
    if (pureIsOwnShortName(name)) {
        index.ownShort.insert(pureFoldedKey(name.ansi));
        return;
    }
    for (const std::string &family : pureShortNameFamilies(name))
        index.families[family].push_back(name.host);
}

// Removes `host` from the host names of `key` in `map`; the key goes with
// its last one.
void win32Unlist(std::unordered_map<std::string, std::vector<std::string>> &map, const std::string &key,
                 const std::string &host)
{
    auto it = map.find(key);
    if (it == map.end())
        return;
    std::vector<std::string> &hosts = it->second;
    hosts.erase(std::remove(hosts.begin(), hosts.end(), host), hosts.end());
    if (hosts.empty())
        map.erase(it);
}

// Takes the entry `name` out of an index, as though it had never been listed.
void win32UnindexName(Win32FolderIndex &index, const PureHostName &name)
{
    if (index.hosts.erase(name.host) == 0)
        return;
    index.keptShort.erase(name.host);
    if (name.exact) {
        const std::string folded = pureFoldedKey(name.ansi);
        win32Unlist(index.byFolded, folded, name.host);
        // Another entry of that name in another letter case may be one too.
        bool stillOwnShort = false;
        auto others = index.byFolded.find(folded);
        if (others != index.byFolded.end())
            for (const std::string &host : others->second)
                stillOwnShort = stillOwnShort || pureIsOwnShortName(pureHostName(host));
        if (!stillOwnShort)
            index.ownShort.erase(folded);
    }
    if (!pureIsOwnShortName(name))
        for (const std::string &family : pureShortNameFamilies(name))
            win32Unlist(index.families, family, name.host);
}

using Win32IndexSlot = std::map<std::string, std::unique_ptr<Win32FolderIndex>>::iterator;

// Forgets a kept index and ends its watch. The caller holds s_indexes.lock.
void win32DropIndex(Win32IndexSlot slot)
{
    posixEndWatch(slot->second->watch);
    s_indexes.watched.erase(slot->second->watch);
    s_indexes.folders.erase(slot);
}

// Forgets the kept index of `folder`, if any.
void win32DropIndex(const std::string &folder)
{
    auto slot = s_indexes.folders.find(folder);
    if (slot != s_indexes.folders.end())
        win32DropIndex(slot);
}

// Applies a change the kernel told of to the index it concerns.
void win32ApplyChange(const PosixFolderChange &change)
{
    auto watched = s_indexes.watched.find(change.watch);
    if (watched == s_indexes.watched.end())
        return; // of a watch ended already
    auto slot = s_indexes.folders.find(watched->second);
    Win32FolderIndex &index = *slot->second;
    switch (change.kind) {
    case PosixFolderChange::Kind::Ended:
        win32DropIndex(slot);
        break;
    case PosixFolderChange::Kind::Added:
        if (pureIsWin32Name(change.name)) {
            // Made anew or moved over another: what was read of the old entry goes.
            const PureHostName name = pureHostName(change.name);
            win32UnindexName(index, name);
            win32IndexName(index, name);
        }
        break;
    case PosixFolderChange::Kind::Removed:
        win32UnindexName(index, pureHostName(change.name));
        break;
    }
}

// Brings every kept index up to date with the changes told so far; where
// some were lost, forgets them all. The caller holds s_indexes.lock.
void win32TakeChanges()
{
    s_indexes.changes.clear();
    if (!posixFolderChanges(s_indexes.changes)) {
        s_indexes.folders.clear(); // their watches have ended
        s_indexes.watched.clear();
        return;
    }
    for (const PosixFolderChange &change : s_indexes.changes)
        win32ApplyChange(change);
}

// Forgets the least recently used index beyond the number kept, never that
// of `current`.
void win32EvictBeyondKept(const std::string &current)
{
    if (s_indexes.folders.size() <= kIndexedFolders)
        return;
    auto oldest = s_indexes.folders.end();
    for (auto it = s_indexes.folders.begin(); it != s_indexes.folders.end(); ++it)
        if (it->first != current && (oldest == s_indexes.folders.end() || it->second->used < oldest->second->used))
            oldest = it;
    if (oldest != s_indexes.folders.end())
        win32DropIndex(oldest);
}

// A new index of `folder`, watched first and listed then, so that no change
// between the two is lost. Kept when watched; else held in `unkept`, for
// the caller's call alone.
Win32FolderIndex *win32NewIndex(const std::string &folder, std::unique_ptr<Win32FolderIndex> &unkept)
{
    auto index = std::make_unique<Win32FolderIndex>();
    index->watch = posixWatchFolder(folder, index->folder);
    for (const PureHostName &name : win32ListableNames(folder))
        win32IndexName(*index, name);
    if (index->watch < 0) {
        unkept = std::move(index);
        return unkept.get();
    }
    // The kernel has one watch per folder: another path to this folder
    // hands its watch over.
    auto alias = s_indexes.watched.find(index->watch);
    if (alias != s_indexes.watched.end())
        s_indexes.folders.erase(alias->second);
    index->used = ++s_indexes.clock;
    s_indexes.watched[index->watch] = folder;
    Win32FolderIndex *kept = index.get();
    s_indexes.folders[folder] = std::move(index);
    win32EvictBeyondKept(folder);
    return kept;
}

// The index of `folder`, current; null when the folder cannot be looked
// at. One that is not kept lives in `unkept`. The caller holds s_indexes.lock.
Win32FolderIndex *win32CurrentIndex(const std::string &folder, std::unique_ptr<Win32FolderIndex> &unkept)
{
    win32TakeChanges();
    PosixFileInfo info;
    if (posixStat(folder, info) != 0 || info.kind != PosixKind::Folder)
        return nullptr;
    auto slot = s_indexes.folders.find(folder);
    if (slot != s_indexes.folders.end()) {
        if (win32SameObject(slot->second->folder, info)) {
            slot->second->used = ++s_indexes.clock;
            return slot->second.get();
        }
        win32DropIndex(slot); // the path leads to another folder now
    }
    return win32NewIndex(folder, unkept);
}

// The host names of the entries whose short names may be those of the
// family `key`, in byte order.
std::vector<PureHostName> win32Family(const Win32FolderIndex &index, const std::string &key)
{
    std::vector<PureHostName> members;
    auto it = index.families.find(key);
    if (it != index.families.end())
        for (const std::string &host : it->second)
            members.push_back(pureHostName(host));
    std::sort(members.begin(), members.end(),
              [](const PureHostName &a, const PureHostName &b) { return a.host < b.host; });
    return members;
}

// The short names of `members` (one family of `folder`, in byte order) as
// they are: kept, or computed among them; each handed out is kept from now.
// A short name an entry owns never changes while it lives (attributes are
// written beside it), so the index remembers it and reads it once: a family
// grows with the folder, and making a name must not read all of it again.
std::vector<std::string> win32FamilyShortNames(const std::string &folder, Win32FolderIndex &index,
                                               const std::vector<PureHostName> &members)
{
    std::vector<Win32Xattr> xattrs(members.size());
    std::vector<Win32Claim> claims(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        auto known = index.keptShort.find(members[i].host);
        if (known != index.keptShort.end()) {
            xattrs[i].shortName = known->second;
            claims[i] = Win32Claim::Owned;
            continue;
        }
        xattrs[i] = win32ReadXattr(folder + "/" + members[i].host);
        claims[i] = win32EntryClaim(folder, members[i], xattrs[i]);
    }
    std::vector<char> ownNow;
    std::vector<std::string> shortNames = win32SettleShortNames(
        folder, members, std::vector<bool>(members.size(), true), xattrs, claims, &index.ownShort, &ownNow);
    for (size_t i = 0; i < members.size(); ++i)
        if (ownNow[i])
            index.keptShort.emplace(members[i].host, shortNames[i]);
    return shortNames;
}

// Looks `name` up in a current index: the host name, or empty.
std::string win32LookUp(const std::string &folder, Win32FolderIndex &index, const std::string &name)
{
    auto found = index.byFolded.find(pureFoldedKey(name));
    if (found != index.byFolded.end())
        return found->second.front(); // the first in byte order
    if (name.find('~') == std::string::npos || !pureIsShortForm(name))
        return {};
    std::vector<PureHostName> members = win32Family(index, pureShortNameFamily(name));
    std::vector<std::string> shortNames = win32FamilyShortNames(folder, index, members);
    for (size_t i = 0; i < members.size(); ++i)
        if (pureSameNoCase(shortNames[i], name))
            return members[i].host;
    return {};
}

} // namespace

std::string win32SearchFolder(const std::string &folder, const std::string &name)
{
    std::lock_guard<std::mutex> guard(s_indexes.lock);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<Win32FolderIndex> unkept;
        Win32FolderIndex *index = win32CurrentIndex(folder, unkept);
        if (!index)
            return {};
        std::string host = win32LookUp(folder, *index, name);
        // Gone meanwhile, before the kernel told: listed again.
        if (host.empty() || posixExists(folder + "/" + host))
            return host;
        win32DropIndex(folder);
    }
    return {};
}

std::string win32ShortNameForNew(const std::string &folder, const std::string &hostName)
{
    const PureHostName name = pureHostName(hostName);
    if (pureIsOwnShortName(name))
        return {};
    std::lock_guard<std::mutex> guard(s_indexes.lock);
    std::unique_ptr<Win32FolderIndex> unkept;
    Win32FolderIndex *index = win32CurrentIndex(folder, unkept);
    if (!index)
        return pureGeneratedShortName(name, 1);
    std::unordered_set<std::string> taken;
    for (const std::string &family : pureShortNameFamilies(name)) {
        std::vector<PureHostName> members = win32Family(*index, family);
        for (const std::string &shortName : win32FamilyShortNames(folder, *index, members))
            taken.insert(pureFoldedKey(shortName));
    }
    return pureNewShortName(name, taken, &index->ownShort);
}
