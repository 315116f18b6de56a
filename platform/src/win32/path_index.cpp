// Each folder's names, indexed for what only a whole listing could answer:
// whether a name it lacks is there in another letter case or as a short
// name, and which siblings' short names a new name must not take. A process
// keeps the index of the folders it used last and lists a folder again only
// when it changed: its last-write time or its generation, a counter in the
// folder's extended attribute that every process of the layer moves on under the folder's
// lock when it adds or removes a name. So looking up or making a name costs
// the same in a folder of 20,000 names as in one of ten.
//
// A program outside the layer that adds a name within the same clock tick
// as the layer's last look goes unseen until the folder changes again;
// where the file system keeps no extended attributes, the index is trusted only once the
// folder's last change is older than a tick.
#include "win32/path.h"

#include "pure/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// The extended attribute of a folder that holds its generation.
constexpr char kGenerationNote[] = "w32layer.generation";

// How many folders a process keeps indexed.
constexpr size_t kIndexedFolders = 16;

// The coarsest clock tick a file system stamps changes with.
constexpr std::chrono::milliseconds kClockTick{20};

// One folder's names as the look-ups need them.
struct Win32FolderIndex {
    PosixFileInfo stamp;    // the folder as it was when the index was last current
    std::string generation; // its generation then
    bool trusted = false;   // false: list it again next time, whatever the stamp
    uint64_t used = 0;      // when it was last used, for eviction
    std::unordered_map<std::string, std::vector<std::string>> byFolded; // folded ANSI name -> host names, in byte order
    std::unordered_map<std::string, std::vector<std::string>> families; // folded short name of attempts 1 and 10 -> host names
    std::unordered_set<std::string> ownShort;                           // folded names that are their own short names
    std::unordered_map<std::string, std::string> keptShort;             // host name -> the short name kept with it, once read
};

// The process's indexes, by host folder.
struct Win32Indexes {
    std::mutex lock;
    uint64_t clock = 0;
    std::map<std::string, std::unique_ptr<Win32FolderIndex>> folders;
};

Win32Indexes s_indexes;

// The generation of `folder`; false where the file system keeps no extended attributes.
bool win32ReadGeneration(const std::string &folder, std::string &generation)
{
    generation.clear();
    int error = posixReadXattr(folder, kGenerationNote, generation);
    return error == 0 || error == ENODATA;
}

// True when the stamp of a folder is the one recorded.
bool win32SameStamp(const PosixFileInfo &a, const PosixFileInfo &b)
{
    return a.device == b.device && a.inode == b.inode && a.modified.seconds == b.modified.seconds &&
           a.modified.nanoseconds == b.modified.nanoseconds;
}

// True when a change stamped `time` is older than the clock's tick, so that
// a later one cannot bear the same stamp.
bool win32OlderThanATick(const PosixTime &time)
{
    const auto stamped = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(time.seconds) +
                                                                        std::chrono::nanoseconds(time.nanoseconds)));
    return stamped + kClockTick < std::chrono::system_clock::now();
}

// The two keys of the short names `name` may be given: those of attempts 1
// and 10 stand for all (attempts from 10 on have a shorter head).
std::string win32FamilyKey(const PureHostName &name, unsigned attempt)
{
    return pureFoldedKey(pureGeneratedShortName(name, attempt));
}

// True when the entry `name` is its own short name.
bool win32IsOwnShort(const PureHostName &name)
{
    return name.exact && pureIsShortForm(name.ansi);
}

// Adds the entry `name` to an index.
void win32IndexName(Win32FolderIndex &index, const PureHostName &name)
{
    if (name.exact) {
        std::vector<std::string> &hosts = index.byFolded[pureFoldedKey(name.ansi)];
        hosts.insert(std::lower_bound(hosts.begin(), hosts.end(), name.host), name.host);
    }
    if (win32IsOwnShort(name)) {
        index.ownShort.insert(pureFoldedKey(name.ansi));
        return;
    }
    for (unsigned attempt : {1u, 10u})
        index.families[win32FamilyKey(name, attempt)].push_back(name.host);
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
    index.keptShort.erase(name.host);
    if (name.exact) {
        const std::string folded = pureFoldedKey(name.ansi);
        win32Unlist(index.byFolded, folded, name.host);
        // Another entry of that name in another letter case may be one too.
        bool stillOwnShort = false;
        auto others = index.byFolded.find(folded);
        if (others != index.byFolded.end())
            for (const std::string &host : others->second)
                stillOwnShort = stillOwnShort || win32IsOwnShort(pureHostName(host));
        if (!stillOwnShort)
            index.ownShort.erase(folded);
    }
    if (!win32IsOwnShort(name))
        for (unsigned attempt : {1u, 10u})
            win32Unlist(index.families, win32FamilyKey(name, attempt), name.host);
}

// The index of `folder`, current (listed again when it changed); null when
// the folder cannot be looked at. The caller holds s_indexes.lock.
Win32FolderIndex *win32CurrentIndex(const std::string &folder)
{
    PosixFileInfo stamp;
    std::string generation;
    if (posixStat(folder, stamp) != 0 || stamp.kind != PosixKind::Folder)
        return nullptr;
    const bool counted = win32ReadGeneration(folder, generation);
    std::unique_ptr<Win32FolderIndex> &slot = s_indexes.folders[folder];
    if (slot && slot->trusted && win32SameStamp(slot->stamp, stamp) && slot->generation == generation) {
        slot->used = ++s_indexes.clock;
        return slot.get();
    }
    // Stamp and generation taken before the listing: a change while it runs
    // shows next time.
    auto index = std::make_unique<Win32FolderIndex>();
    index->stamp = stamp;
    index->generation = generation;
    index->trusted = counted || win32OlderThanATick(stamp.modified);
    for (const PureHostName &name : win32ListableNames(folder))
        win32IndexName(*index, name);
    index->used = ++s_indexes.clock;
    slot = std::move(index);
    if (s_indexes.folders.size() > kIndexedFolders) {
        auto oldest = s_indexes.folders.begin();
        for (auto it = s_indexes.folders.begin(); it != s_indexes.folders.end(); ++it)
            if (it->second && (!oldest->second || it->second->used < oldest->second->used))
                oldest = it;
        if (oldest->first != folder)
            s_indexes.folders.erase(oldest);
    }
    return slot.get();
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

// The family key of a short name as written: its head with attempt 1, or
// 10 for a number of two digits or more, and its extension.
std::string win32FamilyKeyOf(const std::string &shortName)
{
    size_t tilde = shortName.rfind('~');
    size_t dot = shortName.find('.', tilde);
    const std::string number = shortName.substr(tilde + 1, dot == std::string::npos ? std::string::npos : dot - tilde - 1);
    const std::string extension = dot == std::string::npos ? "" : shortName.substr(dot);
    return pureFoldedKey(shortName.substr(0, tilde) + (number.size() > 1 ? "~10" : "~1") + extension);
}

// Looks `name` up in a current index: the host name, or empty.
std::string win32LookUp(const std::string &folder, Win32FolderIndex &index, const std::string &name)
{
    auto found = index.byFolded.find(pureFoldedKey(name));
    if (found != index.byFolded.end())
        return found->second.front(); // the first in byte order
    if (name.find('~') == std::string::npos || !pureIsShortForm(name))
        return {};
    std::vector<PureHostName> members = win32Family(index, win32FamilyKeyOf(name));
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
        Win32FolderIndex *index = win32CurrentIndex(folder);
        if (!index)
            return {};
        std::string host = win32LookUp(folder, *index, name);
        // A name gone since, by a way the index did not see: listed again.
        if (host.empty() || posixExists(folder + "/" + host))
            return host;
        index->trusted = false;
    }
    return {};
}

std::string win32ShortNameForNew(const std::string &folder, const std::string &hostName)
{
    const PureHostName name = pureHostName(hostName);
    if (name.exact && pureIsShortForm(name.ansi))
        return {};
    std::lock_guard<std::mutex> guard(s_indexes.lock);
    Win32FolderIndex *index = win32CurrentIndex(folder);
    if (!index)
        return pureGeneratedShortName(name, 1);
    std::unordered_set<std::string> taken;
    for (unsigned attempt : {1u, 10u}) {
        std::vector<PureHostName> members = win32Family(*index, win32FamilyKey(name, attempt));
        for (const std::string &shortName : win32FamilyShortNames(folder, *index, members))
            taken.insert(pureFoldedKey(shortName));
    }
    return pureNewShortName(name, taken, &index->ownShort);
}

void win32FolderChanged(const std::string &folder, const std::string &added, const std::string &removed)
{
    std::lock_guard<std::mutex> guard(s_indexes.lock);
    // The generation moves on, for the other processes' indexes.
    std::string generation;
    const bool counted = win32ReadGeneration(folder, generation);
    const std::string before = generation;
    if (counted) {
        generation = std::to_string(std::strtoull(generation.c_str(), nullptr, 10) + 1);
        posixWriteXattr(folder, kGenerationNote, generation);
    }
    auto it = s_indexes.folders.find(folder);
    if (it == s_indexes.folders.end() || !it->second)
        return;
    Win32FolderIndex &index = *it->second;
    // Was the index current up to this change? Then it stays so with the
    // name added or taken out (a whole listing again would cost in
    // proportion to the folder); a change not seen lists it again.
    PosixFileInfo stamp;
    if ((added.empty() && removed.empty()) || !index.trusted || !counted || index.generation != before ||
        posixStat(folder, stamp) != 0) {
        index.trusted = false;
        return;
    }
    if (!added.empty())
        win32IndexName(index, pureHostName(added));
    else
        win32UnindexName(index, pureHostName(removed));
    index.stamp = stamp;
    index.generation = generation;
}
