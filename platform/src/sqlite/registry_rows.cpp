// The registry store's rows: finding, making and deleting keys, and reading,
// writing, deleting and listing values. Every call works on the store that
// open() readied.
//
// A name is found by an exact match first (ASCII letter case ignored, the
// column's collation, through its index); only when that finds nothing, and
// the name allows other matches, are the name keys of the parent's rows
// compared. An exact match is always a
// match under the name key too, and no two rows of a parent share a name
// key (names are made only after no match was found), so the fast answer is
// the right one.
#include "sqlite/registry_store.h"

#include "sqlite/statement.h"

#include <algorithm>

namespace {

// The two lookups of a name among the rows of one parent (bound as ?1, the
// name as ?2): the exact one, and the one by name key.
struct SqliteLookup {
    const char *exact;
    const char *folded;
};

constexpr SqliteLookup kFindKey = {"SELECT id FROM keys WHERE parent = ?1 AND name = ?2",
                                   "SELECT id FROM keys WHERE parent = ?1 AND name_key(name) = ?2 ORDER BY id LIMIT 1"};
constexpr SqliteLookup kFindValue = {
    "SELECT id, name, type, data FROM vals WHERE key = ?1 AND name = ?2",
    "SELECT id, name, type, data FROM vals WHERE key = ?1 AND name_key(name) = ?2 ORDER BY id LIMIT 1"};

// Looks `name` up below `parent`; `read` takes the row found. SQLITE_ROW when
// found, SQLITE_DONE when not, an error else.
template <typename Read>
int sqliteLookUp(SqliteStmtCache &db, const SqliteLookup &lookup, sqlite3_int64 parent, const SqliteRegName &name,
                 Read read)
{
    SqliteStmt exact(db, lookup.exact);
    exact.bind(1, parent);
    exact.bind(2, name.text);
    int rc = exact.step();
    if (rc == SQLITE_ROW)
        read(exact);
    if (rc != SQLITE_DONE || name.exactOnly)
        return rc;
    SqliteStmt folded(db, lookup.folded);
    folded.bind(1, parent);
    folded.bind(2, name.key);
    rc = folded.step();
    if (rc == SQLITE_ROW)
        read(folded);
    return rc;
}

// Finds the row of `name` below `parent` in `lookup`'s table into `id`.
int sqliteFindRow(SqliteStmtCache &db, const SqliteLookup &lookup, sqlite3_int64 parent, const SqliteRegName &name,
                  sqlite3_int64 &id)
{
    return sqliteLookUp(db, lookup, parent, name,
                        [&](const SqliteStmt &row) { id = sqlite3_column_int64(row.get(), 0); });
}

// Ok when key row `id` exists, KeyDeleted when it is gone.
SqliteRegStatus sqliteKeyAlive(SqliteStmtCache &db, sqlite3_int64 id)
{
    SqliteStmt select(db, "SELECT 1 FROM keys WHERE id = ?");
    select.bind(1, id);
    const int rc = select.step();
    if (rc == SQLITE_ROW)
        return SqliteRegStatus::Ok;
    return rc == SQLITE_DONE ? SqliteRegStatus::KeyDeleted : sqliteStatusOf(rc);
}

// Follows `names` from key `id` as far as they exist; `id` ends at the last
// key found, `found` counts them.
int sqliteFollow(SqliteStmtCache &db, sqlite3_int64 &id, const std::vector<SqliteRegName> &names, size_t &found)
{
    for (found = 0; found < names.size(); ++found) {
        sqlite3_int64 child = 0;
        const int rc = sqliteFindRow(db, kFindKey, id, names[found], child);
        if (rc != SQLITE_ROW)
            return rc;
        id = child;
    }
    return SQLITE_ROW;
}

// The value of the current row of `row`, whose columns from `first` on are
// name, type, data.
void sqliteTakeValue(const SqliteStmt &row, int first, SqliteRegValue &value)
{
    value.name = row.text(first);
    value.type = static_cast<uint32_t>(sqlite3_column_int64(row.get(), first + 1));
    const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(row.get(), first + 2));
    value.data.assign(bytes, bytes + sqlite3_column_bytes(row.get(), first + 2));
}

// The names of the subkeys of `key` into `names`, sorted by their name keys
// (and by age among equal keys); KeyDeleted when `key` is gone. Each name's
// key is made once, here, not once per comparison.
SqliteRegStatus sqliteListChildren(SqliteStmtCache &db, SqliteRegNameKey nameKey, sqlite3_int64 key,
                                   std::vector<std::string> &names)
{
    SqliteTxn txn(db, false); // the check and the listing see one state
    if (txn.code() != SQLITE_OK)
        return sqliteStatusOf(txn.code());
    SqliteRegStatus status = sqliteKeyAlive(db, key);
    if (status != SqliteRegStatus::Ok)
        return status;
    struct Child {
        std::string key;
        sqlite3_int64 id;
        std::string name;
    };
    std::vector<Child> children;
    SqliteStmt select(db, "SELECT id, name FROM keys WHERE parent = ?");
    select.bind(1, key);
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        std::string name = select.text(1);
        children.push_back({nameKey(name), sqlite3_column_int64(select.get(), 0), std::move(name)});
    }
    if (rc != SQLITE_DONE)
        return sqliteStatusOf(rc);
    std::sort(children.begin(), children.end(),
              [](const Child &a, const Child &b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });
    names.clear();
    names.reserve(children.size());
    for (Child &child : children)
        names.push_back(std::move(child.name));
    return SqliteRegStatus::Ok;
}

// Starts a writer's transaction on key `id`, which must still exist.
SqliteRegStatus sqliteWriteStart(SqliteStmtCache &db, const SqliteTxn &txn, sqlite3_int64 id)
{
    if (txn.code() != SQLITE_OK)
        return sqliteStatusOf(txn.code());
    return sqliteKeyAlive(db, id);
}

// Runs a statement that changes rows; Ok when it ran to its end.
SqliteRegStatus sqliteChange(SqliteStmt &statement)
{
    return statement.step() == SQLITE_DONE ? SqliteRegStatus::Ok : sqliteStatusOf(statement.code());
}

// Binds a value's type, data and key (?1, ?2, ?3) and, when given, its
// name (?4) to `write`.
void sqliteBindValue(SqliteStmt &write, uint32_t type, const void *data, size_t size, sqlite3_int64 key,
                     const std::string *name)
{
    write.bind(1, static_cast<sqlite3_int64>(type));
    write.bindBlob(2, data, size);
    write.bind(3, key);
    if (name)
        write.bind(4, *name);
}

// Writes value `name` of key `key`, a name that no other name can match but
// by its exact match (ASCII letter case aside), in one statement: the key's
// check, the look-up and the write (an existing value keeps the case of its
// name). KeyDeleted when the key is gone.
SqliteRegStatus sqliteWriteExact(SqliteStmtCache &db, sqlite3_int64 key, const SqliteRegName &name, uint32_t type,
                                 const void *data, size_t size)
{
    SqliteStmt write(db, "INSERT INTO vals(type, data, key, name)"
                         " SELECT ?1, ?2, ?3, ?4 WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?3)"
                         " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    sqliteBindValue(write, type, data, size, key, &name.text);
    const SqliteRegStatus status = sqliteChange(write);
    if (status == SqliteRegStatus::Ok && sqlite3_changes(sqlite3_db_handle(write.get())) == 0)
        return SqliteRegStatus::KeyDeleted;
    return status;
}

// Writes value `name` of key `key`, found by its exact match or else by its
// name key; an existing value keeps the case of its name.
SqliteRegStatus sqliteWriteFolded(SqliteStmtCache &db, sqlite3_int64 key, const SqliteRegName &name, uint32_t type,
                                  const void *data, size_t size)
{
    SqliteRegStatus status = sqliteKeyAlive(db, key);
    if (status != SqliteRegStatus::Ok)
        return status;
    sqlite3_int64 id = 0;
    const int rc = sqliteFindRow(db, kFindValue, key, name, id);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return sqliteStatusOf(rc);
    const bool exists = rc == SQLITE_ROW;
    SqliteStmt write(db, exists ? "UPDATE vals SET type = ?1, data = ?2 WHERE id = ?3"
                                : "INSERT INTO vals(type, data, key, name) VALUES(?1, ?2, ?3, ?4)");
    sqliteBindValue(write, type, data, size, exists ? id : key, exists ? nullptr : &name.text);
    return sqliteChange(write);
}

} // namespace

SqliteRegStatus SqliteRegStore::walk(int64_t start, const std::vector<SqliteRegName> &names, bool create, int64_t &id,
                                     size_t &found)
{
    SqliteTxn txn(m_stmts, create && !m_readOnly); // the walk and the inserts see one state of the store
    if (txn.code() != SQLITE_OK)
        return sqliteStatusOf(txn.code());
    SqliteRegStatus status = sqliteKeyAlive(m_stmts, start);
    if (status != SqliteRegStatus::Ok)
        return status;
    sqlite3_int64 at = start;
    const int rc = sqliteFollow(m_stmts, at, names, found);
    id = at;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return sqliteStatusOf(rc);
    if (found == names.size())
        return SqliteRegStatus::Ok;
    if (!create)
        return SqliteRegStatus::NotFound;
    for (size_t next = found; next < names.size(); ++next) {
        SqliteStmt insert(m_stmts, "INSERT INTO keys(parent, name) VALUES(?, ?)");
        insert.bind(1, at);
        insert.bind(2, names[next].text);
        if ((status = sqliteChange(insert)) != SqliteRegStatus::Ok)
            return status;
        at = sqlite3_last_insert_rowid(m_db);
    }
    id = at;
    return sqliteStatusOf(txn.commit());
}

SqliteRegStatus SqliteRegStore::deleteKey(int64_t start, const std::vector<SqliteRegName> &names)
{
    SqliteTxn txn(m_stmts);
    SqliteRegStatus status = sqliteWriteStart(m_stmts, txn, start);
    if (status != SqliteRegStatus::Ok)
        return status;
    sqlite3_int64 id = start;
    size_t found = 0;
    const int rc = sqliteFollow(m_stmts, id, names, found);
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SqliteRegStatus::NotFound : sqliteStatusOf(rc);
    if (id <= kSqliteRegTopKeys[3])
        return SqliteRegStatus::TopKey;
    SqliteStmt children(m_stmts, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    children.bind(1, id);
    const int childRc = children.step();
    if (childRc == SQLITE_ROW)
        return SqliteRegStatus::HasChildren;
    if (childRc != SQLITE_DONE)
        return sqliteStatusOf(childRc);
    SqliteStmt values(m_stmts, "DELETE FROM vals WHERE key = ?");
    values.bind(1, id);
    SqliteStmt row(m_stmts, "DELETE FROM keys WHERE id = ?"); // AUTOINCREMENT: its id never comes back
    row.bind(1, id);
    if ((status = sqliteChange(values)) != SqliteRegStatus::Ok || (status = sqliteChange(row)) != SqliteRegStatus::Ok)
        return status;
    return sqliteStatusOf(txn.commit());
}

SqliteRegStatus SqliteRegStore::readValue(int64_t key, const SqliteRegName &name, SqliteRegValue &value)
{
    const int rc =
        sqliteLookUp(m_stmts, kFindValue, key, name, [&](const SqliteStmt &row) { sqliteTakeValue(row, 1, value); });
    if (rc == SQLITE_DONE) {
        const SqliteRegStatus status = sqliteKeyAlive(m_stmts, key);
        return status == SqliteRegStatus::Ok ? SqliteRegStatus::NotFound : status;
    }
    return sqliteStatusOf(rc);
}

SqliteRegStatus SqliteRegStore::writeValue(int64_t key, const SqliteRegName &name, uint32_t type, const void *data,
                                           size_t size)
{
    SqliteTxn txn(m_stmts);
    if (txn.code() != SQLITE_OK)
        return sqliteStatusOf(txn.code());
    const SqliteRegStatus status = name.exactOnly ? sqliteWriteExact(m_stmts, key, name, type, data, size)
                                                  : sqliteWriteFolded(m_stmts, key, name, type, data, size);
    if (status != SqliteRegStatus::Ok)
        return status;
    return sqliteStatusOf(txn.commit());
}

SqliteRegStatus SqliteRegStore::deleteValue(int64_t key, const SqliteRegName &name)
{
    SqliteTxn txn(m_stmts);
    SqliteRegStatus status = sqliteWriteStart(m_stmts, txn, key);
    if (status != SqliteRegStatus::Ok)
        return status;
    sqlite3_int64 id = 0;
    const int rc = sqliteFindRow(m_stmts, kFindValue, key, name, id);
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SqliteRegStatus::NotFound : sqliteStatusOf(rc);
    SqliteStmt remove(m_stmts, "DELETE FROM vals WHERE id = ?");
    remove.bind(1, id);
    if ((status = sqliteChange(remove)) != SqliteRegStatus::Ok)
        return status;
    return sqliteStatusOf(txn.commit());
}

SqliteRegStatus SqliteRegStore::stamp(SqliteRegStamp &stamp)
{
    SqliteStmt version(m_stmts, "PRAGMA data_version");
    if (version.step() != SQLITE_ROW)
        return sqliteStatusOf(version.code());
    stamp.opens = m_opens;
    stamp.dataVersion = sqlite3_column_int64(version.get(), 0);
    stamp.changes = sqlite3_total_changes64(m_db);
    return SqliteRegStatus::Ok;
}

SqliteRegStatus SqliteRegStore::childAt(int64_t key, uint32_t index, SqliteRegCursor &cursor, std::string &name)
{
    SqliteRegStamp now;
    SqliteRegStatus status = stamp(now);
    if (status != SqliteRegStatus::Ok)
        return status;
    if (!cursor.valid || cursor.key != key || !(cursor.stamp == now)) {
        cursor.valid = false;
        if ((status = sqliteListChildren(m_stmts, m_nameKey, key, cursor.names)) != SqliteRegStatus::Ok)
            return status;
        cursor.key = key;
        cursor.stamp = now;
        cursor.valid = true;
    }
    if (index >= cursor.names.size())
        return SqliteRegStatus::NotFound;
    name = cursor.names[index];
    return SqliteRegStatus::Ok;
}

SqliteRegStatus SqliteRegStore::valueAt(int64_t key, uint32_t index, SqliteRegCursor &cursor, SqliteRegValue &value)
{
    SqliteRegStamp now;
    SqliteRegStatus status = stamp(now);
    if (status != SqliteRegStatus::Ok)
        return status;
    const bool current = cursor.valid && cursor.key == key && cursor.stamp == now;
    if (!current && (status = sqliteKeyAlive(m_stmts, key)) != SqliteRegStatus::Ok)
        return status;
    cursor.valid = false;
    // The row after the last one given (or that row again), else a count
    // from the first.
    const bool next = current && index == cursor.next;
    const bool again = current && cursor.next > 0 && index == cursor.next - 1;
    SqliteStmt select(m_stmts, next    ? "SELECT id, name, type, data FROM vals WHERE key = ?1 AND id > ?2"
                                         " ORDER BY id LIMIT 1"
                               : again ? "SELECT id, name, type, data FROM vals WHERE key = ?1 AND id = ?2"
                                       : "SELECT id, name, type, data FROM vals WHERE key = ?1"
                                         " ORDER BY id LIMIT 1 OFFSET ?2");
    select.bind(1, key);
    select.bind(2, next || again ? cursor.lastId : static_cast<sqlite3_int64>(index));
    const int rc = select.step();
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SqliteRegStatus::NotFound : sqliteStatusOf(rc);
    sqliteTakeValue(select, 1, value);
    cursor.key = key;
    cursor.stamp = now;
    cursor.next = index + 1;
    cursor.lastId = sqlite3_column_int64(select.get(), 0);
    cursor.valid = true;
    return SqliteRegStatus::Ok;
}

// Syncs the log, which holds every commit not yet in the main file (commits
// do not wait for the disk), then folds it into the main file, which the
// checkpoint syncs as well.
SqliteRegStatus SqliteRegStore::flush(int64_t key)
{
    const SqliteRegStatus status = sqliteKeyAlive(m_stmts, key);
    if (status != SqliteRegStatus::Ok || m_readOnly)
        return status;
    sqlite3_file *log = nullptr;
    int rc = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc == SQLITE_OK && log && log->pMethods && (rc = log->pMethods->xSync(log, SQLITE_SYNC_FULL)) != SQLITE_OK)
        return sqliteStatusOf(rc);
    rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    // Busy: another process still reads an older state, so part of the log
    // stays; it is synced already, the data is safe all the same.
    return rc == SQLITE_BUSY ? SqliteRegStatus::Ok : sqliteStatusOf(rc);
}
