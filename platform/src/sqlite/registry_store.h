// The registry store: one SQLite file in the layer's root folder, shared by
// every process that uses that root.
//
// Keys form a tree in table `keys` (parent, name); values live in table
// `vals` (key, name, type, data). The store knows keys by row id and names
// as UTF-8 text, kept in the case they were written with. Names are matched
// through a name key that the store's user supplies (two names are the same
// when their keys are equal); an exact match, ASCII letter case ignored,
// needs no key at all. Every operation is atomic: a change of several rows
// runs in one transaction, so no other process sees half of it.
//
// The four top keys (rows 1 to 4) are made with the store and never go.
// It knows nothing of Win32's rules: callers serialise their calls to one
// store object and check rights, names and limits themselves.
#ifndef PLAT_SQLITE_REGISTRY_STORE_H
#define PLAT_SQLITE_REGISTRY_STORE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// The outcome of a store operation.
enum class SqliteRegStatus {
    Ok,
    NotFound,    // no such key or value, or no row at that index
    KeyDeleted,  // the key worked on is gone
    HasChildren, // a key with subkeys is not deleted
    TopKey,      // a top key is not deleted
    Busy,        // another process held the store for longer than the wait
    ReadOnly,    // the store may not be changed (its file, or the user's rights)
    Full,        // no room on the disk
    IoError,
    Corrupt,     // the file is no store, or a damaged one
    CantOpen,    // the file cannot be opened or made
    NoMemory,
    TooBig,      // a name or data beyond the store's limits
    Failed,      // any other failure
};

// The rows of the top keys: classes root, current user, local machine, users.
constexpr int64_t kSqliteRegTopKeys[] = {1, 2, 3, 4};

// The name key of a stored UTF-8 name: names with equal keys are the same.
using SqliteRegNameKey = std::string (*)(std::string_view name);

// One name of a path or value to find: as it is written when made, and its
// name key. `exactOnly` says that no name which differs from it in more than
// ASCII letter case can have the same key, so the exact match is the only
// one to try.
struct SqliteRegName {
    std::string text;
    std::string key;
    bool exactOnly = false;
};

// A value read from the store.
struct SqliteRegValue {
    std::string name; // UTF-8, as stored
    uint32_t type = 0;
    std::vector<unsigned char> data;
};

// The store of one root folder, opened on demand.
class SqliteRegStore {
public:
    explicit SqliteRegStore(SqliteRegNameKey nameKey) : m_nameKey(nameKey) {}
    // Leaves an open connection as it is: its owner decides when close()
    // is safe (never while another thread is inside a call).
    ~SqliteRegStore() = default;
    SqliteRegStore(const SqliteRegStore &) = delete;
    SqliteRegStore &operator=(const SqliteRegStore &) = delete;

    // Opens the store of `folder` unless it is open already (a forked
    // child's inherited connection and a snapshot are opened afresh).
    // A failure leaves nothing open, so the next call tries again.
    SqliteRegStatus open(const std::string &folder);

    // Gives the connection back; one inherited through fork() is let go
    // without touching the store files.
    void close();

    // True when the open store may be read but not written.
    bool readOnly() const { return m_readOnly; }

    // Follows `names` down from key `start`. `found` tells how many were
    // found, `id` is the last key reached. With `create`, the missing ones
    // are made (and `found` still counts the ones that were there).
    SqliteRegStatus walk(int64_t start, const std::vector<SqliteRegName> &names, bool create, int64_t &id,
                         size_t &found);

    // Deletes the key at `names` below `start` with its values; never a top
    // key, nor one with subkeys.
    SqliteRegStatus deleteKey(int64_t start, const std::vector<SqliteRegName> &names);

    SqliteRegStatus readValue(int64_t key, const SqliteRegName &name, SqliteRegValue &value);

    // Writes a value; an existing one keeps the case of its name.
    SqliteRegStatus writeValue(int64_t key, const SqliteRegName &name, uint32_t type, const void *data,
                               size_t size);

    SqliteRegStatus deleteValue(int64_t key, const SqliteRegName &name);

    // The name of subkey `index` of `key`, in the order of the name keys.
    SqliteRegStatus childAt(int64_t key, uint32_t index, std::string &name);

    // Value `index` of `key`, in the order values were first written.
    SqliteRegStatus valueAt(int64_t key, uint32_t index, SqliteRegValue &value);

    // Folds the log into the main file, so the file alone holds every
    // commit; a read-only store has nothing to fold.
    SqliteRegStatus flush(int64_t key);

private:
    SqliteRegNameKey m_nameKey;
    sqlite3 *m_db = nullptr; // null until first use or after a failure
    bool m_readOnly = false; // the user may read the store but not write it
    bool m_snapshot = false; // `m_db` reads the file alone: opened afresh for every call
    long m_owner = 0;        // process that opened `m_db`
};

#endif
