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
//
// Durability: a change is in the store once its call returns, and survives
// its process being killed at any moment after (the log is written before
// the commit returns, and the system keeps what was written); a commit is
// never torn. What a flush() has covered survives a crash of the machine
// too: only then are the log and the file synced to the disk.
//
// Stores from before names were kept as UTF-8 held the program's ANSI bytes;
// the layer after them wrote UTF-8 but left the store unmarked. An unmarked
// store is taken for an ANSI one only when one of its names is no UTF-8.
// The first open for writing converts such a store once, in one transaction,
// after copying it to a backup beside it (an unmarked UTF-8 store is only
// marked); a store that may only be read is converted in memory on every
// open, so both are read by the same rules.
#ifndef PLAT_SQLITE_REGISTRY_STORE_H
#define PLAT_SQLITE_REGISTRY_STORE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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
    Corrupt,  // the file is no store, or a damaged one
    CantOpen, // the file cannot be opened or made
    NoMemory,
    TooBig, // a name or data beyond the store's limits
    Failed, // any other failure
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

// A stored name as the store keeps it from now on, from one written by the
// layer before names were UTF-8.
using SqliteRegNameUpgrade = std::string (*)(std::string_view oldName);

// Two names of one parent that became the same name when an older store was
// converted: the later one is kept under `name`.
struct SqliteRegRename {
    bool key = true;     // a subkey, or else a value
    std::string parent;  // full name of the key it is below
    std::string oldName; // the name as the older layer wrote it, converted
    std::string name;    // the name it is reached by now
};

// The prepared statements of one connection, by their SQL text (string
// literals: the pointer is the key), prepared on first use.
class SqliteStmtCache {
public:
    SqliteStmtCache() = default;
    SqliteStmtCache(const SqliteStmtCache &) = delete;
    SqliteStmtCache &operator=(const SqliteStmtCache &) = delete;
    ~SqliteStmtCache() { clear(); }

    // Works on `db` from now on (its statements gone first).
    void attach(sqlite3 *db);
    // Finalizes every statement: before the connection is closed.
    void clear();
    // The statement of `sql` into `stmt`; SQLite's code of preparing it.
    int get(const char *sql, sqlite3_stmt *&stmt);

private:
    sqlite3 *m_db = nullptr;
    std::vector<std::pair<const char *, sqlite3_stmt *>> m_stmts;
};

// What the store's state was at one moment: equal stamps mean that no row
// changed in between, in this process or another.
struct SqliteRegStamp {
    uint64_t opens = 0;      // connections opened so far by this store object
    int64_t dataVersion = 0; // changes committed by other connections
    int64_t changes = 0;     // rows changed by this connection
    bool operator==(const SqliteRegStamp &other) const
    {
        return opens == other.opens && dataVersion == other.dataVersion && changes == other.changes;
    }
};

// Where an enumeration of one key stands, kept by its caller between calls:
// the next index is answered from the last row given, and a listing of
// subkeys is sorted once. Worth nothing once the store has changed.
struct SqliteRegCursor {
    int64_t key = 0;
    SqliteRegStamp stamp;
    bool valid = false;
    uint32_t next = 0;              // values: the index after the last one given
    int64_t lastId = 0;             // values: the row of index next - 1
    std::vector<std::string> names; // subkeys: all of them, in order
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
    SqliteRegStore(SqliteRegNameKey nameKey, SqliteRegNameUpgrade upgrade) : m_nameKey(nameKey), m_upgrade(upgrade) {}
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
    SqliteRegStatus writeValue(int64_t key, const SqliteRegName &name, uint32_t type, const void *data, size_t size);

    SqliteRegStatus deleteValue(int64_t key, const SqliteRegName &name);

    // The name of subkey `index` of `key`, in the order of the name keys.
    // The listing is read and sorted once, into `cursor`.
    SqliteRegStatus childAt(int64_t key, uint32_t index, SqliteRegCursor &cursor, std::string &name);

    // Value `index` of `key`, in the order values were first written; the
    // index after the last one asked is found from `cursor`'s row on.
    SqliteRegStatus valueAt(int64_t key, uint32_t index, SqliteRegCursor &cursor, SqliteRegValue &value);

    // Syncs every commit so far to the disk and folds the log into the main
    // file; a read-only store has nothing to sync.
    SqliteRegStatus flush(int64_t key);

    // The names that the last conversion of an older store had to change
    // because two of them became one; handed out once.
    std::vector<SqliteRegRename> takeRenames();

private:
    // The store's state now, for cursors.
    SqliteRegStatus stamp(SqliteRegStamp &stamp);

    SqliteRegNameKey m_nameKey;
    SqliteRegNameUpgrade m_upgrade;
    SqliteStmtCache m_stmts;
    std::vector<SqliteRegRename> m_renames;
    uint64_t m_opens = 0;
    sqlite3 *m_db = nullptr; // null until first use or after a failure
    bool m_readOnly = false; // the user may read the store but not write it
    bool m_snapshot = false; // `m_db` reads the file alone: opened afresh for every call
    long m_owner = 0;        // process that opened `m_db`
};

#endif
